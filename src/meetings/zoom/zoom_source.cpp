/*
 * Turns what the delivery table hands over into published pictures, queued sound and size or rate
 * reports. A source attaches itself under its input key when built and detaches when destroyed.
 * Pictures also feed a list of arrival times, from which the frame rate is measured; sound goes
 * straight to the ring.
 */
#include "meetings/zoom/zoom_source.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/mix/audio_types.h"
#include "engine/sources/video_frame.h"
#include "meetings/zoom/delivery.h"
#include "state/input_state.h"

namespace brv::zoom {

namespace {

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const std::vector<float>& silence() {
  static const std::vector<float> block(1920 * 2, 0.0f);
  return block;
}

}  // namespace

ZoomSource::ZoomSource(const InputState& input) : Source(input) {
  // The ring is made before attaching, because sound can arrive as soon as the table knows this
  // source.
  ensureAudioRing(2, 48000);
  delivery::attach(key, this);
}

ZoomSource::~ZoomSource() { delivery::detach(key, this); }

// Announces a provisional 720p at 30. It is not stored in width_ and height_, so the first frame
// is reported even when it has that size.
void ZoomSource::start() {
  SourceInfo info;
  info.width = 1280;
  info.height = 720;
  info.fps = 30;
  info.hasAudio = true;
  if (onInfo) onInfo(info);
}

void ZoomSource::report(int width, int height, double fps) {
  SourceInfo info;
  info.width = width;
  info.height = height;
  info.fps = fps;
  if (onInfo) onInfo(info);
}

void ZoomSource::showFirst(const QImage& picture) { publishImage(picture); }

void ZoomSource::showCard(const QImage& picture) {
  publishImage(picture);
  // Arrivals from before the card are dropped, so the pause is not measured as a slow frame rate.
  arrivals_.clear();
  if (picture.width() == width_ && picture.height() == height_) return;
  width_ = picture.width();
  height_ = picture.height();
  rate_ = 0;
  report(width_, height_, 30);
}

double ZoomSource::detectRate(std::deque<std::int64_t>& arrivals, std::int64_t now) {
  while (arrivals.size() > 2 && arrivals.front() < now - 2000) arrivals.pop_front();
  // The second test avoids dividing by zero when all arrivals share one millisecond.
  if (arrivals.size() < 20 || arrivals.front() >= now) return 0;
  // Gaps are counted, not arrivals: 61 arrivals over 2000 ms give 60 gaps, so 30.
  const double measured = double(arrivals.size() - 1) * 1000.0 / double(now - arrivals.front());
  static const double candidates[] = {15, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
  double best = 0, bestDistance = 1e9;
  for (double c : candidates) {
    const double distance = std::abs(measured - c);
    // Neighbours such as 29.97 and 30 can both be within 4%, so the nearest wins. A measured 40
    // matches none and is returned rounded.
    if (distance / c < 0.04 && distance < bestDistance) {
      best = c;
      bestDistance = distance;
    }
  }
  return best > 0 ? best : std::round(measured);
}

void ZoomSource::deliverFrame(std::shared_ptr<const VideoFrame> frame) {
  // The size is read first because publish takes the frame over.
  const int w = frame->width, h = frame->height;
  const bool changed = w != width_ || h != height_;
  publish(std::move(frame));
  const std::int64_t now = steadyMs();
  arrivals_.push_back(now);
  const double detected = detectRate(arrivals_, now);
  // The one-second limit holds back rate changes only; a new size is reported at once. The 0.01
  // margin still tells 23.976 from 24.
  const bool rateMoved =
      detected > 0 && std::abs(detected - rate_) > 0.01 && now - lastInfo_ > 1000;
  if (!changed && !rateMoved) return;
  width_ = w;
  height_ = h;
  if (detected > 0) rate_ = detected;
  lastInfo_ = now;
  report(w, h, rate_ > 0 ? rate_ : 30);
}

void ZoomSource::deliverAudio(const float* samples, std::size_t frames) {
  std::shared_ptr<AudioRing> ring = audioRing.load();
  if (!ring) return;
  // Below 480 queued frames (10 ms) silence tops the ring up to 1920 (40 ms) to absorb uneven
  // delivery: with 100 queued, 1820 are added. The silence block holds exactly 1920 stereo frames,
  // so the target must not grow without it.
  if (ring->queued() < 480) {
    const std::size_t fill = std::min<std::size_t>(1920 - ring->queued(), ring->free());
    ring->write(silence().data(), fill);
  }
  // Sound that does not fit is dropped rather than waited for.
  ring->write(samples, std::min(frames, ring->free()));
}

}  // namespace brv::zoom
