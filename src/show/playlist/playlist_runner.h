// The playlist runner: plays the selected playlist of the production on the
// main mix, one entry after another, each for its own or an automatic time,
// optionally looping or stepped by hand. It keeps no copy of a playlist:
// every step reads the production afresh, so edits apply at the next step.
// It publishes whether it runs and the entry on air in the outputs status.
// GUI thread only.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "engine/engine_clock.h"

namespace brv {
class Engine;
struct InputState;
struct PlayListItem;
}  // namespace brv

namespace brv::playlist {

class PlayListRunner : public QObject {
  Q_OBJECT

 public:
  static PlayListRunner& get();

  void setEngine(Engine* engine) { engine_ = engine; }
  Engine* engine() const { return engine_; }
  // Replaces the step timer (tests drive it by hand).
  void setTimer(std::unique_ptr<FrameTimer> timer);
  FrameTimer& timer() { return *timer_; }
  // The time of the last armed step, ms (tests and the window).
  int armedMs() const { return armedMs_; }

  void start();
  // Why start would put nothing on air (no play list, or an empty one);
  // empty when it would.
  std::string nothingToStart() const;
  void stop();
  void go(int index);

  // Row selected in the playlist window's entry list; -1 when none.
  int selectedRow = -1;
  // Entry on air; -1 while off.
  int currentIndex = -1;

  // The time an entry stays on air: its own duration, else the input's
  // length between its marks (at least 1 s), else 5 s.
  static double onAirMs(const PlayListItem& item, const InputState& input);

 private:
  PlayListRunner();
  void arm(int ms);

  Engine* engine_ = nullptr;
  std::unique_ptr<FrameTimer> timer_;
  int armedMs_ = -1;
  // Entries skipped in a row for a missing input; a whole cycle of them
  // stops the runner.
  int missedInRow_ = 0;
};

}  // namespace brv::playlist
