#include "engine/playback/triggers.h"

#include <QTimer>
#include <QtGlobal>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/store.h"
#include "engine/catalog/calls_in_turn.h"
#include "engine/catalog/function_engine.h"

namespace brv {

namespace {

// A whole number of milliseconds, truncated toward zero, in decimal.
std::string wholeText(double ms) {
  return std::to_string(static_cast<std::int64_t>(std::trunc(std::min(ms, 9.0e15))));
}

}  // namespace

Triggers::Triggers(Store& store, FunctionEngine& functions, QObject& context)
    : store_(store), functions_(functions), context_(context) {}

FunctionCall Triggers::callOf(const std::string& ownerKey, const InputTrigger& trigger) {
  FunctionCall call(trigger.function);
  call.set("Input", trigger.input.empty() || trigger.input == "Self" ? ownerKey : trigger.input);
  if (!trigger.value.empty()) call.set("Value", trigger.value);
  if (trigger.duration > 0) call.set("Duration", wholeText(trigger.duration));
  if (trigger.mix >= 2) call.set("Mix", std::to_string(trigger.mix - 1));
  return call;
}

void Triggers::fire(const std::string& key, const std::string& event, const Filter& filter) {
  BRV_GUI_THREAD_ONLY();
  const InputState* input = std::as_const(store_).input(key);
  if (!input) return;
  // The calls may change the input and its triggers; the pass walks a copy.
  const std::vector<InputTrigger> triggers = input->triggers;
  for (const InputTrigger& trigger : triggers) {
    if (trigger.trigger != event || !trigger.enabled) continue;
    if (filter && !filter(trigger.value)) continue;
    FunctionCall call = callOf(key, trigger);
    if (trigger.delay > 0) {
      const auto ms = static_cast<int>(std::trunc(std::min(trigger.delay, 2.0e9)));
      // A remote caller's call that set it off has been answered by then:
      // the trigger's call is still that caller's change.
      QTimer::singleShot(ms, Qt::PreciseTimer, &context_,
                         [this, call, origin = trigger.origin, caller = currentTurnCaller(),
                          author = currentEditAuthor()] {
                           std::optional<EditsBy> by;
                           if (author.isRemote()) by.emplace(author);
                           run(call, origin, caller, std::nullopt);
                         });
      continue;
    }
    if (depth_ >= kMaxChainDepth) {
      if (!chainWarned_) {
        chainWarned_ = true;
        qWarning("trigger chain deeper than %d: %s of input %s not run", kMaxChainDepth,
                 event.c_str(), key.c_str());
      }
      continue;
    }
    // It runs as its author's call, whatever set it off.
    run(call, trigger.origin, currentTurnCaller(), depth_);
  }
  // The chain is over once its outermost pass ends.
  if (depth_ == 0) chainWarned_ = false;
}

void Triggers::run(const FunctionCall& call, CallOrigin origin, const std::string& caller,
                   std::optional<int> depth) {
  runInCallersTurn(
      functions_, caller, call, origin, life_,
      [this, call, origin, depth] {
        // One that waited for its turn keeps its place in the chain.
        const int outer = depth_;
        if (depth) depth_ = *depth + 1;
        functions_.tryExecute(call, nullptr, origin);
        depth_ = outer;
      },
      [call](const std::string& why) {
        qWarning("trigger %s not run: %s", call.function().c_str(), why.c_str());
      });
}

void Triggers::completed(const std::string& key) {
  BRV_GUI_THREAD_ONLY();
  if (std::as_const(store_).input(key)) {
    store_.updateInput(
        key,
        [](InputState& in) {
          if (!in.loop) in.state = "Completed";
        },
        false);
  }
  fire(key, "OnCompletion");
}

}  // namespace brv
