#include "app/wayback/write_ahead.h"

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/room.h"

namespace brv {

bool remoteChangeWaits(CallOrigin origin) {
  BRV_GUI_THREAD_ONLY();
  // A store that lost a state refuses the change with its cause; one that
  // cannot write or has no room is judged when the change runs.
  if (origin.remote() && checkpointDue() && !checkpointsPending() && !wayBackStateLost() &&
      wayBackRoomRefusal(WayBackChange::Edit).isEmpty()) {
    // The checkpoint names the caller whose change it comes before; what
    // it costs is the operator's, not the call's.
    const RemoteEdits by(origin);
    const NotTheCallersCost operators;
    checkpointBeforeRemoteChange();
  }
  // The operator's work a failed checkpoint left is written again first,
  // at its pace: the change waits for it, and runs once it is kept.
  if (origin.remote() && !checkpointsPending() && openStoreLostState()) keepUnkeptWork();
  return checkpointsPending();
}

}  // namespace brv
