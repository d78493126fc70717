/*
 * Tells an abnormal end of the previous run by a marker file left behind, picks the start action,
 * brings back newer settings and words the notices for the operator. writeRunningMarker() and the
 * two functions that take the marker's text apart share one format and have to change together.
 * keepRunningMarker() fills a process-wide record from which its timer and setMarkerRecovered()
 * rewrite the file, so it has to be called first. A normal end has to call removeRunningMarker(),
 * or the next start takes it for an abnormal one.
 */
#include "app/startup/crash_recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include "app/paths.h"
#include "app/registries/running_parts.h"
#include "app/startup/instance_slot.h"
#include "app/store.h"

namespace brv {

RecoveryDecision decideRecovery(const RecoveryInput& in) {
  RecoveryDecision d;
  // A preset named on the command line and --open-last both outrank recovery, so the marker counts
  // only without them.
  const bool lastAvailable =
      in.presetArg.isEmpty() && in.markerFound && !in.openLast && in.lastPresetExists;
  // Stops a crash loop: a first abnormal end gives RecoverLast and asks for the mark. If the
  // marked run ends abnormally too, wasRecovery is true and the answer is RecoveredTwice, without
  // the mark, so an abnormal end after that one recovers again.
  d.markRecovered = lastAvailable && !in.wasRecovery;
  if (!in.presetArg.isEmpty())
    d.action = StartAction::OpenPreset;
  else if (in.openLast)
    d.action = StartAction::OpenLast;
  else if (lastAvailable && !in.wasRecovery)
    d.action = StartAction::RecoverLast;
  else if (lastAvailable)
    d.action = StartAction::RecoveredTwice;
  return d;
}

std::optional<AppSettings> recoveredSettings(const LastPresetOpened& opened,
                                             const QDateTime& settingsWritten,
                                             const AppSettings& current) {
  if (!opened.settings || *opened.settings == current) return std::nullopt;
  // A state kept at the very time the file was written counts as already in it, hence <=. An
  // invalid time means there was no file, and the state's settings win.
  if (settingsWritten.isValid() && opened.read.kept <= settingsWritten) return std::nullopt;
  return opened.settings;
}

bool restoreRecoveredSettings(const LastPresetOpened& opened, const QDateTime& settingsWritten) {
  Store& store = Store::get();
  std::optional<AppSettings> settings = recoveredSettings(opened, settingsWritten, store.settings);
  if (!settings) return false;
  qWarning(
      "Crash recovery: the settings %s holds are newer than the settings file and are "
      "restored",
      qPrintable(describeLastPresetPlace(opened.read)));
  // Moves the value out of a local captured by reference, so the lambda has to run once and before
  // this function returns.
  store.updateSettings([&settings](AppSettings& s) { s = std::move(*settings); });
  return true;
}

namespace {

// What the run that ended had running, which the new run does not start
// again.
QString nowOff(const QStringList& wasRunning) {
  if (wasRunning.isEmpty()) return {};
  return QStringLiteral(". Off now, running when it ended: ") + wasRunning.join(", ");
}

}  // namespace

QString recoverToast(const std::optional<LastPresetOpened>& opened, const QStringList& wasRunning) {
  QString text = QStringLiteral("Brivane did not close normally last time: ");
  const auto list = [](const std::vector<LastPresetPlace>& places) {
    QStringList named;
    for (const LastPresetPlace& place : places) named << describeLastPresetPlace(place);
    return named.join(" and ");
  };
  if (!opened) {
    text += "the Last Preset could not be opened";
  } else {
    if (!opened->withWhatHolds) {
      text += describeLastPresetPlace(opened->read) + " is open again, the newest that reads whole";
    } else {
      text += describeLastPresetPlace(opened->read) +
              " is open again with what it holds: no state reads whole";
      // Thousands of inputs can be missing: the notice names the first few.
      constexpr std::size_t kNamed = 20;
      // Only for more than kNamed entries, as the subtraction is unsigned and would wrap below
      // that. With 25 entries, 20 are named and this says "and 5 more".
      const auto more = [](std::size_t all) {
        return QStringLiteral("and %1 more").arg(all - kNamed);
      };
      const auto named = [&more](const std::vector<std::string>& what) {
        QStringList list;
        for (std::size_t i = 0; i < what.size() && i < kNamed; ++i)
          list << QString::fromStdString(what[i]);
        if (what.size() > kNamed) list << more(what.size());
        return list.join(", ");
      };
      if (!opened->missing.empty()) {
        // What became of each: an input stays as a placeholder under its
        // name, anything else is left out.
        QStringList what;
        for (std::size_t i = 0; i < opened->missing.size() && i < kNamed; ++i) {
          const std::string& w = opened->missing[i];
          // rfind() limited to position 0 tests the prefix alone: "input " further inside an entry
          // does not make it a placeholder.
          what << QString::fromStdString(w) + (w.rfind("input ", 0) == 0
                                                   ? QStringLiteral(", kept as a placeholder")
                                                   : QStringLiteral(", left out"));
        }
        if (opened->missing.size() > kNamed) what << more(opened->missing.size());
        text += "; could not be read from any state: " + what.join("; ");
      }
      if (!opened->takenFromOthers.empty())
        text += "; taken from an older state: " + named(opened->takenFromOthers);
    }
    if (!opened->unreadable.empty())
      text += "; " + list(opened->unreadable) + " cannot be read whole";
    if (!opened->older.empty()) text += "; older: " + list(opened->older);
  }
  // Added even when nothing could be opened, since what was running is off either way.
  text += nowOff(wasRunning);
  return text + QString::fromUtf8(
                    ". The operator's latest state, the Last Preset's state and the "
                    "checkpoints are in \u2261 Tools \u25b8 Workspace \u25b8 Preset History "
                    "(Preset \u25b8 New starts empty)");
}

QString recoveredTwiceToast(const QString& kept, const QStringList& wasRunning) {
  QString text = QString::fromUtf8(kRecoveredTwiceToast);
  if (!kept.isEmpty()) text += ". The previous show is kept in " + QDir::toNativeSeparators(kept);
  return text + nowOff(wasRunning);
}

// Depends on the slot, so takeInstanceSlot() has to run first: slot 3 gives "running-3", but
// before a slot is taken the name is slot 1's "running".
QString runningMarkerPath() { return Paths::dataDir() + "/running" + instanceNameSuffix(); }

bool runningMarkerExists() { return QFile::exists(runningMarkerPath()); }

// The empty text of an unreadable marker parses as not recovered and nothing running;
// runningMarkerExists() still tells it from an absent one.
QString readRunningMarker() {
  QFile f(runningMarkerPath());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

bool writeRunningMarker(qint64 pid, bool recovered, const QStringList& running) {
  QFile f(runningMarkerPath());
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // For pid 4242 after a recovery, with A and B running, the file holds "4242 recovered" and, on
  // the next line, "running: A; B".
  QByteArray text = QByteArray::number(pid);
  if (recovered) text += " recovered";
  // One line: a name's own line end would end it early.
  if (!running.isEmpty())
    text += "\nrunning: " + running.join(QStringLiteral("; ")).replace('\n', ' ').toUtf8();
  return f.write(text) == text.size();
}

bool markerSaysRecovered(const QString& marker) {
  // Looks at the first line only, so a running part whose name contains "recovered" does not
  // count.
  return marker.section('\n', 0, 0).contains(QStringLiteral("recovered"));
}

QStringList markerRunning(const QString& marker) {
  const QString line = marker.section('\n', 1, 1);
  if (!line.startsWith(QStringLiteral("running: "))) return {};
  // 9 is the length of "running: ", and the separator has to match the one writeRunningMarker()
  // joins with.
  return line.mid(9).split(QStringLiteral("; "), Qt::SkipEmptyParts);
}

namespace {

// The values the marker is written from, kept so that either line can be rewritten without reading
// the file back.
struct KeptMarker {
  qint64 pid = 0;
  bool recovered = false;
  QStringList running;
  // Set once the timer exists; the application object is its parent and deletes it.
  QTimer* timer = nullptr;
};

KeptMarker& keptMarker() {
  static KeptMarker marker;
  return marker;
}

}  // namespace

void keepRunningMarker(qint64 pid, bool recovered) {
  KeptMarker& kept = keptMarker();
  kept.pid = pid;
  kept.recovered = recovered;
  kept.running = RunningParts::now();
  writeRunningMarker(pid, recovered, kept.running);
  // A repeated call refreshes the record and the file but makes no second timer. Without an
  // application object the marker is written once and not followed.
  if (kept.timer || !QCoreApplication::instance()) return;
  kept.timer = new QTimer(QCoreApplication::instance());
  kept.timer->setInterval(1000);
  QObject::connect(kept.timer, &QTimer::timeout, [] {
    // Reads the shared record and not values captured at the start, so a change by
    // setMarkerRecovered() survives the next rewrite.
    KeptMarker& now = keptMarker();
    QStringList running = RunningParts::now();
    // Without this the file would be rewritten every second even when nothing changed.
    if (running == now.running) return;
    now.running = std::move(running);
    writeRunningMarker(now.pid, now.recovered, now.running);
  });
  kept.timer->start();
}

void setMarkerRecovered(bool recovered) {
  KeptMarker& kept = keptMarker();
  // Stored as well as written, since the timer takes the first line from the record. Before
  // keepRunningMarker() the record's pid is still 0, and 0 is what would be written.
  kept.recovered = recovered;
  writeRunningMarker(kept.pid, recovered, kept.running);
}

// Belongs after the event loop has ended: the timer is not stopped here, and a later change in
// what runs would write the marker anew.
void removeRunningMarker() { QFile::remove(runningMarkerPath()); }

}  // namespace brv
