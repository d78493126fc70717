/*
 * Moves and zooms an input's picture by changing its main position in the store step by step. run
 * turns a function name into directions in the motion map through drive, and each timer tick
 * applies all motions until a stop clears their directions. Zoom runs from 1 to 5, and pan and
 * tilt stay within plus or minus zoom - 1, so a picture at full size can't move. unchanged reads
 * the same map and position to explain a call that would have no effect, and changes nothing
 * itself.
 */
#include "control/ptz/digital_ptz.h"

#include <algorithm>
#include <vector>

#include "app/store.h"
#include "state/input_state.h"

namespace brv::ptz {

namespace {

// The pan and tilt directions of the move functions (see Digital::Move).
const std::map<std::string, std::pair<double, double>>& moveDirections() {
  static const std::map<std::string, std::pair<double, double>> directions = {
      {"PTZMoveLeft", {1, 0}},     {"PTZMoveRight", {-1, 0}},     {"PTZMoveUp", {0, -1}},
      {"PTZMoveDown", {0, 1}},     {"PTZMoveUpLeft", {1, -1}},    {"PTZMoveUpRight", {-1, -1}},
      {"PTZMoveDownLeft", {1, 1}}, {"PTZMoveDownRight", {-1, 1}}, {"PTZMoveStop", {0, 0}}};
  return directions;
}

// Whether a pan or tilt in `direction` from `at` stays where it is inside
// the zoomed picture's range of +-`limit`.
bool stuck(double direction, double at, double limit) {
  // No direction counts as stuck, so a plain move left depends on the pan alone.
  return direction == 0 || (direction > 0 && at >= limit) || (direction < 0 && at <= -limit);
}

}  // namespace

Digital::Digital(Store& store) : store_(store) {
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &Digital::tick);
}

void Digital::drive(const InputState& input, const std::function<void(Move&)>& change) {
  Move& m = motions_[input.key];
  change(m);
  // A motion without any direction is erased, so an entry in the map always means movement. The
  // reference m is dead after this.
  if (m.panDir == 0 && m.tiltDir == 0 && m.zoomDir == 0) motions_.erase(input.key);
  if (!motions_.empty() && !timer_.isActive()) timer_.start();
}

void Digital::tick() {
  if (motions_.empty()) {
    // The timer stops here, not in drive: after the last motion ends, one more tick comes and
    // finds the map empty.
    timer_.stop();
    return;
  }
  std::vector<std::string> gone;
  store_.update(
      [&](ProductionState& production) {
        for (const auto& [key, m] : motions_) {
          auto it = std::find_if(production.inputs.begin(), production.inputs.end(),
                                 [&](const InputState& in) { return in.key == key; });
          if (it == production.inputs.end()) {
            // Only noted here, because erasing the entry now would invalidate the loop's iterator.
            gone.push_back(key);
            continue;
          }
          Position& p = it->positionMain;
          // At speed 0.5 a step is 0.01: zoom 2 becomes 2.02 going in, and a pan from 0 to the
          // limit of 1 takes 100 ticks, about 3.3 s. The floor of 0.02 keeps speed 0 moving.
          const double b = std::max(m.speed, 0.02) * 0.02;
          if (m.zoomDir != 0) p.zoom = std::clamp(p.zoom * (1 + m.zoomDir * b), 1.0, 5.0);
          // Zooming out pulls the pan back inside the shrinking range too.
          const double limit = std::max(p.zoom - 1, 0.0);
          // With zoom falling from 2 to 1.98, a pan of 1 is pulled back to 0.98, even when no pan
          // is running.
          p.panX = std::clamp(p.panX + m.panDir * b, -limit, limit);
          p.panY = std::clamp(p.panY + m.tiltDir * b, -limit, limit);
        }
      },
      true);
  for (const std::string& key : gone) motions_.erase(key);
}

std::string Digital::unchanged(const InputState& input, const std::string& function) const {
  if (function.rfind("PTZFocus", 0) == 0) return ", which does not focus";
  const auto it = motions_.find(input.key);
  const Move* m = it == motions_.end() ? nullptr : &it->second;
  const Position& p = input.positionMain;
  if (function == "PTZMoveStop" && (!m || (m->panDir == 0 && m->tiltDir == 0)))
    return " and is not panning or tilting";
  if (function == "PTZZoomStop" && (!m || m->zoomDir == 0)) return " and is not zooming";
  // A running motion would be changed or ended by the call, so it acts whatever the position is.
  // The stop checks come first because they look at single directions of that motion.
  if (m) return {};
  // Without a motion, these would start one that never moves the picture.
  if (function == "PTZHome" && p.zoom == 1 && p.panX == 0 && p.panY == 0)
    return " and is at its home position already";
  if (function == "PTZZoomOut" && p.zoom <= 1) return " and is not zoomed in";
  if (function == "PTZZoomIn" && p.zoom >= 5) return " and is zoomed in all the way";
  if (const auto it = moveDirections().find(function); it != moveDirections().end()) {
    if (p.zoom <= 1) return " and is at full size, where it cannot pan or tilt";
    const double limit = p.zoom - 1;
    // Both axes must be stuck. At zoom 2 with panX 1 and panY 0, PTZMoveLeft changes nothing, but
    // PTZMoveUpLeft still tilts.
    if (stuck(it->second.first, p.panX, limit) && stuck(it->second.second, p.panY, limit))
      return " and is at the edge of the picture that way";
  }
  return {};
}

bool Digital::run(const InputState& input, const std::string& function, double speed) {
  const auto& directions = moveDirections();
  if (auto it = directions.find(function); it != directions.end()) {
    // Leaves zoomDir alone, so a zoom goes on through a move or its stop. The speed is shared and
    // changes for both.
    drive(input, [&](Move& m) {
      m.panDir = it->second.first;
      m.tiltDir = it->second.second;
      m.speed = speed;
    });
    return true;
  }
  if (function == "PTZZoomIn" || function == "PTZZoomOut" || function == "PTZZoomStop") {
    const double dir = function == "PTZZoomIn" ? 1 : function == "PTZZoomOut" ? -1 : 0;
    drive(input, [&](Move& m) {
      m.zoomDir = dir;
      m.speed = speed;
    });
    return true;
  }
  if (function == "PTZHome") {
    const std::string key = input.key;  // `input` may live in the production updated below
    // The motion goes first, so that no later tick carries the picture away from home.
    drive(input, [](Move& m) { m = Move{}; });
    store_.updateInput(
        key,
        [](InputState& in) {
          in.positionMain.zoom = 1;
          in.positionMain.panX = 0;
          in.positionMain.panY = 0;
        },
        true);
    return true;
  }
  // Focus names count as handled although nothing happens; unchanged supplies the reason for the
  // answer.
  return function.rfind("PTZFocus", 0) == 0;
}

}  // namespace brv::ptz
