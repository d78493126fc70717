// Room for the operator's way back on a remote caller's change. Before a
// remote caller's first change since the operator acted the program writes
// a checkpoint of the operator's work (app/wayback/checkpoint.h), and
// before it replaces the show or changes what the operator set, a version
// in the preset history. Below the free-space floor remote callers' writes
// leave (app/remote_disk_room.h) such a change is refused in the floor's
// words and changes nothing: the operator's work is never given up for
// it, and the room left on the disk stays the operator's. An edit is
// judged once it ran (kept_before.h): one that changed nothing is
// answered as with room, one whose checkpoint needs no part the way back
// lacks is kept, and any other is put back and refused. What a remote
// change brings itself is weighed with the bound (app/wayback/
// checkpoint.h, CheckpointBeforeChange::boundRefusal, openBoundRefusal):
// past a light change it must fit, with the checkpoint it makes due, in
// the disk's room above the floor, or it is refused in the floor's words,
// whoever would write its bytes later. Whatever the
// disk's room, a change that would keep the operator's work while the
// way back cannot write is refused before it runs, with the cause.
//
// GUI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace brv {

// What a remote caller is about to do.
enum class WayBackChange {
  Edit,     // an edit of the show or of the settings
  Open,     // replacing the show on air with another
  Setting,  // changing a setting of the operator's (a stream's destination)
};

// A keeper of the way back besides the checkpoints (the preset history):
// the bytes it would write before a change of this kind now, empty when it
// would write nothing.
using WayBackKeeper = std::function<std::optional<std::uint64_t>(WayBackChange change)>;
int addWayBackKeeper(WayBackKeeper keeper);
void removeWayBackKeeper(int id);

// Empty when a remote caller's change of this kind may go ahead: it would
// make nothing be kept, or the way back can write and the data folder's
// disk has room for what would be above the floor. Otherwise the refusal:
// wayBackWriteRefusal's, else wayBackFloorRefusal's.
QString wayBackRoomRefusal(WayBackChange change);
// Empty unless the change would keep something and the way back cannot
// write now (its store's folders not its own, a file that cannot be made,
// written, put in place or read back: WaybackStore::probeWrites, as the
// writer's probe the door waited for says, app/wayback/write_ahead.h);
// then "the way back cannot write (<errno's words>)". Such a change is refused
// before it runs: nothing of it could be kept. So is every change while
// the way back has lost a state (wayBackStateLost), with the cause of the
// write that failed.
QString wayBackWriteRefusal(WayBackChange change);
// Whether the way back lost a state it was given (a part or a manifest
// that could not be written) and has kept none since: while it has, every
// remote change that would need the operator's work kept is refused by
// wayBackWriteRefusal, whatever is due, with the cause of the last failed
// write; the operator's work is given to the writer again meanwhile
// (keepUnkeptWork, app/wayback/checkpoint.h).
bool wayBackStateLost();
// The floor alone: empty when the change would keep nothing or the disk
// has room above the floor, else the refusal in the floor's words.
QString wayBackFloorRefusal(WayBackChange change);
// The same, thrown as ApiRefusal.
void requireWayBackRoom(WayBackChange change);
// Throws `why`, a refusal wayBackRoomRefusal gave, as ApiRefusal.
[[noreturn]] void refuseForWayBackRoom(const QString& why);
// How many changes refuseForWayBackRoom refused so far: a caller that ran
// a change tells by it whether the way back refused it. GUI thread.
std::uint64_t wayBackRefusals();

}  // namespace brv
