#include "ui/mixer/mixer_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "ui/mixer/bus_manager.h"

namespace brv::mixer {

void init(ModuleContext&) {
  UiCatalog::openAudioBusManager() = [] { openAudioBusManager(); };
  DialogRegistry::add("audioBusManager", [] { openAudioBusManager(); });
  DialogRegistry::addWindow("audioBusManager",
                            []() -> QObject* { return BusManagerWindow::current(); });
}

void shutdown() { UiCatalog::openAudioBusManager() = {}; }

}  // namespace brv::mixer
