// Crash recovery at start-up: the running marker tells whether the last run
// ended normally, and decides whether the Last Preset is reopened.
#pragma once

#include <QString>

namespace brv {

enum class StartAction {
  Nothing,
  OpenPreset,      // the preset named on the command line
  OpenLast,        // --open-last: the Last Preset, no message
  RecoverLast,     // abnormal end: reopen the Last Preset with a toast
  RecoveredTwice,  // two abnormal ends in a row: start empty with a toast
};

struct RecoveryInput {
  bool markerFound = false;
  bool wasRecovery = false;  // the marker says " recovered"
  QString presetArg;
  bool openLast = false;
  bool lastPresetExists = false;
};

struct RecoveryDecision {
  StartAction action = StartAction::Nothing;
  bool markRecovered = false;  // write " recovered" after the pid
};

RecoveryDecision decideRecovery(const RecoveryInput& in);

// The marker file "running" in the data folder.
QString runningMarkerPath();
bool runningMarkerExists();
// Content of the marker, or an empty text when it cannot be read.
QString readRunningMarker();
bool writeRunningMarker(qint64 pid, bool recovered);
void removeRunningMarker();

inline constexpr const char* kRecoverToast =
    "Brivane did not close normally last time: the Last Preset is open again (Preset \u25b8 New "
    "starts empty)";
inline constexpr const char* kRecoveredTwiceToast =
    "Brivane did not close normally twice in a row: it starts empty. Preset \u25b8 Last opens the "
    "Last Preset";
// The toast of a second abnormal end; `kept` is the copy of the previous
// show, empty when none could be kept.
QString recoveredTwiceToast(const QString& kept);

}  // namespace brv
