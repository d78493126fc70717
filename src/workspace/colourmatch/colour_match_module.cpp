#include "workspace/colourmatch/colour_match_module.h"

#include <QVariant>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/module.h"
#include "state/test_hooks.h"
#include "workspace/colourmatch/ui/colour_match_commands.h"
#include "workspace/colourmatch/ui/colour_match_window.h"

namespace brv::colourmatch {

void init(ModuleContext&) {
  UiCatalog::openColourMatch() = [](const std::string& key) { openColourMatch(key); };
  // By id: the input on preview.
  DialogRegistry::add("colourMatch", [] {
    if (const auto& preview = Store::get().production.preview) openColourMatch(*preview);
  });
  // For test scripts only: the commands can write files anywhere, so they
  // answer nothing unless the harness runs.
  TestOperations::add("colourMatch", [](const QVariantList& args) -> QVariant {
    if (!TestHooks::harnessActive()) return QString();
    return QString::fromStdString(
        colourMatchCommand(args.value(0).toString().toStdString(), args.value(1).toString().toStdString()));
  });
}

void shutdown() {
  UiCatalog::openColourMatch() = nullptr;
  if (ColourMatchWindow* window = colourMatchWindow()) delete window;
}

}  // namespace brv::colourmatch
