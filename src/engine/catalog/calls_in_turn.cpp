#include "engine/catalog/calls_in_turn.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <utility>

#include "app/call_turns.h"
#include "app/gui_thread.h"
#include "app/prepared_calls.h"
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
};

void onGuiThread(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void runReadied(const std::shared_ptr<Step>& step, const std::shared_ptr<CallTurn>& turn,
                std::shared_ptr<PreparedCall> prepared) {
  if (step->owner.expired()) return;
  {
    const TurnsOf callers(step->caller);
    const RunPrepared readied(std::move(prepared));
    // What it cost the GUI thread tells whether the function's next calls
    // take turns, as for the caller's own calls.
    const double cpuBefore = threadCpuMs();
    step->run();
    if (!step->caller.empty()) noteCallCpu(step->call.function(), threadCpuMs() - cpuBefore);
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

}  // namespace

void runInCallersTurn(FunctionEngine& functions, const std::string& caller,
                      const FunctionCall& call, CallOrigin origin, std::weak_ptr<void> owner,
                      RunInTurn run, RefusedTurn refused) {
  BRV_GUI_THREAD_ONLY();
  if (caller.empty()) {
    run();
    return;
  }
  auto step = std::make_shared<Step>(
      Step{&functions, caller, call, origin, std::move(owner), std::move(run)});
  if (!isHeavyCall(call.function())) {
    ready(step, nullptr);
    return;
  }
  const std::uint64_t ticket =
      CallTurns::get().request(caller, [step](std::shared_ptr<CallTurn> turn) {
        // Where the owner went meanwhile, the turn goes with this callback.
        onGuiThread([step, turn = std::move(turn)]() mutable { ready(step, std::move(turn)); });
      });
  if (ticket == 0 && refused) refused(kTurnsBusy);
}

}  // namespace brv
