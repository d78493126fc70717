/*
 * Starts and stops outputs by name and builds the menu of external outputs. toggleOutput reads the
 * live status from the Store, passes the checks that belong to a stop or to a start, then has the
 * FunctionEngine run the matching function. showExternalMenu fills a local menu from the settings
 * and the status, and its entries act through their own handlers while runMenu waits. Accepting
 * the Recording Setup is remembered in a flag of this file, not in the settings.
 */
#include "ui/kit/output_toggles.h"

#include <QMenu>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "state/function_call.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"

namespace brv {

namespace {

bool g_setupAccepted = false;

// A name that matches none of the four is taken as streaming, which counts as running when at
// least one of its entries is on: {false, true, false} gives true.
bool outputRuns(const QString& name) {
  const OutputStatus& s = Store::get().production.outputStatus;
  if (name == "Recording") return s.recording;
  if (name == "External") return s.external;
  if (name == "ZiredAvazoz") return s.ziredAvazoz;
  if (name == "PlayList") return s.playList;
  for (bool on : s.streaming)
    if (on) return true;
  return false;
}

// The Recording Setup before the first recording of a run; true to go on.
bool recordingSetupDone() {
  // Either the setting or an earlier acceptance skips the setup. A setup that returns false leaves
  // the flag unset, so the next start asks again.
  if (Store::get().settings.recording.autoSetup || g_setupAccepted) return true;
  const auto& open = UiCatalog::openRecordingSetup();
  if (!open) {
    showToast(comingInNextBuild("recordingSetup"), 2500);
    return false;
  }
  if (!open()) return false;
  g_setupAccepted = true;
  return true;
}

// Passes no error string and ignores the result, so a failed call shows no message from here,
// unlike in toggleOutput.
void runQuietly(FunctionEngine& functions, const std::string& function, const std::string& value) {
  functions.tryExecute(makeCall(function, {}, value));
}

void installCameras(bool install) {
  if (const auto& run = UiCatalog::installVirtualCameras())
    run(install);
  else
    showToast(comingInNextBuild("virtualCameras"), 2500);
}

}  // namespace

void noteRecordingSetupAccepted() { g_setupAccepted = true; }

void resetRecordingSetupAccepted() { g_setupAccepted = false; }

void toggleOutput(FunctionEngine& functions, const QString& name) {
  Store& store = Store::get();
  const bool running = outputRuns(name);
  if (running) {
    // Stopping the play list skips both the lock and the question. For the other outputs the lock
    // is tested first, so a locked interface ends the call without asking.
    if (name != "PlayList") {
      if (store.production.ui.locked) return;
      if (store.settings.options.confirmOutputs && !askYesNo("Stop " + name + "?")) return;
    }
  } else if (name == "Recording" && !recordingSetupDone()) {
    return;
  }
  // The status read above picks the verb: "Recording" while running gives "StopRecording",
  // otherwise "StartRecording".
  const std::string function = (running ? "Stop" : "Start") + name.toStdString();
  std::string error;
  if (!functions.tryExecute(makeCall(function), &error)) showError(QString::fromStdString(error));
}

void showExternalMenu(FunctionEngine& functions, const QPoint& globalPos) {
  const AppSettings& settings = Store::get().settings;
  const OutputStatus& status = Store::get().production.outputStatus;
  const auto& slots = settings.outputs.slots;
  QMenu menu;
  // Starts at index 1, so the first slot gets no source menu, and labels are one higher than the
  // index: four slots give "Output 2" to "Output 4". The SRT loop below starts at 0 and lists the
  // first slot too.
  for (int i = 1; i < static_cast<int>(slots.size()) && i < 8; ++i) {
    QMenu* sub = menu.addMenu(QString("Output %1").arg(i + 1));
    if (const auto& fill = UiCatalog::addOutputSourceItems()) {
      fill(*sub, QString::fromStdString(slots[i].source), true, [i](const QString& source) {
        Store::get().updateSettings([&](AppSettings& s) {
          // Tested again because the handler runs later, on the settings as they are then, and the
          // list may have become shorter since the menu was built.
          if (i < static_cast<int>(s.outputs.slots.size()))
            s.outputs.slots[i].source = source.toStdString();
        });
      });
    }
  }
  QMenu* srt = menu.addMenu("SRT");
  for (int i = 0; i < static_cast<int>(slots.size()) && i < 8; ++i) {
    const bool enabled = slots[i].srtSettings.enabled;
    QAction* a =
        srt->addAction(QString("%1 (%2)").arg(i + 1).arg(enabled ? "Enabled" : "Disabled"));
    a->setEnabled(enabled);
    const std::string n = std::to_string(i + 1);
    // The number is copied because it dies with this loop pass. The engine may be held by
    // reference, as the menu and its actions are destroyed before this function returns.
    QObject::connect(a, &QAction::triggered,
                     [&functions, n] { runQuietly(functions, "StartStopSRTOutput", n); });
  }
  QMenu* cameras = menu.addMenu("Virtual Camera");
  for (int n = 1; n <= 4; ++n) {
    // One arg call fills both places, so 2 reads "Brivane Video 2 (Output 2)".
    QAction* a = cameras->addAction(QString("Brivane Video %1 (Output %1)").arg(n));
    a->setCheckable(true);
    // The size is tested before the entry is read, so a camera beyond the end of the status list
    // shows unchecked.
    a->setChecked(n - 1 < static_cast<int>(status.virtualCameras.size()) &&
                  status.virtualCameras[n - 1]);
    const std::string value = std::to_string(n);
    QObject::connect(a, &QAction::triggered, [&functions, value] {
      runQuietly(functions, "StartStopVirtualCamera", value);
    });
  }
  cameras->addSeparator();
  QObject::connect(cameras->addAction(QString::fromUtf8("Install Virtual Cameras…")),
                   &QAction::triggered, [] { installCameras(true); });
  QObject::connect(cameras->addAction("Uninstall Virtual Cameras"), &QAction::triggered,
                   [] { installCameras(false); });
  QObject::connect(menu.addAction("Outputs / NDI / OMT / SRT Settings"), &QAction::triggered,
                   [] { openSettings("Outputs / NDI / OMT / SRT"); });
  QObject::connect(menu.addAction("External Output Settings"), &QAction::triggered,
                   [] { openSettings("External Output"); });
  // The returned action is not needed, since the connected handlers do the work. The call must
  // wait for the choice: the menu is a local and would otherwise be destroyed at once.
  runMenu(menu, globalPos);
}

}  // namespace brv
