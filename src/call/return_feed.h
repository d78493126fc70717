// What goes back to the peers of connected calls: after every drawn frame
// the compositor's newest capture of each call's return view, at the call's
// size and thinned to its frame rate (by the time that passed, so a program
// drawn slower sends each of its frames), handed to the call's session with
// the frames the program drew over the last second; a call whose video
// source is "None" gets a black picture every 500 ms. Shared
// between the call service (targets, on the GUI thread) and the
// compositor's frame hook (the render thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "call/peer_link.h"
#include "engine/compositor.h"
#include "engine/view_kind.h"
#include "meetings/media/send_credit.h"

namespace brv::call {

class Session;

struct ReturnTarget {
  std::string key;        // the call's input
  std::string captureId;  // "call:" + key
  std::shared_ptr<Session> session;
  ViewKind view;
  bool black = false;  // the video source is "None"
  int width = 0, height = 0, fps = 30;
};

// The view a call's video source names: "None" gives nullopt (black);
// every other name is resolved like an output's source.
std::optional<ViewKind> returnView(const std::string& videoSource);

class ReturnFeed {
 public:
  // The sink a picture goes to; tests replace the session's.
  using Sink = std::function<void(const ReturnTarget&, ReturnFrame&)>;
  ReturnFeed();

  // `clockAdjustMs` is the engine's clock adjustment in ms per hour: the
  // return pictures' times step on the same adjusted frame grid.
  void setTargets(std::vector<ReturnTarget> targets, double clockAdjustMs = 0);
  // Drops the key's target and state; the capture and miss counts so far.
  void remove(const std::string& key, std::uint64_t& frames, std::uint64_t& misses);
  // After each drawn frame at `fps`, on the render thread. The captured
  // pictures of one pass share a time on the frame grid: the previous time
  // plus whole adjusted periods, pulled 2 % towards `nowUs` so the grid
  // follows the clock without taking on its jitter; it starts again from
  // `nowUs` after a jump of more than four periods.
  void onFrame(Compositor& compositor, double fps, std::int64_t nowUs);
  // The grid's last time in µs (-1 while there are no targets).
  double gridUs() const;

  Sink sink;

 private:
  struct FeedState {
    ReturnFrame frame;
    Compositor::Bytes bytes;
    double credit = 1.0;
    std::int64_t lastFrameUs = -1;
    std::int64_t lastBlackUs = -1000000000;
    std::uint64_t frames = 0, misses = 0;
  };
  mutable std::mutex mutex_;
  std::vector<ReturnTarget> targets_;
  double clockAdjust_ = 0;
  double clockUs_ = -1;
  media::DrawnRate drawn_;  // while there are targets
  std::map<std::string, FeedState> feeds_;
};

}  // namespace brv::call
