// Digital PTZ: moves the picture instead of a camera. A move or zoom
// function starts a motion of the input's main position that a 33 ms tick
// carries on until the matching stop; pan and tilt stay inside the zoomed
// picture on every tick.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

namespace brv {
class Store;
struct InputState;
}  // namespace brv

namespace brv::ptz {

class Digital : public QObject {
 public:
  struct Move {
    double panDir = 0;   // +1 shows more of the left, -1 of the right
    double tiltDir = 0;  // +1 shows more of the bottom, -1 of the top
    double zoomDir = 0;  // +1 zooms in, -1 out
    double speed = 0.5;
  };

  static constexpr int kTickMs = 33;

  explicit Digital(Store& store);

  // Changes the input's motion (a new one starts still at speed 0.5); a
  // motion that ends still is removed; the tick runs while any remains.
  void drive(const InputState& input, const std::function<void(Move&)>& change);
  // One step of every motion, in one store update; motions of inputs that
  // are gone are dropped.
  void tick();

  // Runs a PTZ function as digital PTZ; false for names that are not its
  // own (the memory names among them).
  bool run(const InputState& input, const std::string& function, double speed);

  // Why the PTZ function would change nothing on the input (its picture
  // has no focus, a stop of a motion that is not there, a zoom or home it
  // is at already), as the end of an answer; empty when it acts.
  std::string unchanged(const InputState& input, const std::string& function) const;

  bool moving(const std::string& key) const { return motions_.count(key) != 0; }
  bool ticking() const { return timer_.isActive(); }

 private:
  Store& store_;
  std::map<std::string, Move> motions_;
  QTimer timer_;
};

}  // namespace brv::ptz
