// Calls that run later on a remote caller's behalf (a macro's steps that its
// MacroPlay started) take that caller's turns and are readied as its own
// calls are: a heavy one waits for the caller's turn (app/call_turns.h), and
// one whose slow part can be done first (app/prepared_calls.h) has it done
// off the GUI thread before it runs. The call keeps the rights it was given
// (its author's); the turn is the caller's, and so is its weight: it is
// weighed as the caller's own change would be (app/edit_authors.h,
// StepOnCallersWord), the operator's work written ahead of it, whoever's
// item it is. Past the bound of the turns waiting it is refused busy, as
// the caller's own call would be.
// Like the caller's own calls, it also waits while the operator's newer
// state would have to wait behind a checkpoint the writer has not written
// yet (app/wayback/checkpoint.h), off the GUI thread's back: past the
// wait bound it is refused with kCheckpointBusy and changes nothing.
//
// GUI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "state/call_origin.h"
#include "state/function_call.h"

namespace brv {

class CallTurn;
class FunctionEngine;

// Runs the call, on the GUI thread, once its turn came and it was readied.
using RunInTurn = std::function<void()>;
// Told instead of `run` when the call was refused busy.
using RefusedTurn = std::function<void(const std::string& why)>;

// Readies `call` (as `origin` would call it) for remote caller `caller`,
// waiting for the caller's turn first when the call is heavy, then runs
// `run` with what was readied and the caller's name in scope, and keeps the
// turn until what the call left the background writers is written. For no
// caller (the operator's work), and for a call with nothing to wait for,
// `run` runs here and now. Nothing runs, and nothing is refused, once
// `owner` is gone (a macro stopped meanwhile), and its turn goes on to the
// next caller. `refused` may be told later, from the event loop.
// Asks for remote caller `caller`'s turn for a heavy call, waiting no longer
// than the caller's own calls do: `granted` gets the turn on the GUI thread.
// Past the bound of calls waiting `refused` is told kTurnsBusy at once, and
// past the wait bound kTurnWaitBusy from the event loop; the call then never
// has its turn.
void requestTurnWithin(const std::string& caller,
                       std::function<void(std::shared_ptr<CallTurn> turn)> granted,
                       RefusedTurn refused);

// Calls `go` on the GUI thread once a remote caller's change from `origin`
// need not wait for the writer any longer: the operator's work due before
// it written ahead first (app/wayback/write_ahead.h), and asked again each
// time the writer has written, since the operator may have acted again
// meanwhile. While the writer is still behind at `until` (the doors' bound
// from when the door took the call), `refused` is called instead, and the
// change does not run: a change is answered busy only at that bound.
void whenRemoteChangeMayRun(CallOrigin origin, std::chrono::steady_clock::time_point until,
                            std::function<void()> go, std::function<void()> refused);

void runInCallersTurn(FunctionEngine& functions, const std::string& caller,
                      const FunctionCall& call, CallOrigin origin, std::weak_ptr<void> owner,
                      RunInTurn run, RefusedTurn refused);

}  // namespace brv
