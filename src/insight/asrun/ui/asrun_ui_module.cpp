// The as-run log's windows by id, its Tools entries and the marker flash on
// the Output monitor.
#include "app/registries/dialog_registry.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "insight/asrun/asrun_log.h"
#include "insight/asrun/ui/asrun_dialogs.h"
#include "insight/asrun/ui/asrun_window.h"
#include "insight/insight_module.h"
#include "insight/ui/insight_ui_module.h"
#include "state/function_call.h"
#include "ui/main/window_hooks.h"

namespace brv::insight {

// Only callables are registered here; a window is built when one of them runs.
void initAsRunUi() {
  using asrun::Log;
  using asrun::Range;
  DialogRegistry::add("asRunLog", [] { openAsRunLog(QStringLiteral("Log")); });
  DialogRegistry::add("asrun", [] { openAsRunLog(QStringLiteral("Log")); });
  DialogRegistry::add("screenTime", [] { openAsRunLog(QStringLiteral("Screen Time")); });
  DialogRegistry::add("youtubeChapters",
                      [] { openYouTubeChapters(static_cast<int>(Range::LastRecording)); });
  // The three ids share one window because Log and Screen Time are its tabs. A lookup by
  // "screenTime" therefore finds the window even while the Log tab is in front, and yields null
  // when it is closed.
  for (const char* id : {"asRunLog", "asrun", "screenTime"})
    DialogRegistry::addWindow(QString::fromLatin1(id), []() -> QObject* { return asRunLogWindow(); });
  DialogRegistry::addWindow("youtubeChapters", []() -> QObject* { return youTubeChaptersDialog(); });
  const QString group = QStringLiteral("Insight");
  ToolsMenuRegistry::add(
      {QStringLiteral("As-Run Log"), [] { openAsRunLog(QStringLiteral("Log")); }, group, 88});
  ToolsMenuRegistry::add({QStringLiteral("Screen Time Report"),
                          [] { openAsRunLog(QStringLiteral("Screen Time")); }, group, 88});
  // The menu has no range box to read, so the dialog starts with the last recording. If it is
  // already open, it keeps its own range.
  ToolsMenuRegistry::add({QStringLiteral("YouTube Chapters"),
                          [] { openYouTubeChapters(static_cast<int>(Range::LastRecording)); },
                          group, 88});
  // Goes through the function engine like the button in the log window, but without a marker text.
  ToolsMenuRegistry::add({QStringLiteral("Add Marker"),
                          [] {
                            std::string error;
                            Log::get().engine().functions().tryExecute(FunctionCall("AddMarker"),
                                                                       &error);
                          },
                          group, 88});
  MonitorOverlayRegistry::add(&paintFlash);
}

}  // namespace brv::insight
