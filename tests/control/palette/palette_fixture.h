// The control surfaces started as the application starts them (OSC off,
// the button deck, the remote module with the palette) on a fresh
// production of Colour inputs, with a probe function that records its calls.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <string>
#include <vector>

#include "app/module_ext.h"
#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "control/deck/deck_module.h"
#include "control/deck/ui/deck_ui_module.h"
#include "control/osc/osc_module.h"
#include "control/osc/ui/osc_ui.h"
#include "control/palette/palette_search.h"
#include "control/palette/palette_sources.h"
#include "control/palette/ui/palette_window.h"
#include "control/remote/ui/remote_ui_module.h"
#include "engine/catalog/catalog_restore_point.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {

// "PaletteProbe" and "PaletteReplayProbe" record their call;
// "PaletteProbeFail" throws an empty message.
inline std::vector<FunctionCall>& paletteProbeCalls() {
  static std::vector<FunctionCall> calls;
  return calls;
}

inline void registerPaletteProbes() {
  FunctionDef probe;
  probe.name = "PaletteProbe";
  probe.parameters = {"Input", "Value"};
  probe.owner = "test";
  probe.handler = [](Engine&, const CallArgs& args) { paletteProbeCalls().push_back(args.call); };
  FunctionDef fail;
  fail.name = "PaletteProbeFail";
  fail.owner = "test";
  fail.handler = [](Engine&, const CallArgs&) { throw ApiError(""); };
  registerFunctions("Test", {probe, fail});
  // A function of a category whose functions take no input from a word.
  FunctionDef replay = probe;
  replay.name = "PaletteReplayProbe";
  registerFunctions("Replay", {replay});
}

struct PaletteRig {
  Engine engine;
  // The functions the modules and probes register go again with the rig.
  FunctionCatalogRestorePoint restoreCatalog;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;

  // `inputs` Colour inputs titled "Colour 1", "Colour 2", ...
  explicit PaletteRig(int inputs = 3) {
    resetProduction();
    Store::get().setSettingsSaveDelayMs(3600000);
    setSettingsExt("osc", {{"enabled", false}});
    for (int n = 1; n <= inputs; ++n) addInput("in" + std::to_string(n), "Colour " + std::to_string(n));
    registerPaletteProbes();
    paletteProbeCalls().clear();
    ToolsMenuRegistry::list().clear();  // entries of modules started by earlier tests
    modules.start({{"osc", &osc::init, &osc::shutdown},
                   {"osc_ui", &osc::initUi, &osc::shutdownUi},
                   {"deck", &deck::init, &deck::shutdown},
                   {"deck_ui", &deck::initUi, &deck::shutdownUi},
                   {"remote_ui", &remote::initUi, &remote::shutdownUi}},
                  context);
  }
  ~PaletteRig() { modules.stop(); }

  // The call's error text, or "ok".
  std::string run(const std::string& fn, const std::string& value = {}) {
    try {
      engine.functions().execute(makeCall(fn, "", value));
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  std::string runRemote(const std::string& fn, const std::string& value = {}) {
    try {
      engine.functions().execute(makeCall(fn, "", value), CallOrigin::Remote);
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
};

// The first call item ("Run") of a search, or null.
inline const PaletteItem* firstCall(const PaletteView& view) {
  for (const PaletteItem& item : view.results)
    if (item.hint == QLatin1String("Run")) return &item;
  return nullptr;
}

inline QLineEdit* paletteSearchField() {
  QWidget* palette = commandPalette();
  return palette ? palette->findChild<QLineEdit*>() : nullptr;
}

}  // namespace brv::test
