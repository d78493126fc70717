/*
 * Connects the output windows to the rest of the program by name. init hands over the engine
 * pointer and registers an opener for each window id, some windows under two ids; shutdown empties
 * the catalog entry, deletes the windows and clears the pointer.
 */
#include "ui/outputs/output_windows_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "engine/module.h"
#include "state/test_hooks.h"
#include "ui/kit/window_registry.h"
#include "ui/outputs/external_info.h"
#include "ui/outputs/recording_setup.h"
#include "ui/outputs/streaming_settings.h"
#include "ui/outputs/streaming_status.h"
#include "ui/outputs/window_services.h"
#include "ui/outputs/ziredavazoz_window.h"

namespace brv::outputwindows {

void init(ModuleContext& context) {
  setEngine(&context.engine);
  for (const char* id : {"recording", "recordingSetup"}) DialogRegistry::add(id, [] { openRecordingSetup(); });
  for (const char* id : {"ziredavazoz", "ziredAvazoz"}) DialogRegistry::add(id, [] { openZiredAvazoz(); });
  for (const char* id : {"streaming", "streamingSettings"}) DialogRegistry::add(id, [] { openStreamingSettings(); });
  DialogRegistry::add("streamingStatus", [] { openStreamingStatus(); });
  DialogRegistry::add("externalInfo", [] { openExternalInfo(); });
  DialogRegistry::addWindow("externalInfo", [] { return static_cast<QObject*>(externalInfoWindow()); });
  UiCatalog::openRecordingSetup() = [] { return openRecordingSetup(); };
  // Scripts toggle a window by its id as the main window's buttons do.
  TestHooks::add("toggleWindow", [](const std::string& id) {
    toggleDialogByName(QString::fromStdString(id));
    return std::string("ok");
  });
}

// The windows go before the engine pointer is cleared, so it is still set while their destructors
// run. Each window is deleted only if its accessor returns one. Recording Setup needs no line here
// because openRecordingSetup keeps it on its own stack.
void shutdown() {
  UiCatalog::openRecordingSetup() = nullptr;
  if (QWidget* window = externalInfoWindow()) delete window;
  if (QWidget* window = ziredAvazozWindow()) delete window;
  if (QWidget* window = streamingStatusWindow()) delete window;
  if (QWidget* window = streamingSettingsWindow()) delete window;
  setEngine(nullptr);
}

}  // namespace brv::outputwindows
