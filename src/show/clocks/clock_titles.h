// Production clocks on air: Title inputs bound to a clock through their
// source parameters ({"productionClock": 1 or 2}), whose first title field
// a feeder keeps on the clock's digits, four times a second. The binding
// travels with the preset. GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

namespace brv {
class Engine;
}

namespace brv::show {

class InputFeeder : public QObject {
 public:
  explicit InputFeeder(Engine& engine);
  // One feeding pass: every bound input whose text changed, in one update.
  void tick();
  // How many store updates the feeder made (tests).
  int updates() const { return updates_; }

 private:
  Engine& engine_;
  QTimer timer_;
  int updates_ = 0;
};

// Starts the feeder (once).
void initProductionClocks(Engine& engine);
// Stops it (at quit).
void shutdownProductionClocks();
InputFeeder* inputFeeder();
// Adds a Title input bound to clock `index` + 1 and shows a toast.
void createClockInput(int index);

}  // namespace brv::show
