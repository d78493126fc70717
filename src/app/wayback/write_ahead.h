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
// Where the way back cannot write or the disk is below the free-space
// floor, nothing is written ahead: the change is judged as before, when it
// runs (kept_before.h).
//
// GUI thread only.
#pragma once

#include "state/call_origin.h"

namespace brv {

// Writes the operator's work ahead of a remote caller's change from
// `origin` when a checkpoint is due; true while the change must wait for
// the writer (checkpointsPending).
bool remoteChangeWaits(CallOrigin origin);

}  // namespace brv
