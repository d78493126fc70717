/*
 * Turns what the registry hands over into published pictures, size and rate reports, and sound in
 * a ring. The constructor attaches to the registry, which answers at once with a card, and the
 * destructor detaches. start announces a fixed 1280 × 720 at 30 with sound; later reports follow
 * the pictures that arrive. Nothing is reported while onInfo is unset.
 */
#include "meet/telemost/telemost_source.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/mix/audio_types.h"
#include "engine/sources/video_frame.h"
#include "meet/telemost/delivery.h"

namespace brv::telemost {
namespace {

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TelemostSource::TelemostSource(const InputState& input) : Source(input) {
  // The ring must exist before attach, since sound can arrive from another thread as soon as the
  // source is registered.
  if (!audioRing.load()) audioRing.store(std::make_shared<AudioRing>(2, 48000));
  delivery::attach(key, this);
}

TelemostSource::~TelemostSource() { delivery::detach(key, this); }

void TelemostSource::start() {
  if (!onInfo) return;
  SourceInfo info;
  info.width = 1280;
  info.height = 720;
  info.fps = 30;
  info.hasAudio = true;
  onInfo(info);
}

void TelemostSource::report(int width, int height, double fps) {
  if (!onInfo) return;
  SourceInfo info;
  info.width = width;
  info.height = height;
  info.fps = fps;
  onInfo(info);
}

void TelemostSource::showCard(const QImage& image) {
  publishImage(image);
  // A card ends the run of pictures; old arrival times would drag down the next measured rate.
  arrivals_.clear();
  if (image.width() != reportedWidth_ || image.height() != reportedHeight_) {
    reportedWidth_ = image.width();
    reportedHeight_ = image.height();
    reportedRate_ = 0;
    report(reportedWidth_, reportedHeight_, 30);
  }
}

double TelemostSource::rateOf(const std::deque<std::int64_t>& arrivals, std::int64_t nowMs) {
  if (arrivals.size() < 20 || arrivals.front() >= nowMs) return 0;
  // Counts intervals, not arrivals: 61 arrivals over 2000 ms give 60 intervals and 30 fps. The
  // nearest listed rate within 4% wins, so 29.5 becomes 29.97, while 40 fits none and stays 40.
  const double m = double(arrivals.size() - 1) * 1000.0 / double(nowMs - arrivals.front());
  if (m <= 0) return 0;
  static const double kRates[] = {15, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
  double best = 0, bestDistance = 0;
  for (double r : kRates) {
    const double d = std::fabs(m - r);
    if (d / r < 0.04 && (best == 0 || d < bestDistance)) best = r, bestDistance = d;
  }
  return best > 0 ? best : std::round(m);
}

void TelemostSource::deliverFrame(std::shared_ptr<const VideoFrame> frame) {
  if (!frame) return;
  const int w = frame->width, h = frame->height;
  const bool sizeChanged = w != reportedWidth_ || h != reportedHeight_;
  publish(std::move(frame));
  const std::int64_t now = steadyMs();
  arrivals_.push_back(now);
  while (arrivals_.size() > 2 && arrivals_.front() < now - 2000) arrivals_.pop_front();
  const double rate = rateOf(arrivals_, now);
  // A new size is reported at once; a changed rate waits until over a second after the last
  // report, so jitter can't cause a flood.
  if (!sizeChanged && !(rate > 0 && std::fabs(rate - reportedRate_) > 0.01 && now - lastReportMs_ > 1000)) return;
  reportedWidth_ = w;
  reportedHeight_ = h;
  if (rate > 0) reportedRate_ = rate;
  lastReportMs_ = now;
  report(w, h, rate > 0 ? rate : reportedRate_ > 0 ? reportedRate_ : 30);
}

void TelemostSource::deliverAudio(const float* samples, std::size_t count) {
  const std::shared_ptr<AudioRing> ring = audioRing.load();
  if (!ring || ring->channels() != 2) return;
  static const std::vector<float> silence(2 * 1920, 0.0f);
  const std::size_t fill = ring->queued();
  // A nearly empty ring is topped up to 1920 with silence ahead of the sound: 100 queued adds
  // 1820. This cushion absorbs uneven arrivals.
  if (fill < 480) {
    const std::size_t want = std::min<std::size_t>(1920 - fill, ring->free());
    ring->write(silence.data(), want);
  }
  // Sound that doesn't fit is cut off at the end, so the call doesn't wait for room.
  ring->write(samples, std::min(count, ring->free()));
}

}  // namespace brv::telemost
