// Gamepads as control surfaces: what one poll reads of each controller
// (its pressed buttons as bits and one direction), and where the states
// come from. The shortcut service polls every 30 ms on the GUI thread.
//
// Button bits (the bit number is the button number of a binding):
// 0 A, 1 B, 2 X, 3 Y, 4 left shoulder, 5 right shoulder, 6 options (Back),
// 7 menu (Start), 8 left stick, 9 right stick, 10 left trigger, 11 right
// trigger. Directions: 0 Up, 1 UpRight, 2 Right, 3 DownRight, 4 Down,
// 5 DownLeft, 6 Left, 7 UpLeft; -1 none.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace brv::gamepad {

struct State {
  int buttons = 0;
  int pad = -1;

  bool operator==(const State&) const = default;
};

// The direction of a stick at (x, y), each -1 to 1 with right and up
// positive: none below half travel, else the nearest of the eight 45-degree
// sectors centred on the axes.
int direction(double x, double y);
// "Up" ... "UpLeft", "Center" for -1 and any value outside 0 to 7.
std::string directionName(int direction);

// Where the states come from; tests feed their own.
class Source {
 public:
  virtual ~Source() = default;
  // One state per connected controller, in the platform's order.
  virtual std::vector<State> poll() = 0;
};

// SDL2's game controllers: the directional pad, else the left stick; a
// trigger counts as pressed past half travel.
std::unique_ptr<Source> makeSdlSource();

}  // namespace brv::gamepad
