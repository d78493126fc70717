#include "app/wayback/write_ahead.h"

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/presets.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/room.h"
#include "app/wayback/wayback_store.h"

namespace brv {

namespace {

// The writer's probe of the store, asked for once at a time.
struct WriterProbe {
  bool asked = false;
  // Counted up as a probe asked for is forgotten: its answer is dropped.
  std::uint64_t round = 0;
  // The surface of the call that asked, named by the checkpoint it leads
  // to.
  CallOrigin origin = CallOrigin::Tcp;
};

WriterProbe& probe() {
  static WriterProbe state;
  return state;
}

// A word older than this is asked for again: the disk may have changed
// since.
constexpr std::chrono::seconds kVerdictFresh{2};

// Gives the operator's work to the writer ahead of `origin`'s change when
// the writer's last word is that the store writes and the disk has room
// above the floor.
void writeAheadBy(CallOrigin origin) {
  const std::optional<QString> verdict = writerProbeVerdict();
  if (!verdict || !verdict->isEmpty() || !wayBackFloorRefusal(WayBackChange::Edit).isEmpty())
    return;
  // The checkpoint names the caller whose change it comes before; what it
  // costs is the operator's, not the call's.
  const RemoteEdits by(origin);
  const NotTheCallersCost operators;
  checkpointBeforeRemoteChange();
}

void askWriterProbe(CallOrigin origin) {
  WriterProbe& state = probe();
  if (state.asked) return;
  state.asked = true;
  state.origin = origin;
  const std::shared_ptr<WaybackStore> kept = waybackStore();
  Presets::get().writer().submit([kept] { return kept->probeWrites().isEmpty(); },
                                 [kept, round = state.round](bool) {
                                   WriterProbe& state = probe();
                                   if (round != state.round) return;
                                   state.asked = false;
                                   // The checkpoint is given from here, so
                                   // that whatever waits for the writer in
                                   // a remote caller's name finds it on its
                                   // way.
                                   if (waybackStore() == kept && checkpointDue() &&
                                       !checkpointsPending() && !wayBackStateLost())
                                     writeAheadBy(state.origin);
                                   checkpointWaitersMayGo();
                                 });
}

}  // namespace

bool writerProbing() { return probe().asked; }

std::optional<QString> writerProbeVerdict() { return waybackStore()->lastVerdict(kVerdictFresh); }

void useWriterProbe() { waybackStore()->forgetVerdict(); }

void forgetWriterProbe() {
  WriterProbe& state = probe();
  state.asked = false;
  ++state.round;
}

bool remoteChangeWaits(CallOrigin origin) {
  BRV_GUI_THREAD_ONLY();
  // A store that lost a state refuses the change with its cause; one that
  // cannot write or has no room is judged when the change runs.
  if (origin.remote() && checkpointDue() && !checkpointsPending() && !wayBackStateLost()) {
    // Whether the store writes is the writer's word (its last probe or
    // state written, else a probe asked for now): the change waits for it
    // at its own door.
    if (!writerProbeVerdict()) {
      askWriterProbe(origin);
      return checkpointsPending();
    }
    writeAheadBy(origin);
  }
  // The operator's work a failed checkpoint left is written again first,
  // at its pace: the change waits for it, and runs once it is kept.
  if (origin.remote() && !checkpointsPending() && openStoreLostState()) keepUnkeptWork();
  return checkpointsPending();
}

}  // namespace brv
