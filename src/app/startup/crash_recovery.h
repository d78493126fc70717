// Crash recovery at start-up: the running marker tells whether the last run
// ended normally, and decides whether the Last Preset is reopened: the
// newest of its places that reads back whole (app/wayback/last_preset_places.h).
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/wayback/last_preset_places.h"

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

// The marker file "running" in the data folder ("running-n" for the
// instance of slot n, app/startup/instance_slot.h).
QString runningMarkerPath();
bool runningMarkerExists();
// Content of the marker, or an empty text when it cannot be read.
QString readRunningMarker();
// The marker's first line is the pid, " recovered" after it when the run
// began with a recovery; a second line, while anything runs, names what
// runs (app/registries/running_parts.h), so that a run's abnormal end is
// told with what it left off.
bool writeRunningMarker(qint64 pid, bool recovered, const QStringList& running = {});
void removeRunningMarker();
// Whether the marker's first line says the run began with a recovery.
bool markerSaysRecovered(const QString& marker);
// What the marker names as running, as it was last written.
QStringList markerRunning(const QString& marker);
// Keeps the marker's second line with what runs, looked at every second
// while the event loop runs, for the run of `pid`; `recovered` as written
// first. setMarkerRecovered() changes the first line's word.
void keepRunningMarker(qint64 pid, bool recovered);
void setMarkerRecovered(bool recovered);

// The settings file is written a moment after a burst of changes, on the
// GUI thread, while the operator's latest state keeps the settings with
// each act of the operator's, also while that thread is held: after an
// abnormal end the state opened may hold newer settings than the file.
// Those are the state's settings when it was kept after the file was last
// written (`settingsWritten`, invalid when there was no file) and they
// differ from `current`; nullopt otherwise.
std::optional<AppSettings> recoveredSettings(const LastPresetOpened& opened,
                                             const QDateTime& settingsWritten,
                                             const AppSettings& current);
// Installs the recoveredSettings() of `opened` in the store, which writes
// the settings file (the secrets to the credential store), and logs it.
// Whether there were any.
bool restoreRecoveredSettings(const LastPresetOpened& opened, const QDateTime& settingsWritten);

// The toast of an abnormal end: which of the Last Preset's places was
// opened and when it was kept, those newer that could not be read whole,
// the older ones, and where the earlier states are. nullopt: none could
// be opened.
// `wasRunning` is what the marker named as running when the run ended
// (markerRunning): the notice says it is now off.
QString recoverToast(const std::optional<LastPresetOpened>& opened,
                     const QStringList& wasRunning = {});
inline constexpr const char* kRecoveredTwiceToast =
    "Brivane did not close normally twice in a row: it starts empty. Preset \u25b8 Last opens the "
    "Last Preset";
// The toast of a second abnormal end; `kept` is the copy of the previous
// show, empty when none could be kept.
QString recoveredTwiceToast(const QString& kept, const QStringList& wasRunning = {});

}  // namespace brv
