#include "engine/sources/source.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/mix/audio_types.h"
#include "state/input_state.h"

namespace brv {

QString SlideSet::documentToRead() const {
  if (documentFile && documentFile->isOpen())
    return QStringLiteral("/proc/self/fd/%1").arg(documentFile->handle());
  return document;
}

std::atomic<Source::FrameArrivedHook> Source::frameArrived{nullptr};

Source::Source(const InputState& input)
    : key(input.key), type(input.type), feed(std::make_shared<FrameFeed>()) {}

Source::~Source() = default;

std::int64_t Source::steadyMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void Source::publish(std::shared_ptr<const VideoFrame>&& frame) {
  const bool clock = clockSource.load();
  // The clock input always replaces the latest frame, so the frame it
  // announces is the one drawn.
  if (queueFrames.load(std::memory_order_relaxed) && !clock)
    feed->push(std::move(frame));
  else
    feed->setLatest(std::move(frame));
  measureArrival();
  if (clock)
    if (FrameArrivedHook hook = frameArrived.load()) hook(key);
}

void Source::measureArrival() {
  const std::int64_t now = steadyMicros();
  const std::int64_t previous = lastArrivalUs.exchange(now);
  const double dt = static_cast<double>(now - previous) / 1000.0;
  if (previous < 1 || dt > 1000.0) {
    // A first arrival or a gap of over a second starts afresh.
    arrivals.store(0);
    meanIntervalMs.store(0);
    jitterMs.store(0);
    return;
  }
  if (dt < 0.5) return;  // a burst delivered at once
  const std::int32_t n = arrivals.load();
  const double w = n <= 19 ? 1.0 / (n + 1) : 0.05;
  double mean = meanIntervalMs.load();
  double jitter = jitterMs.load();
  mean = n == 0 ? dt : mean + (dt - mean) * w;
  jitter = n == 0 ? 0 : jitter + (std::abs(dt - mean) - jitter) * w;
  jitterMs.store(jitter);
  meanIntervalMs.store(mean);
  arrivals.store(n + 1);
}

void Source::ensureAudioRing(int channels, std::size_t frames) {
  channels = std::clamp(channels, 1, 64);
  if (std::shared_ptr<AudioRing> ring = audioRing.load(); ring && ring->channels() == channels)
    return;
  // The old ring lives on until the mixer drops it.
  audioRing.store(std::make_shared<AudioRing>(channels, frames));
}

double Source::measuredFps() const {
  if (arrivals.load() < 10) return 0;
  if (steadyMicros() - lastArrivalUs.load() > 1000000) return 0;
  const double mean = meanIntervalMs.load();
  return mean > 0 ? 1000.0 / mean : 0;
}

}  // namespace brv
