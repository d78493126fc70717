#include "app/wayback/room.h"

#include <map>

#include "app/gui_thread.h"
#include "app/paths.h"
#include "app/remote_disk_room.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/wayback_store.h"
#include "app/wayback/write_ahead.h"
#include "state/api_refusal.h"

namespace brv {

namespace {

struct Keepers {
  std::map<int, WayBackKeeper> all;
  int nextId = 1;
};

Keepers& keepers() {
  static Keepers state;
  return state;
}

}  // namespace

int addWayBackKeeper(WayBackKeeper keeper) {
  const int id = keepers().nextId++;
  keepers().all.emplace(id, std::move(keeper));
  return id;
}

void removeWayBackKeeper(int id) { keepers().all.erase(id); }

namespace {

// Whether a remote caller's change of this kind now would keep something
// of the operator's, and the bytes the keepers told.
bool keepsBefore(WayBackChange change, std::uint64_t& bytes) {
  // A checkpoint's size is told only once it is written: it needs the
  // floor free before it.
  bool keeps = checkpointDue();
  for (const auto& [id, keeper] : keepers().all)
    if (const std::optional<std::uint64_t> written = keeper(change)) {
      keeps = true;
      bytes += *written;
    }
  return keeps;
}

}  // namespace

QString wayBackWriteRefusal(WayBackChange change) {
  BRV_GUI_THREAD_ONLY();
  const std::shared_ptr<WaybackStore> kept = waybackStore();
  // A state the store was given and could not write (the operator's
  // latest, a checkpoint, the Last Preset's) is lost until one is kept
  // again: whatever is due now, the operator's work is not kept, and a
  // probe that passes proves nothing of the parts that did not fit. The
  // operator's work is written again in its turn (keepUnkeptWork), and the
  // first state kept opens the store to remote changes.
  if (kept->stateUnkept() || unkeptWorkHeld()) {
    // No probe on this thread: the writer's verdict, else the operator's
    // work given to it again says (its fault, once it failed).
    QString cause = writerProbeVerdict().value_or(QString());
    if (cause.isEmpty()) {
      keepUnkeptWork();
      cause = kept->writeFault();
    }
    // Kept meanwhile by the writer: open again.
    if (!kept->stateUnkept() && cause.isEmpty()) return {};
    if (cause.isEmpty()) cause = QStringLiteral("a state could not be written");
    return QStringLiteral("the way back cannot write (%1)").arg(cause);
  }
  std::uint64_t bytes = 0;
  if (!keepsBefore(change, bytes)) return {};
  // The writer's verdict, which the door asked for before the change (app/
  // wayback/write_ahead.h); a change no door held for one (one the program
  // runs in a caller's name without a door) is probed here.
  QString cause;
  if (const std::optional<QString> verdict = writerProbeVerdict()) {
    cause = *verdict;
    // Gone by: the next change asks the writer again.
    if (!cause.isEmpty()) useWriterProbe();
  } else {
    cause = kept->probeWrites();
  }
  if (cause.isEmpty()) return {};
  return QStringLiteral("the way back cannot write (%1)").arg(cause);
}

bool wayBackStateLost() {
  BRV_GUI_THREAD_ONLY();
  return waybackStore()->stateUnkept() || unkeptWorkHeld();
}

QString wayBackFloorRefusal(WayBackChange change) {
  BRV_GUI_THREAD_ONLY();
  if (remoteFreeSpaceFloor() == 0) return {};
  std::uint64_t bytes = 0;
  if (!keepsBefore(change, bytes)) return {};
  return remoteWriteRoomRefusal(Paths::dataDir() + QLatin1Char('/'), bytes);
}

QString wayBackRoomRefusal(WayBackChange change) {
  if (QString why = wayBackWriteRefusal(change); !why.isEmpty()) return why;
  return wayBackFloorRefusal(change);
}

void requireWayBackRoom(WayBackChange change) {
  if (const QString why = wayBackRoomRefusal(change); !why.isEmpty()) refuseForWayBackRoom(why);
}

namespace {
std::uint64_t& refusalCount() {
  static std::uint64_t count = 0;
  return count;
}
}  // namespace

std::uint64_t wayBackRefusals() { return refusalCount(); }

void refuseForWayBackRoom(const QString& why) {
  ++refusalCount();
  qWarning("A remote caller's change is refused: the operator's work before it cannot be kept: %s",
           qPrintable(why));
  throw ApiRefusal("Unable to keep the operator's work before this change: " + why.toStdString());
}

}  // namespace brv
