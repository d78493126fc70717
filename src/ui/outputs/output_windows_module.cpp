#include "ui/outputs/output_windows_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "engine/module.h"
#include "ui/outputs/external_info.h"
#include "ui/outputs/recording_setup.h"
#include "ui/outputs/window_services.h"

namespace brv::outputwindows {

void init(ModuleContext& context) {
  setEngine(&context.engine);
  for (const char* id : {"recording", "recordingSetup"}) DialogRegistry::add(id, [] { openRecordingSetup(); });
  DialogRegistry::add("externalInfo", [] { openExternalInfo(); });
  DialogRegistry::addWindow("externalInfo", [] { return static_cast<QObject*>(externalInfoWindow()); });
  UiCatalog::openRecordingSetup() = [] { return openRecordingSetup(); };
}

void shutdown() {
  UiCatalog::openRecordingSetup() = nullptr;
  if (QWidget* window = externalInfoWindow()) delete window;
  setEngine(nullptr);
}

}  // namespace brv::outputwindows
