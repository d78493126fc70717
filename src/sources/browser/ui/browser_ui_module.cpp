/*
 * Connects the browser's windows to the application: initUi adds the menu entry, fills the
 * catalog's hook and puts a KeyRouter on the application, and shutdownUi empties the hook and
 * takes the router away.
 */
#include "sources/browser/ui/browser_ui_module.h"

#include <QApplication>

#include "app/registries/input_menu_registry.h"
#include "app/registries/ui_catalog.h"
#include "sources/browser/ui/page_input.h"
#include "sources/browser/web_browser_source.h"
#include "state/input_state.h"

namespace brv {

void openBrowserInteract(const std::string& key) {
  if (browser::WebBrowserSource* source = browser::findBrowserSource(key))
    browser::openInteract(*source);
}

namespace browser {

namespace {

KeyRouter* gKeyRouter = nullptr;

}  // namespace

void initUi(ModuleContext&) {
  InputMenuEntry proxy;
  proxy.label = QStringLiteral("Proxy…");
  proxy.visible = [](const InputState& input) { return input.type == "Browser"; };
  // The input's key is ignored, since one proxy serves all browser inputs.
  proxy.action = [](const std::string&) { openProxyDialog(); };
  InputMenuRegistry::add(std::move(proxy));
  UiCatalog::openBrowserInteract() = [](const std::string& key) { openBrowserInteract(key); };
  gKeyRouter = new KeyRouter(qApp);
  qApp->installEventFilter(gKeyRouter);
}

void shutdownUi() {
  UiCatalog::openBrowserInteract() = nullptr;
  // The null check lets this run without initUi before it, or twice.
  if (gKeyRouter) {
    qApp->removeEventFilter(gKeyRouter);
    delete gKeyRouter;
    gKeyRouter = nullptr;
  }
}

}  // namespace browser
}  // namespace brv
