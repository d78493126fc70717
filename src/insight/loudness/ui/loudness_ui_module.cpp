// The loudness meter's windows by id, its Tools entry and its status-bar
// readout.
#include "app/registries/dialog_registry.h"
#include "app/registries/status_bar_registry.h"
#include "insight/loudness/ui/loudness_status.h"
#include "insight/loudness/ui/loudness_windows.h"
#include "insight/ui/insight_ui_module.h"

namespace brv::insight {

// Registers the loudness windows, the menu entry and the status-bar label with the application's
// registries. Each window id gets two entries, a function that opens the window and one that
// returns it as a QObject; "loudness" and "loudnessMeter" are two ids for the same window.
void initLoudnessUi() {
  for (const char* id : {"loudness", "loudnessMeter"}) {
    DialogRegistry::add(QString::fromLatin1(id), &openLoudnessMeter);
    DialogRegistry::addWindow(QString::fromLatin1(id), []() -> QObject* { return loudnessMeterWindow(); });
  }
  DialogRegistry::add(QStringLiteral("loudnessSelfTest"), &openLoudnessSelfTest);
  DialogRegistry::addWindow(QStringLiteral("loudnessSelfTest"),
                            []() -> QObject* { return loudnessSelfTestWindow(); });
  ToolsMenuRegistry::add(
      {QStringLiteral("Loudness Meter"), &openLoudnessMeter, QStringLiteral("Insight"), 88});
  StatusBarRegistry::add(&createLoudnessStatus);
}

}  // namespace brv::insight
