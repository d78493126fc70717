/*
 * Registers openers for the bus manager and the audio settings, each holding a reference to the
 * engine, which must therefore outlive them.
 */
#include "ui/mixer/mixer_module.h"

#include <QVariant>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "engine/module.h"
#include "state/test_hooks.h"
#include "ui/mixer/bus_manager.h"
#include "ui/mixer/settings/audio_settings.h"

namespace brv::mixer {

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  UiCatalog::openAudioBusManager() = [&engine] { openAudioBusManager(engine); };
  DialogRegistry::add("audioBusManager", [&engine] { openAudioBusManager(engine); });
  DialogRegistry::addWindow("audioBusManager",
                            []() -> QObject* { return BusManagerWindow::current(); });
  UiCatalog::openAudioSettings() = [&engine](const std::string& key) {
    openAudioSettings(engine, key);
  };
  TestOperations::add("openAudioSettings", [&engine](const QVariantList& a) {
    openAudioSettings(engine, a.value(0).toString().toStdString());
    return QVariant();
  });
}

// Empties the two catalog slots, whose closures refer to the engine; openAudioSettingsOf() then
// shows its toast instead of opening the dialog.
void shutdown() {
  UiCatalog::openAudioBusManager() = {};
  UiCatalog::openAudioSettings() = {};
}

}  // namespace brv::mixer
