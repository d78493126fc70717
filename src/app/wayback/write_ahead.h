// Write ahead: a remote caller's change runs, and is answered, only once
// the operator's work before it is kept. Each door (TCP, HTTP, OSC, and
// the steps that run later in a remote caller's name) asks here right
// before it runs a remote caller's function: when the operator acted since
// the last checkpoint, the show and the settings as they stand are given
// to the writer now, before the change, and the call waits on its own
// connection, within its door's bound, until the checkpoint is committed
// and reads back; so does every remote call after it. A checkpoint that
// could not be written leaves the store shut (app/wayback/room.h): the
// change is then refused at its own door with the cause, and never runs.
//
// Whether the store can write is the writer's to say: its last word (the
// last probe or state it wrote, within a couple of seconds), else a probe
// of the store's writes (WaybackStore::probeWrites) the presets' writer
// is asked for before the checkpoint is given, the call waiting for it at
// its door as it waits for the checkpoint (checkpointsPending), so that
// the GUI thread never waits for a write, however slow the disk. Where the
// verdict is that the way back cannot write, or the disk is below the
// free-space floor, nothing is written ahead: the change is judged as
// before, when it runs (kept_before.h), by that verdict.
//
// GUI thread only.
#pragma once

#include <QString>
#include <optional>

#include "state/call_origin.h"

namespace brv {

// Writes the operator's work ahead of a remote caller's change from
// `origin` when a checkpoint is due; true while the change must wait for
// the writer (checkpointsPending): for its probe of the store, then for
// the checkpoint.
bool remoteChangeWaits(CallOrigin origin);

// The writer's probe of the store's writes asked for and not answered
// yet: the doors' waits (whenCheckpointsWritten) last until it is.
bool writerProbing();
// The writer's last word on the store's writes, while fresh (its last
// probe or state written: WaybackStore::lastVerdict): empty when the store
// writes, else errno's words; nullopt when there is none to go by (a
// change no door held for one is probed where it runs).
std::optional<QString> writerProbeVerdict();
// A refusal went by the word: the next change that needs one asks again.
void useWriterProbe();
// Forgets a probe asked for (the checkpoints reset): its answer is
// dropped.
void forgetWriterProbe();

}  // namespace brv
