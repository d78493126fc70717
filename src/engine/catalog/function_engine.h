// The function engine: runs named calls through the catalog's handlers,
// offers the names nothing runs to the call hooks, tells the observers of
// every top-level call that succeeded, and bounds nesting.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/catalog/function_catalog.h"
#include "state/call_origin.h"
#include "state/function_call.h"

namespace brv {

class Engine;
class Store;
class Switcher;

class FunctionEngine {
 public:
  // Takes a call of a name no handler runs (its canonical name and the call
  // with Input replaced by the input's key); true when it ran the call.
  using CallHook = std::function<bool(const std::string&, const FunctionCall&)>;
  // Sees every top-level call that succeeded, with the canonical name.
  using Observer = std::function<void(const FunctionCall&)>;
  using HookId = std::size_t;
  // Asked before a remote caller's call runs (not the calls it nests):
  // empty when it may run, else the busy words it is answered with.
  using DoorCheck = std::function<std::string()>;

  // Calls nested deeper than this fail instead of exhausting the stack.
  static constexpr int kMaxCallDepth = 64;

  // `engine` is what the handlers get; the switcher names the mix context
  // of each call.
  FunctionEngine(Engine& engine, Store& store, const Switcher& switcher);

  // Runs a call; throws ApiError (or another standard exception) on failure.
  std::string execute(const FunctionCall& call, CallOrigin origin = CallOrigin::Local);
  // Whether a call from `origin` would reach its handler: for a remote
  // caller, the checks `execute` makes before it runs one (hidden and
  // local-only names, value lengths, declared file paths) all pass. Nothing
  // is logged or thrown; for work done before the call runs.
  bool wouldReachHandler(const FunctionCall& call, CallOrigin origin) const;
  // Runs a call; on a standard exception stores its message in `error`,
  // logs a warning naming the function and returns false. `refused`, when
  // given, tells whether the failure was a refusal (ApiRefusal: the floor,
  // the rules or a bound).
  bool tryExecute(const FunctionCall& call, std::string* error = nullptr,
                  CallOrigin origin = CallOrigin::Local, bool* refused = nullptr);
  // True for the hidden test and diagnostic function names ("__...").
  static bool isHiddenFunction(std::string_view name);
  // Nesting depth of execute; 0 when no call runs.
  int depth() const { return depth_; }
  // Where the call being run came from: the first remote origin of the
  // running chain while any call of it came from a remote caller (remote
  // callers may not run the hidden test and diagnostic functions, whose
  // names begin with "__"), else Local.
  CallOrigin origin() const { return origin_; }
  // Whether what the running call writes is held to the remote callers'
  // free-space floor: a remote caller asked for it, directly or through
  // an item of the operator's that it played (a macro's step keeps its
  // author's rights, but the room it takes is the caller's).
  bool heldToRemoteFloor() const;

  // Call hooks are asked in the order they were added; observers likewise.
  // A hook or observer may add others while it runs.
  HookId addCallHook(CallHook hook);
  void removeCallHook(HookId id);
  HookId addObserver(Observer observer);
  void removeObserver(HookId id);
  // Door checks are asked in the order they were added; the first that
  // answers turns the call away with ApiBusy before anything of it runs.
  HookId addDoorCheck(DoorCheck check);
  void removeDoorCheck(HookId id);

  // The input a call acts on: the resolved Input, else the Preview input
  // when Input is empty; throws ApiError "Input not found" otherwise.
  InputState& requireInput(const CallArgs& args);
  // The input a reference names, looked up as a caller's Input is: its
  // number in the list ("1"), its key or its title; throws ApiError "Input
  // not found" otherwise. For a handler that needs an input its call does
  // not name.
  InputState& requireInput(const std::string& reference);
  // Offers a call to the call hooks in order; true when one took it.
  bool offerToHooks(const std::string& name, const FunctionCall& hook);
  // Runs a call through the first family of names whose pattern matches
  // its canonical name, asking the call hooks first when the family wants
  // them to; false when no family matches.
  bool runFamily(const CallArgs& args);
  // A handler's answer text: what `execute` returns for the running call
  // (an HTTP caller's reply body). Empty gives the usual answer.
  void setReply(std::string text) { reply_ = std::move(text); }
  // A handler's answer when the call changed nothing because nothing it
  // names matched (a field name no field of the input has): no failure, but
  // `text` says so, as the reply and, for a call a controller made, in the
  // place of the TCP API's "Completed". Only a top-level call is marked.
  void setNothingMatched(std::string text) {
    reply_ = std::move(text);
    if (depth_ == 1) nothingMatched_ = true;
  }
  // For a handler of a function that acts on the store alone but sent the
  // call on elsewhere (a plug-in host took it): the call is not judged by
  // its writes to the store.
  void actedBeyondTheStore() { actedBeyondStore_ = true; }
  // Whether the last top-level call said that nothing matched.
  bool nothingMatched() const { return nothingMatched_; }
  // The call as hooks see it: Input replaced by the resolved input's key.
  FunctionCall callForHooks(const CallArgs& args) const;
  // Applies `change` to the stored input with the key of `input`, if it
  // still exists, in one store update.
  void updateInput(const InputState& input, const std::function<void(InputState&)>& change,
                   bool markUnsaved);
  // Holds the running call to `parameters` as if its function declared them:
  // throws the refusal a remote chain gets for a path they name, and does
  // nothing for a local chain. For a handler that learns only from the
  // call's target what its value names (a title field that is a picture).
  void checkRemotePaths(const FunctionCall& call, const std::vector<PathParameter>& parameters,
                        const std::string& function) const;

 private:
  std::string dispatch(const FunctionCall& call);
  // The input a call's Input names, read once for every function that takes
  // Input: null for an empty Input; a value that names no input is refused
  // with "Input not found" (unless the function's inputNamesOther takes
  // it). When the value is a reference other than the input's key,
  // `keyed` receives the call with the key in its place, which the handler
  // gets, so that reading the text again finds the same input.
  InputState* callInput(const FunctionDef* def, const FunctionCall& call,
                        std::optional<FunctionCall>& keyed);
  // The input requireInput would give, or null.
  const InputState* callTarget(const CallArgs& args) const;
  // Throws ApiError when a declared file parameter names a file the path
  // policy keeps from remote callers.
  void checkDeclaredPaths(const FunctionCall& call) const;
  // Offers the call to the hooks under its canonical name.
  bool offerCall(const CallArgs& args);
  void notifyObservers(const FunctionCall& call);

  Engine& engine_;
  Store& store_;
  const Switcher& switcher_;
  int depth_ = 0;
  std::string reply_;
  bool nothingMatched_ = false;
  bool actedBeyondStore_ = false;
  CallOrigin origin_ = CallOrigin::Local;
  HookId nextId_ = 1;
  std::deque<std::pair<HookId, CallHook>> hooks_;
  std::deque<std::pair<HookId, Observer>> observers_;
  std::deque<std::pair<HookId, DoorCheck>> doorChecks_;
};

}  // namespace brv
