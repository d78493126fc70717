// The fly-through functions: mark a fly-through at the current moment, give
// the last or the selected events one, move their frozen moment, change
// their flight length, or render them again.
#include <optional>
#include <string>

#include "show/replay/replay_engine.h"
#include "show/replay/replay_function_ops.h"
#include "show/replay/replay_module.h"

namespace brv::replay {

namespace {

// Returns ids and not pointers, so the caller can look each event up again after an edit. "Last"
// means lastEventId while that event exists, else the event with the latest in point; of equal
// ones the first stays. The configuration is not tested, since ReplayEngine::handle throws without
// one before any handler is asked.
std::vector<int> chosenEvents(ReplayEngine& engine, bool last) {
  std::vector<int> ids;
  if (last) {
    if (engine.eventById(engine.lastEventId)) {
      ids.push_back(engine.lastEventId);
    } else {
      const ReplayEvent* best = nullptr;
      for (const ReplayEvent& e : engine.cfg()->events)
        if (!best || e.inPoint > best->inPoint) best = &e;
      if (best) ids.push_back(best->id);
    }
    return ids;
  }
  for (ReplayEvent* e : engine.listEvents(-1))
    if (engine.selectedIds.count(e->id)) ids.push_back(e->id);
  return ids;
}

// False means the name is not one of these, and the next handler is asked.
bool runFly(ReplayEngine& engine, const std::string& name, const FunctionCall& call) {
  const std::string value = call.get("Value");
  if (name == "ReplayMarkFly") {
    engine.markFly(value);
    return true;
  }
  for (const char* who : {"Last", "Selected"}) {
    const std::string set = std::string("ReplaySet") + who + "EventFly";
    const std::string render = std::string("ReplayRender") + who + "EventFly";
    const bool last = std::string(who) == "Last";
    if (name == render) {
      for (int id : chosenEvents(engine, last)) engine.renderFly(id);
      return true;
    }
    if (name != set && name != set + "Point" && name != set + "Seconds") continue;
    const std::vector<int> ts = engine.targets("");
    // Read once before the loop, so all chosen events get the same moment; setEventFly then clamps
    // it into each one, 20000 becoming 16000 for an event that ends there.
    const double p = engine.channels[ts.empty() ? 0 : ts.front()].position;
    for (int id : chosenEvents(engine, last)) {
      const ReplayEvent* e = engine.eventById(id);
      if (!e) continue;
      // A copy, because setEventFly takes the name by reference and rewrites the event's own
      // string.
      const std::string fly = e->fly;
      if (name == set)
        engine.setEventFly(id, value, std::nullopt, std::nullopt);
      else if (fly.empty())
        continue;
      else if (name == set + "Point")
        engine.setEventFly(id, fly, p, std::nullopt);
      else
        // The seconds of a fly-through never fail: no number reads as 0.
        engine.setEventFly(id, fly, std::nullopt, replayfn::numberOr(value, 0));
    }
    return true;
  }
  return false;
}

}  // namespace

// The names feed the catalog and runFly does the work, so a new function has to be added in both
// places.
void registerFly() {
  for (const char* n :
       {"ReplayMarkFly", "ReplaySetLastEventFly", "ReplaySetSelectedEventFly",
        "ReplaySetLastEventFlyPoint", "ReplaySetSelectedEventFlyPoint",
        "ReplaySetLastEventFlySeconds", "ReplaySetSelectedEventFlySeconds",
        "ReplayRenderLastEventFly", "ReplayRenderSelectedEventFly"})
    replayOpNames().insert(n);
  replayFunctionOps().push_back(&runFly);
}

}  // namespace brv::replay
