/*
 * Hands each target at most one picture per drawn frame, under one mutex that guards the target
 * list, the time grid and the per-key states. setTargets swaps in a new list; onFrame then moves
 * the grid on and, target by target, makes a black picture or captures one against frame credit,
 * and calls the sink. States are found by key, so they outlive a new list and end in remove.
 */
#include "call/return_feed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "call/session.h"
#include "meetings/media/send_credit.h"
#include "outputs/manager/outputs.h"

namespace brv::call {

std::optional<ViewKind> returnView(const std::string& videoSource) {
  if (videoSource == "None") return std::nullopt;
  return Outputs::get().viewKind(videoSource, 0);
}

ReturnFeed::ReturnFeed()
    : sink([](const ReturnTarget& t, ReturnFrame& f) {
        if (t.session) t.session->pushVideo(f);
      }) {}

void ReturnFeed::setTargets(std::vector<ReturnTarget> targets, double clockAdjustMs) {
  {
    std::lock_guard lock(mutex_);
    targets_.swap(targets);
    clockAdjust_ = std::isfinite(clockAdjustMs) ? clockAdjustMs : 0;
  }
  // The old list (and the sessions it held) goes outside the lock.
}

void ReturnFeed::remove(const std::string& key, std::uint64_t& frames, std::uint64_t& misses) {
  // Declared before the lock, so it is destroyed after the unlock: the dropped target, and a
  // session whose last owner it was, goes outside the mutex.
  std::vector<ReturnTarget> kept;
  std::lock_guard lock(mutex_);
  for (ReturnTarget& t : targets_)
    if (t.key != key) kept.push_back(std::move(t));
  targets_.swap(kept);
  const auto it = feeds_.find(key);
  frames = it == feeds_.end() ? 0 : it->second.frames;
  misses = it == feeds_.end() ? 0 : it->second.misses;
  if (it != feeds_.end()) feeds_.erase(it);
}

void ReturnFeed::onFrame(Compositor& compositor, double fps, std::int64_t nowUs) {
  std::lock_guard lock(mutex_);
  if (targets_.empty()) {
    clockUs_ = -1;
    drawn_.clear();
    return;
  }
  drawn_.drawn(nowUs);
  const double rate = std::max(fps, 1.0);
  const double period = 1e6 / rate * (1.0 - clockAdjust_ / 3600000.0);
  const double now = double(nowUs);
  double gridTime = now;
  if (clockUs_ >= 0 && period > 0 && std::abs(now - clockUs_) <= 4 * period) {
    // At 50 fps without adjustment a period is 20000 µs: from 1000000 with `now` at 1021000,
    // `next` is 1020000 and the grid lands on 1020020. The floor of one period keeps `next` ahead
    // of the last time when two frames come close together.
    const double next = clockUs_ + period * std::max(std::round((now - clockUs_) / period), 1.0);
    gridTime = next + 0.02 * (now - next);
  }
  clockUs_ = gridTime;
  const auto frameTime = static_cast<std::int64_t>(std::llround(gridTime));
  for (const ReturnTarget& t : targets_) {
    FeedState& state = feeds_[t.key];
    const int w = t.width & ~1, h = t.height & ~1;
    if (w < 16 || h < 16) continue;
    if (t.black) {
      if (nowUs - state.lastBlackUs < 500000) continue;
      state.lastBlackUs = nowUs;
      state.frame.pixels.resize(std::size_t(w) * h * 3 / 2);
      std::memset(state.frame.pixels.data(), 16, std::size_t(w) * h);
      std::memset(state.frame.pixels.data() + std::size_t(w) * h, 128, std::size_t(w) * h / 2);
    } else {
      ++state.frames;
      state.credit =
          std::min(state.credit + media::returnCredit(state.lastFrameUs, nowUs, rate, t.fps), 2.0);
      state.lastFrameUs = nowUs;
      int age = 0;
      // A failed or short capture spends no credit, so the next good one can use it.
      if (!compositor.capture(t.captureId, t.view, w, h, CaptureFormat::Nv12, state.bytes, &age) ||
          state.bytes.size() < std::size_t(w) * h * 3 / 2) {
        ++state.misses;
        continue;
      }
      // Fewer pictures than frames drawn when the call asks a lower rate.
      if (state.credit < 0.999) continue;
      state.credit -= 1;
      state.frame.pixels.swap(state.bytes);
    }
    state.frame.width = w;
    state.frame.height = h;
    state.frame.timeUs = t.black ? nowUs : frameTime;
    state.frame.programFps = t.black ? 0 : drawn_.fps();
    // Runs with mutex_ held: a sink must not call setTargets, remove or gridUs, which lock it
    // again.
    sink(t, state.frame);
  }
}

double ReturnFeed::gridUs() const {
  std::lock_guard lock(mutex_);
  return clockUs_;
}

}  // namespace brv::call
