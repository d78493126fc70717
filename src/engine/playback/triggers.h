// Input triggers: the function calls an operator binds to an input's events.
// Every event (a clip ending, a switch bringing an input in, a level rising)
// is fired through `fire`, which runs the input's matching, enabled triggers
// in list order, at once or after their delay. A trigger that a remote
// caller's call set off takes that caller's turn when its call is heavy,
// readied first, as the caller's own calls do (engine/catalog/calls_in_turn.h).
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "state/call_origin.h"
#include "state/function_call.h"

class QObject;

namespace brv {

class FunctionEngine;
class Store;
struct InputTrigger;

class Triggers {
 public:
  // Accepts a trigger by its value text.
  using Filter = std::function<bool(const std::string& value)>;

  // Immediate trigger calls nested deeper than this are not run: a chain of
  // triggers that fire each other stops here with one warning.
  static constexpr int kMaxChainDepth = 8;

  // Delayed calls run on timers owned by `context`, so they are dropped
  // when it goes.
  Triggers(Store& store, FunctionEngine& functions, QObject& context);

  // Runs the calls of the input's triggers for `event` (matched exactly)
  // that are enabled and that the filter, when given, accepts.
  void fire(const std::string& key, const std::string& event, const Filter& filter = {});
  // The input's media ended: a non-looping input becomes "Completed"; then
  // "OnCompletion" fires, also for a looping input.
  void completed(const std::string& key);

  // The call a trigger of the input with this key runs.
  static FunctionCall callOf(const std::string& ownerKey, const InputTrigger& trigger);

 private:
  // Runs a trigger's call for `caller` (empty: no remote caller's); at
  // `depth` of the chain when given.
  void run(const FunctionCall& call, CallOrigin origin, const std::string& caller,
           std::optional<int> depth);

  Store& store_;
  FunctionEngine& functions_;
  QObject& context_;
  int depth_ = 0;
  bool chainWarned_ = false;
  // Held by a call waiting for its caller's turn.
  std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace brv
