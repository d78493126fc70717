#include "ui/outputs/output_windows_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "engine/module.h"
#include "ui/outputs/recording_setup.h"

namespace brv::outputwindows {

void init(ModuleContext&) {
  for (const char* id : {"recording", "recordingSetup"}) DialogRegistry::add(id, [] { openRecordingSetup(); });
  UiCatalog::openRecordingSetup() = [] { return openRecordingSetup(); };
}

void shutdown() { UiCatalog::openRecordingSetup() = nullptr; }

}  // namespace brv::outputwindows
