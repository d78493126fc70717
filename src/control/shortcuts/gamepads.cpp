/*
 * Sorts a stick position into one of eight sectors and names the sectors.
 */
#include "control/shortcuts/gamepads.h"

#include <cmath>

namespace brv::gamepad {

int direction(double x, double y) {
  if (std::hypot(x, y) < 0.5) return -1;
  // Swapping x and y puts 0 degrees at up and counts clockwise.
  double angle = std::atan2(x, y) * 180.0 / M_PI;
  if (angle < 0) angle += 360.0;
  // 350 degrees rounds to sector 8, folded to 0, Up.
  return static_cast<int>(std::lround(angle / 45.0)) % 8;
}

std::string directionName(int direction) {
  static const char* const names[] = {"Up",   "UpRight",  "Right", "DownRight",
                                      "Down", "DownLeft", "Left",  "UpLeft"};
  return direction >= 0 && direction < 8 ? names[direction] : "Center";
}

}  // namespace brv::gamepad
