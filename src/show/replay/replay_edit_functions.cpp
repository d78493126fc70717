// The replay functions that edit events: event lists (choose, copy, move,
// order), cameras and text of events, in and out points and speeds,
// deleting and duplicating, and the sound source of the replay inputs.
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "show/replay/replay_engine.h"
#include "show/replay/replay_function_ops.h"
#include "show/replay/replay_module.h"
#include "state/api_error.h"

namespace brv::replay {

namespace {

using replayfn::integer;
using replayfn::number;

// The event with the greatest in-point (the first of equals), open marks
// included.
const ReplayEvent* lastOfAll(const ReplaySource& cfg) {
  const ReplayEvent* best = nullptr;
  for (const ReplayEvent& e : cfg.events)
    if (!best || e.inPoint > best->inPoint) best = &e;
  return best;
}

// Last gives at most one id, from whichever list holds the event, and ignores the selection.
// Otherwise the selected ids come in the order of listEvents(-1), which decides which one
// runLists() takes as the first.
std::vector<int> chosenIds(ReplayEngine& engine, bool last) {
  std::vector<int> ids;
  if (last) {
    if (const ReplayEvent* e = lastOfAll(*engine.cfg())) ids.push_back(e->id);
    return ids;
  }
  for (ReplayEvent* e : engine.listEvents(-1))
    if (engine.selectedIds.count(e->id)) ids.push_back(e->id);
  return ids;
}

// Changes every event with the id (one store write, marked unsaved);
// nothing when there is none.
void editEvent(ReplayEngine& engine, int id, const std::function<void(ReplayEvent&)>& change) {
  if (!engine.eventById(id)) return;
  engine.editCfg(
      [&](ReplaySource& r) {
        for (ReplayEvent& e : r.events)
          if (e.id == id) change(e);
      },
      true);
}

// One above the highest id in use, so gaps are not filled: ids 3 and 7 give 8, and no events give
// 1.
int nextId(const ReplaySource& r) {
  int top = 0;
  for (const ReplayEvent& e : r.events) top = std::max(top, e.id);
  return top + 1;
}

// Keeps the camera list sorted and free of duplicates: adding 2 to {1, 3} gives {1, 2, 3}, adding
// 3 changes nothing.
void addCamera(ReplayEvent& e, int c) {
  if (std::find(e.cameras.begin(), e.cameras.end(), c) != e.cameras.end()) return;
  e.cameras.push_back(c);
  std::sort(e.cameras.begin(), e.cameras.end());
}

// True means that the name belongs here, even if there was nothing to change; false lets
// runEditing() try the next group. The other run functions answer the same way.
bool runLists(ReplayEngine& engine, const std::string& name, const std::string& value) {
  static const std::regex selectEvents("ReplaySelectEvents(\\d+)");
  static const std::regex copyMove("Replay(Copy|Move)(Last|Selected)Event");
  std::smatch m;
  if (std::regex_match(name, m, selectEvents)) {
    const std::string digits = m[1].str();
    long long n = 0;
    for (char c : digits) {
      n = n * 10 + (c - '0');
      // Tested after each digit, so n cannot overflow however many digits the name carries.
      if (n > 2147483647LL) throw ApiError("Number out of range: " + digits);
    }
    // The number in the name counts from 1, the stored list from 0: 1 gives 0, 20 gives 19 and 25
    // is held at 19. 0 also gives the first list.
    const int list = n == 0 ? 0 : n > 20 ? 19 : static_cast<int>(n) - 1;
    engine.selectedIds.clear();
    engine.editCfg([list](ReplaySource& r) { r.selectedList = list; }, false);
    return true;
  }
  if (std::regex_match(name, m, copyMove)) {
    // Here the value is the stored list number itself, counted from 0: 3 means list 3, while
    // ReplaySelectEvents3 means list 2.
    const int list = std::clamp(integer(value, 0), 0, 19);
    const bool copy = m[1].str() == "Copy";
    const std::vector<int> picked = chosenIds(engine, m[2].str() == "Last");
    const std::set<int> ids(picked.begin(), picked.end());
    engine.editCfg(
        [&](ReplaySource& r) {
          if (!copy) {
            // A move changes just the list number; the event keeps its id and its place in
            // r.events.
            for (ReplayEvent& e : r.events)
              if (ids.count(e.id)) e.list = list;
            return;
          }
          // The copies are gathered apart, because adding to r.events inside the loop over it
          // would invalidate the loop. With ids 1 to 5, copying 2 and 4 appends events 6 and 7.
          int id = nextId(r);
          std::vector<ReplayEvent> copies;
          for (const ReplayEvent& e : r.events)
            if (ids.count(e.id)) {
              ReplayEvent c = e;
              c.id = id++;
              c.list = list;
              copies.push_back(std::move(c));
            }
          r.events.insert(r.events.end(), copies.begin(), copies.end());
        },
        true);
    return true;
  }
  if (name == "ReplayMoveSelectedEventUp" || name == "ReplayMoveSelectedEventDown") {
    const std::vector<int> selected = chosenIds(engine, false);
    if (selected.empty()) return true;
    // With several events selected, the first one is moved and the others stay.
    const int id = selected.front();
    const int d = name == "ReplayMoveSelectedEventUp" ? -1 : 1;
    engine.editCfg(
        [&](ReplaySource& r) {
          // Indexes of the events in the shown list, so that a neighbour is the next one of that
          // list and not of r.events. With places {0, 3, 5}, moving the event at 3 down swaps 3
          // and 5, and the event at 4 stays put.
          std::vector<std::size_t> places;
          for (std::size_t i = 0; i < r.events.size(); ++i)
            if (r.events[i].list == r.selectedList) places.push_back(i);
          for (std::size_t k = 0; k < places.size(); ++k) {
            if (r.events[places[k]].id != id) continue;
            // Signed, so that moving the first event up gives -1 and fails the range test instead
            // of wrapping round.
            const long long other = static_cast<long long>(k) + d;
            if (other >= 0 && other < static_cast<long long>(places.size()))
              std::swap(r.events[places[k]], r.events[places[static_cast<std::size_t>(other)]]);
            break;
          }
          // Switched off even when the event was already at the end of its list and nothing was
          // swapped.
          r.autoSort = false;
        },
        true);
    return true;
  }
  return false;
}

bool runCamerasAndText(ReplayEngine& engine, const std::string& name, const std::string& value) {
  // The pattern has to match the whole name and admits 1 to 16, so the number below always
  // converts.
  static const std::regex toggle("ReplayToggle(Last|Selected)EventCamera(1[0-6]|[1-9])");
  static const std::regex onOff("Replay(Last|Selected)Event(CameraOn|CameraOff|SingleCameraOn)");
  static const std::regex text("Replay(Set|Append)(Last|Selected)EventText(Camera)?");
  std::smatch m;
  if (std::regex_match(name, m, toggle)) {
    const int n = std::stoi(m[2].str());
    for (int id : chosenIds(engine, m[1].str() == "Last"))
      editEvent(engine, id, [n](ReplayEvent& e) {
        const auto it = std::find(e.cameras.begin(), e.cameras.end(), n);
        if (it != e.cameras.end())
          e.cameras.erase(it);
        else
          addCamera(e, n);
      });
    return true;
  }
  if (std::regex_match(name, m, onOff)) {
    const int c = std::clamp(integer(value, 1), 1, 16);
    const std::string how = m[2].str();
    for (int id : chosenIds(engine, m[1].str() == "Last"))
      editEvent(engine, id, [&](ReplayEvent& e) {
        if (how == "CameraOn") {
          addCamera(e, c);
        } else if (how == "CameraOff") {
          // This may leave the list empty; ReplayEngine::anglesOf() then falls back to e.camera.
          std::erase(e.cameras, c);
        } else {
          e.cameras = {c};
          // The single form also sets the event's main camera, which on, off and toggle leave
          // alone.
          e.camera = c;
        }
      });
    return true;
  }
  if (std::regex_match(name, m, text)) {
    std::string newText = value;
    // In the Camera forms the text starts after the first comma: "2,Goal, home" gives "Goal,
    // home". Without a comma the whole value is the text.
    if (m[3].matched) {
      const std::size_t comma = value.find(',');
      if (comma != std::string::npos) newText = value.substr(comma + 1);
    }
    const bool append = m[1].str() == "Append";
    for (int id : chosenIds(engine, m[2].str() == "Last"))
      editEvent(engine, id, [&](ReplayEvent& e) { e.text = append ? e.text + newText : newText; });
    return true;
  }
  return false;
}

bool runPointsAndSpeed(ReplayEngine& engine, const std::string& name, const FunctionCall& call,
                       const std::string& value) {
  const bool inPoint = name.find("InPoint") != std::string::npos;
  if (name == "ReplayMoveSelectedInPoint" || name == "ReplayMoveSelectedOutPoint") {
    const int f = integer(value, 0);
    if (f == 0) return true;
    // Frames to milliseconds: 5 frames at 50 fps are 100 ms. The floor of 1 fps keeps the division
    // from zero.
    const double d = f * 1000.0 / std::max(engine.engine().fps(), 1.0);
    double written = 0;
    for (int id : chosenIds(engine, false))
      editEvent(engine, id, [&](ReplayEvent& e) {
        // The points stay at least 500 ms apart. With the out-point at 10000 and the in-point at
        // 9450, a shift of 100 ms stops at 9500 instead of 9550.
        if (inPoint)
          written = e.inPoint = std::min(e.outPoint - 500, e.inPoint + d);
        else
          written = e.outPoint = std::max(e.inPoint + 500, e.outPoint + d);
      });
    // Goes to the point of the event edited last; written is still 0 when nothing was selected,
    // and then the position stays.
    if (written > 0) engine.seek(written);
    return true;
  }
  if (name == "ReplayUpdateSelectedInPoint" || name == "ReplayUpdateSelectedOutPoint") {
    std::string channel = call.get("Channel");
    if (channel == "Current") channel.clear();
    // The playing position of the first channel that targets() names becomes the new point, held
    // to the same 500 ms distance as above.
    const double t = engine.channels[engine.targets(channel).front()].position;
    for (int id : chosenIds(engine, false))
      editEvent(engine, id, [&](ReplayEvent& e) {
        if (inPoint)
          e.inPoint = std::min(e.outPoint - 500, t);
        else
          e.outPoint = std::max(e.inPoint + 500, t);
      });
    return true;
  }
  if (name == "ReplayUpdateSelectedSpeed" || name == "ReplayUpdateSelectedSpeedDefault" ||
      name == "ReplayUpdateSelectedSpeedFromValue") {
    // Worked out once before the edits, so the chosen events get the same speed; the Default form
    // stores -1.
    const double speed = name == "ReplayUpdateSelectedSpeed"          ? engine.cfg()->speed
                         : name == "ReplayUpdateSelectedSpeedDefault" ? -1.0
                                                                      : number(value, 1.0);
    for (int id : chosenIds(engine, false))
      editEvent(engine, id, [speed](ReplayEvent& e) { e.speed = speed; });
    return true;
  }
  return false;
}

bool runDeleteAndDuplicate(ReplayEngine& engine, const std::string& name) {
  const bool del = name == "ReplayDeleteLastEvent" || name == "ReplayDeleteSelectedEvent";
  const bool dup = name == "ReplayDuplicateLastEvent" || name == "ReplayDuplicateSelectedEvent";
  if (!del && !dup) return false;
  const std::vector<int> picked =
      chosenIds(engine, name == "ReplayDeleteLastEvent" || name == "ReplayDuplicateLastEvent");
  const std::set<int> ids(picked.begin(), picked.end());
  engine.editCfg(
      [&](ReplaySource& r) {
        if (del) {
          std::erase_if(r.events, [&](const ReplayEvent& e) { return ids.count(e.id) > 0; });
          return;
        }
        // The list is built anew so that a duplicate stands right behind its original, unlike a
        // copy, which goes to the end. Duplicating 1 and 3 of {1, 2, 3} gives {1, 4, 2, 3, 5}.
        int id = nextId(r);
        std::vector<ReplayEvent> out;
        for (const ReplayEvent& e : r.events) {
          out.push_back(e);
          if (ids.count(e.id)) {
            out.push_back(e);
            out.back().id = id++;
          }
        }
        r.events = std::move(out);
      },
      true);
  // nextId() can give out a deleted id again: after deleting 5 from 1 to 5, the next copy is 5 and
  // would count as selected if the old id stayed.
  if (del)
    for (int id : ids) engine.selectedIds.erase(id);
  return true;
}

// Offers the name to the groups in turn and stops at the first that knows it. False tells the
// caller that the name is not an editing function.
bool runEditing(ReplayEngine& engine, const std::string& name, const FunctionCall& call) {
  const std::string value = call.get("Value");
  if (runLists(engine, name, value)) return true;
  if (runCamerasAndText(engine, name, value)) return true;
  if (runPointsAndSpeed(engine, name, call, value)) return true;
  if (runDeleteAndDuplicate(engine, name)) return true;
  if (name == "ReplaySetAudioSource") {
    engine.editCfg([&](ReplaySource& r) { r.audioSource = value; }, true);
    return true;
  }
  return false;
}

}  // namespace

// Enters the names in replayOpNames() and adds runEditing() to the handlers. A function added to
// the groups above under a new fixed name needs its entry here as well.
void registerEditing() {
  for (const char* n :
       {"ReplayCopyLastEvent", "ReplayCopySelectedEvent", "ReplayMoveLastEvent",
        "ReplayMoveSelectedEvent", "ReplayMoveSelectedEventUp", "ReplayMoveSelectedEventDown",
        "ReplayLastEventCameraOn", "ReplayLastEventCameraOff", "ReplayLastEventSingleCameraOn",
        "ReplaySelectedEventCameraOn", "ReplaySelectedEventCameraOff",
        "ReplaySelectedEventSingleCameraOn", "ReplaySetLastEventText", "ReplaySetSelectedEventText",
        "ReplayAppendLastEventText", "ReplayAppendSelectedEventText",
        "ReplaySetLastEventTextCamera", "ReplaySetSelectedEventTextCamera",
        "ReplayAppendLastEventTextCamera", "ReplayAppendSelectedEventTextCamera",
        "ReplayMoveSelectedInPoint", "ReplayMoveSelectedOutPoint", "ReplayUpdateSelectedInPoint",
        "ReplayUpdateSelectedOutPoint", "ReplayUpdateSelectedSpeed",
        "ReplayUpdateSelectedSpeedDefault", "ReplayUpdateSelectedSpeedFromValue",
        "ReplayDeleteLastEvent", "ReplayDeleteSelectedEvent", "ReplayDuplicateLastEvent",
        "ReplayDuplicateSelectedEvent", "ReplaySetAudioSource"})
    replayOpNames().insert(n);
  // The same range of 1 to 16 as the toggle pattern in runCamerasAndText().
  for (int n = 1; n <= 16; ++n) {
    replayOpNames().insert("ReplayToggleLastEventCamera" + std::to_string(n));
    replayOpNames().insert("ReplayToggleSelectedEventCamera" + std::to_string(n));
  }
  replayFunctionOps().push_back(&runEditing);
}

}  // namespace brv::replay
