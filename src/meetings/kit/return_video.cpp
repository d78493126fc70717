/*
 * Sends a view of the program to a meeting as NV12 pictures at a limited rate. The compositor's
 * frame hook drives it: each frame earns sending credit and asks for a capture, and a picture goes
 * to the sink once a whole credit is there. setTarget switches the view and sink under the same
 * mutex that onFrame holds, so a frame sees either the old target or the new one.
 */
#include "meetings/kit/return_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/plan/frame_planner.h"
#include "meetings/media/clock.h"
#include "meetings/media/send_credit.h"

namespace brv::meet {

namespace {

// Rounds down to an even number of at least 2, as NV12 stores one colour pair for each 2x2 block:
// 405 becomes 404.
int evenSide(long v) {
  v = std::max(2L, v);
  return int(v & ~1L);
}

}  // namespace

// Fits the output's shape into 1280x720. 1440x1080 gives 960x720 and 2560x1080 gives 1280x540; a
// shape within 0.01 of 16:9 takes the default size.
ReturnSize returnSize(int width, int height) {
  const double a = double(std::max(1, width)) / double(std::max(1, height));
  constexpr double wide = 16.0 / 9.0;
  if (a + 0.01 < wide) return {evenSide(std::lround(a * 720)), 720};
  if (a - 0.01 > wide) return {1280, evenSide(std::lround(1280 / a))};
  return {};
}

// Converts in place and expects even sides with rows packed without padding.
void bt709ToBt601(std::uint8_t* nv12, int width, int height) {
  // In 1/1024: Y += 0.19172 (Cr - 128) + 0.09932 (Cb - 128);
  // Cb = 0.98985 Cb' - 0.11067 Cr'; Cr = 0.98338 Cr' - 0.07246 Cb'.
  auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  std::uint8_t* y = nv12;
  std::uint8_t* uv = nv12 + std::size_t(width) * height;
  for (int row = 0; row < height / 2; ++row) {
    std::uint8_t* c = uv + std::size_t(row) * width;
    std::uint8_t* y0 = y + std::size_t(2 * row) * width;
    std::uint8_t* y1 = y0 + width;
    for (int col = 0; col < width / 2; ++col) {
      // Both values are read before either is written back, since each result depends on both.
      const int cb = c[2 * col] - 128, cr = c[2 * col + 1] - 128;
      // Adding 512 rounds to nearest before the shift. With Cr 228 and Cb 128, `cr` is 100 and the
      // four luma samples rise by 19.
      const int dy = (196 * cr + 102 * cb + 512) >> 10;
      y0[2 * col] = clamp(y0[2 * col] + dy);
      y0[2 * col + 1] = clamp(y0[2 * col + 1] + dy);
      y1[2 * col] = clamp(y1[2 * col] + dy);
      y1[2 * col + 1] = clamp(y1[2 * col + 1] + dy);
      c[2 * col] = clamp(128 + ((1014 * cb - 113 * cr + 512) >> 10));
      c[2 * col + 1] = clamp(128 + ((1007 * cr - 74 * cb + 512) >> 10));
    }
  }
}

ReturnVideo::ReturnVideo(std::string captureId, OutputSize outputSize)
    : captureId_(std::move(captureId)), outputSize_(std::move(outputSize)) {}

std::shared_ptr<ReturnVideo> ReturnVideo::install(Engine& engine, std::string captureId) {
  auto feed = std::make_shared<ReturnVideo>(std::move(captureId), [] {
    int w = 1920, h = 1080;
    // A partial match may already have changed `w`, so both sides are set again on failure.
    if (std::sscanf(Store::get().settings.display.outputSize.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
      w = 1920, h = 1080;
    return returnSize(w, h);
  });
  feed->holdMultiview = [&engine](int change) {
    change > 0 ? engine.planner().addMultiviewUser() : engine.planner().removeMultiviewUser();
  };
  // The hook shares ownership, so the feed lives at least as long as the hook. Without a
  // compositor the feed is still returned but gets no frames from here.
  if (Compositor* c = engine.compositor())
    c->addFrameHook([feed, c](long long, double fps) { feed->onFrame(*c, fps); });
  return feed;
}

void ReturnVideo::setTarget(const ViewKind& view, Sink sink) {
  int change = 0;
  {
    std::lock_guard lock(mutex_);
    const bool on = bool(sink);
    // Only a start from idle resets the pacing; changing the view of a running feed keeps its
    // credit. The starting credit of 1 lets the first captured picture go out.
    if (on && !active_) {
      budget_ = 1.0;
      lastFrameUs_ = -1;
      drawn_.clear();
    }
    active_ = on;
    view_ = view;
    // The size is read here only, so a changed output size takes effect at the next setTarget.
    size_ = outputSize_ ? outputSize_() : ReturnSize{};
    sink_ = std::move(sink);
    const bool wantHold = on && view.kind == ViewKind::kMultiView;
    // Acts on transitions only, so adding and removing the multiview user stay paired however
    // often the same view is set.
    if (wantHold != multiviewHeld_) {
      multiviewHeld_ = wantHold;
      change = wantHold ? 1 : -1;
    }
  }
  // Called after the mutex is released, so the planner is not entered with it held.
  if (change && holdMultiview) holdMultiview(change);
}

bool ReturnVideo::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void ReturnVideo::onFrame(Compositor& compositor, double fps) {
  onFrame(compositor, fps, media::nowUs());
}

void ReturnVideo::onFrame(Compositor& compositor, double fps, std::int64_t nowUs) {
  std::lock_guard lock(mutex_);
  if (!active_ || !sink_) return;
  // Credit is capped at 2, so a long pause cannot build up a burst of pictures.
  budget_ = std::min(budget_ + media::returnCredit(lastFrameUs_, nowUs, fps, 30.0), 2.0);
  lastFrameUs_ = nowUs;
  drawn_.drawn(nowUs);
  const ReturnSize size = size_;
  bool got = false;
  compositor.captureAll(captureId_, view_, size.width, size.height, CaptureFormat::Nv12,
                        [&](std::vector<std::uint8_t>& bytes, int) {
                          buffer_.swap(bytes);
                          got = true;
                        });
  // The capture is requested even when credit is short. The limit is 0.999 rather than 1 because
  // summed fractions may fall just under a whole.
  if (!got || budget_ < 0.999) return;
  budget_ -= 1;
  // Full luma plus half as much colour: 1280x720 needs 1382400 bytes. A shorter buffer is not
  // sent.
  const std::size_t need = std::size_t(size.width) * std::size_t(size.height) * 3 / 2;
  if (buffer_.size() < need) return;
  media::SendPicture p;
  p.data.assign(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(need));
  if (bt601) bt709ToBt601(p.data.data(), size.width, size.height);
  p.width = size.width;
  p.height = size.height;
  p.timeUs = media::nowUs();
  p.programFps = drawn_.fps();
  // Runs with the mutex held, so the sink must not call setTarget or active on this feed.
  sink_(p);
}

}  // namespace brv::meet
