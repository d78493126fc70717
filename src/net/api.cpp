#include "net/api.h"

#include <QScopeGuard>
#include <stdexcept>

#include "app/call_turns.h"
#include "app/prepared_calls.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "engine/engine.h"
#include "net/read_snapshot.h"
#include "net/state_doc.h"
#include "net/xpath.h"
#include "state/api_error.h"
#include "state/api_refusal.h"

namespace brv::net::api {

namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";

Engine* netEngine = nullptr;

}  // namespace

void setEngine(Engine* engine) { netEngine = engine; }

Engine& engine() {
  if (!netEngine) throw std::logic_error("the control API was used before the module net started");
  return *netEngine;
}

namespace {

// The caller's next read sees what the function did: its tally too, which
// the frames otherwise take up only at the next one.
void afterFunction() {
  engine().switcher().computeTally();
  requireFreshSnapshot();
}

}  // namespace

Reply function(const FunctionCall& call, CallOrigin origin) {
  // The operator's newer state would have to wait in memory behind one the
  // writer has not written yet: the caller has waited its turn and is
  // refused, with nothing changed.
  if (checkpointBehind()) return {503, kCheckpointBusy, kPlainText};
  // What the call cost the GUI thread tells whether the function's next
  // calls take turns (app/call_turns.h).
  const double cpuBefore = callerCpuMs();
  const auto noted =
      qScopeGuard([&call, cpuBefore] { noteCallCpu(call.function(), callerCpuMs() - cpuBefore); });
  try {
    std::string result =
        engine().functions().execute(call, origin.remote() ? origin : CallOrigin::Remote);
    afterFunction();
    const bool nothingMatched = engine().functions().nothingMatched();
    if (result.empty()) result = "Function completed successfully.";
    return {200, std::move(result), kPlainText, nothingMatched};
  } catch (const ApiBusy& e) {
    // Turned away before it ran: the caller may send it again.
    return {503, e.what(), kPlainText};
  } catch (const ApiRefusal& e) {
    // Refused by the rules for remote callers: the caller's to change.
    afterFunction();
    return {403, e.what(), kPlainText};
  } catch (const std::exception& e) {
    afterFunction();
    return {500, e.what(), kPlainText};
  }
}

std::shared_ptr<PreparedCall> prepareFunction(const FunctionCall& call, CallOrigin origin) {
  const CallOrigin remote = origin.remote() ? origin : CallOrigin::Remote;
  // Nothing is read for a call the engine would refuse before it runs.
  if (!engine().functions().wouldReachHandler(call, remote)) return nullptr;
  return prepareCall(call, remote);
}

std::string xml() { return currentStateDoc()->xml; }

std::optional<std::string> xmlText(const std::string& query) {
  const std::shared_ptr<const StateDoc> doc = currentStateDoc();
  const XmlDoc::Node* tree = doc->tree();
  if (!tree) return std::nullopt;
  return net::xmlText(*tree, query);
}

// The tally of the state as it stands, not as the last frame took it up:
// the first frames can come a second or more after the doors open, and a
// show opened or changed between two frames is read at once too.
std::string tally() { return engine().switcher().currentTallyString(); }

std::optional<std::string> activatorValue(const std::string& name, int index) {
  std::string value = engine().activators().value(name, index);
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace brv::net::api
