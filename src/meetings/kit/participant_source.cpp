/*
 * Publishes a participant's pictures and queues their sound, and tells the engine when the
 * picture's size or rate changes. Construction registers the source with the delivery table, which
 * then calls in with cards, frames and samples until the destructor removes it. Arrival times of
 * recent frames feed the rate measurement, and a card clears them.
 */
#include "meetings/kit/participant_source.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/mix/audio_types.h"
#include "engine/sources/video_frame.h"
#include "meetings/kit/delivery.h"

namespace brv::meet {

namespace {

// 1920 stereo frames of zeros, which is 40 ms at 48 kHz and the most that deliverAudio writes at
// once.
const std::vector<float>& silence() {
  static const std::vector<float> block(2 * 1920, 0.0f);
  return block;
}

}  // namespace

// 24.5 is equally far from 24 and 25 and gives 24, since a later rate must be strictly nearer. 40
// is not within 4 % of a listed rate and stays 40.
double snapRate(double m) {
  if (m <= 0) return 0;
  double kept = 0, keptDistance = 0;
  for (const double r : {15.0, 23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0}) {
    const double d = std::abs(m - r);
    if (d / r < 0.04 && (kept == 0 || d < keptDistance)) {
      kept = r;
      keptDistance = d;
    }
  }
  return kept > 0 ? kept : std::round(m);
}

double arrivalRate(const std::deque<std::int64_t>& arrivalsMs, std::int64_t nowMs) {
  // The second test also keeps the division below from a zero or negative span.
  if (arrivalsMs.size() < 20 || arrivalsMs.front() >= nowMs) return 0;
  // N arrivals span N - 1 intervals: 61 arrivals over 2000 ms give 60 * 1000 / 2000 = 30.
  return snapRate(double(arrivalsMs.size() - 1) * 1000.0 / double(nowMs - arrivalsMs.front()));
}

std::function<std::int64_t()>& ParticipantSource::clock() {
  static std::function<std::int64_t()> now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  return now;
}

ParticipantSource::ParticipantSource(const InputState& input, Delivery& delivery)
    : Source(input), delivery_(delivery) {
  // The ring must exist before attach, because the table can deliver sound from then on.
  if (!audioRing.load()) ensureAudioRing(2, 48000);
  delivery_.attach(key, this);
}

// Detaching in the destructor body takes the source out of the table while its members still
// exist.
ParticipantSource::~ParticipantSource() { delivery_.detach(key, this); }

void ParticipantSource::report(int width, int height, double fps) {
  if (!onInfo) return;
  SourceInfo info;
  info.width = width;
  info.height = height;
  info.fps = fps;
  info.hasAudio = true;
  onInfo(info);
}

void ParticipantSource::start() { report(1280, 720, 30); }

void ParticipantSource::showCard(const QImage& card) {
  publishImage(card);
  // Dropped so that the time a card was on screen does not count as a gap between frames.
  arrivals_.clear();
  if (card.width() == width_ && card.height() == height_) return;
  width_ = card.width();
  height_ = card.height();
  fps_ = 0;
  report(width_, height_, 30);
}

void ParticipantSource::deliverFrame(const std::shared_ptr<const VideoFrame>& frame) {
  if (!frame) return;
  const bool sizeChanged = frame->width != width_ || frame->height != height_;
  std::shared_ptr<const VideoFrame> f = frame;
  publish(std::move(f));
  const std::int64_t now = clock()();
  arrivals_.push_back(now);
  while (arrivals_.size() > 2 && arrivals_.front() < now - 2000) arrivals_.pop_front();
  const double rate = arrivalRate(arrivals_, now);
  // A new rate is reported only when over a second has passed since the last frame report, so a
  // wavering measurement does not flood the engine. A size change is reported at once.
  const bool rateChanged = rate > 0 && std::abs(rate - fps_) > 0.01 && now - lastInfoMs_ > 1000;
  if (!sizeChanged && !rateChanged) return;
  width_ = frame->width;
  height_ = frame->height;
  if (rate > 0) fps_ = rate;
  lastInfoMs_ = now;
  report(width_, height_, fps_ > 0 ? fps_ : 30);
}

void ParticipantSource::deliverAudio(const float* samples, std::size_t frames) {
  const std::shared_ptr<AudioRing> ring = audioRing.load();
  if (!ring) return;
  // A ring that ran low gets up to 40 ms of silence before new sound, so
  // the next packet's jitter does not run it dry again.
  if (ring->queued() < 480) {
    // With 400 frames queued this adds 1520, bringing the ring to 1920.
    const std::size_t want = std::min<std::size_t>(1920 - ring->queued(), ring->free());
    ring->write(silence().data(), want);
  }
  // Frames that do not fit are dropped rather than waited for.
  ring->write(samples, std::min(frames, ring->free()));
}

}  // namespace brv::meet
