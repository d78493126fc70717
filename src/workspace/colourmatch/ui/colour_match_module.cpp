#include "workspace/colourmatch/ui/colour_match_module.h"

#include <QVariant>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/module.h"
#include "state/test_hooks.h"
#include "workspace/colourmatch/ui/colour_match_commands.h"
#include "workspace/colourmatch/ui/colour_match_window.h"

namespace brv::colourmatch {

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  UiCatalog::openColourMatch() = [&engine](const std::string& key) { openColourMatch(engine, key); };
  // By id: the input on preview.
  DialogRegistry::add("colourMatch", [&engine] {
    if (const auto& preview = Store::get().production.preview) openColourMatch(engine, *preview);
  });
  // For test scripts only: the commands can write files anywhere, so they
  // answer nothing unless the harness runs.
  TestOperations::add("colourMatch", [&engine](const QVariantList& args) -> QVariant {
    if (!TestHooks::harnessActive()) return QString();
    return QString::fromStdString(
        colourMatchCommand(engine, args.value(0).toString().toStdString(), args.value(1).toString().toStdString()));
  });
}

void shutdown() {
  UiCatalog::openColourMatch() = nullptr;
  if (ColourMatchWindow* window = colourMatchWindow()) delete window;
}

}  // namespace brv::colourmatch
