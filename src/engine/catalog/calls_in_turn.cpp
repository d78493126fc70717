#include "engine/catalog/calls_in_turn.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <map>
#include <optional>
#include <utility>

#include "app/call_turns.h"
#include "app/door_wait.h"
#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/prepared_calls.h"
#include "app/queued_call.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/write_ahead.h"
#include "engine/catalog/function_engine.h"

namespace brv {

namespace {

struct Step {
  FunctionEngine* functions = nullptr;
  std::string caller;
  FunctionCall call;
  CallOrigin origin;
  std::weak_ptr<void> owner;
  RunInTurn run;
  RefusedTurn refused;
  // Set when it first waits for the operator's checkpoints: the one bound
  // of its wait, however often the operator acts meanwhile.
  std::optional<std::chrono::steady_clock::time_point> heldUntil;
  // Whose edits the call that set the step off made: the step's, should it
  // run once that call has returned.
  EditAuthor author;
};

// The steps waiting for the checkpoint writer, by caller: as many as a
// caller and all callers together may have waiting for their turn.
struct HeldSteps {
  std::map<std::string, std::size_t> byCaller;
  std::size_t total = 0;
};

HeldSteps& heldSteps() {
  static HeldSteps held;
  return held;
}

// A step on a remote caller's word is weighed as that caller's call: the
// operator's work before it is written ahead of it as before the caller's
// own change, whoever's item the step is (its rights stay its author's).
CallOrigin weighedAs(const Step& step) {
  return step.origin.remote() ? step.origin : CallOrigin::Remote;
}

void refuse(const std::shared_ptr<Step>& step, const char* why) {
  if (!step->owner.expired() && step->refused) step->refused(why);
}

// Runs `go` once the operator's state no longer waits behind a checkpoint
// the writer has not written yet, as a remote caller's own call waits for
// it; past the wait bound, or past the bound of steps waiting, the step is
// refused and runs not.
void afterCheckpoints(const std::shared_ptr<Step>& step, std::function<void()> go) {
  if (!remoteChangeWaits(weighedAs(*step))) {
    go();
    return;
  }
  HeldSteps& held = heldSteps();
  std::size_t& mine = held.byCaller[step->caller];
  if (mine >= kMaxTurnsWaitingPerCaller || held.total >= kMaxTurnsWaiting) {
    if (mine == 0) held.byCaller.erase(step->caller);
    refuse(step, kCheckpointBusy);
    return;
  }
  ++mine;
  ++held.total;
  const auto letGo = [caller = step->caller] {
    HeldSteps& held = heldSteps();
    --held.total;
    if (--held.byCaller[caller] == 0) held.byCaller.erase(caller);
  };
  if (!step->heldUntil) step->heldUntil = std::chrono::steady_clock::now() + doorsWholeWait();
  whenCheckpointNotBehind(
      *step->heldUntil,
      [step, letGo, go = std::move(go)] {
        letGo();
        if (!step->owner.expired()) go();
      },
      [step, letGo] {
        letGo();
        refuse(step, kCheckpointBusy);
      });
}

void onGuiThread(std::function<void()> work) {
  queueCall(QCoreApplication::instance(), std::move(work));
}

void runReadied(const std::shared_ptr<Step>& step, const std::shared_ptr<CallTurn>& turn,
                std::shared_ptr<PreparedCall> prepared) {
  if (step->owner.expired()) return;
  // The operator acted while the step was readied or waited for its turn:
  // it waits again, keeping both.
  if (remoteChangeWaits(weighedAs(*step))) {
    afterCheckpoints(step, [step, turn, prepared]() mutable { runReadied(step, turn, prepared); });
    return;
  }
  {
    const TurnsOf callers(step->caller);
    // Run once the remote caller's call that set it off has returned, the
    // step is still that caller's change, and weighed as its call.
    std::optional<EditsBy> asItsCall;
    if (step->author.isRemote() && !currentEditAuthor().isRemote()) asItsCall.emplace(step->author);
    const StepOnCallersWord onItsWord;
    const RunPrepared readied(std::move(prepared));
    // What it cost the GUI thread tells whether the function's next calls
    // take turns, as for the caller's own calls.
    const double cpuBefore = callerCpuMs();
    step->run();
    if (!step->caller.empty()) noteCallCpu(step->call.function(), callerCpuMs() - cpuBefore);
  }
  // The next heavy call's turn waits for what this one left the writers.
  keepTurnUntilWritten(turn, step->call.function());
}

void ready(const std::shared_ptr<Step>& step, std::shared_ptr<CallTurn> turn) {
  if (step->owner.expired()) return;
  // Nothing is read for a call the engine would refuse before it runs.
  std::shared_ptr<PreparedCall> prepared;
  if (step->functions->wouldReachHandler(step->call, step->origin))
    prepared = prepareCall(step->call, step->origin);
  if (!prepared) {
    runReadied(step, turn, nullptr);
    return;
  }
  // All it holds moves on to the GUI thread, so that the step's captures go
  // there.
  prepared->start([step, turn = std::move(turn), prepared]() mutable {
    onGuiThread(
        [step = std::move(step), turn = std::move(turn), prepared = std::move(prepared)]() mutable {
          runReadied(step, turn, std::move(prepared));
        });
  });
}

// A heavy step waits for its caller's turn; a light one is readied at once.
void takeTurn(const std::shared_ptr<Step>& step) {
  if (!isHeavyCall(step->call.function())) {
    ready(step, nullptr);
    return;
  }
  // Where the owner went meanwhile, the turn goes with the step.
  requestTurnWithin(
      step->caller, [step](std::shared_ptr<CallTurn> turn) { ready(step, std::move(turn)); },
      [step](const std::string& why) { refuse(step, why.c_str()); });
}

}  // namespace

void requestTurnWithin(const std::string& caller,
                       std::function<void(std::shared_ptr<CallTurn> turn)> granted,
                       RefusedTurn refused) {
  const std::uint64_t ticket = CallTurns::get().request(
      caller, [granted = std::move(granted)](std::shared_ptr<CallTurn> turn) {
        onGuiThread([granted, turn = std::move(turn)]() mutable { granted(std::move(turn)); });
      });
  if (ticket == 0) {
    refused(kTurnsBusy);
    return;
  }
  QTimer::singleShot(turnWaitMs(), QCoreApplication::instance(),
                     [ticket, refused = std::move(refused)] {
                       if (CallTurns::get().withdraw(ticket)) refused(kTurnWaitBusy);
                     });
}

void whenRemoteChangeMayRun(CallOrigin origin, std::chrono::steady_clock::time_point until,
                            std::function<void()> go, std::function<void()> refused) {
  BRV_GUI_THREAD_ONLY();
  if (!remoteChangeWaits(origin)) {
    if (go) go();
    return;
  }
  whenCheckpointNotBehind(
      until,
      [origin, until, go, refused]() mutable {
        whenRemoteChangeMayRun(origin, until, std::move(go), std::move(refused));
      },
      refused);
}

void runInCallersTurn(FunctionEngine& functions, const std::string& caller,
                      const FunctionCall& call, CallOrigin origin, std::weak_ptr<void> owner,
                      RunInTurn run, RefusedTurn refused) {
  BRV_GUI_THREAD_ONLY();
  if (caller.empty()) {
    run();
    return;
  }
  auto step = std::make_shared<Step>(Step{&functions, caller, call, origin, std::move(owner),
                                          std::move(run), std::move(refused), std::nullopt,
                                          currentEditAuthor()});
  afterCheckpoints(step, [step] { takeTurn(step); });
}

}  // namespace brv
