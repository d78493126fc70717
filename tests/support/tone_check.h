// What a stretch of received sound holds at one frequency, to tell a clean
// tone from noise or from a tone at another rate: the tone's amplitude (a
// Goertzel filter at the frequency) and the share of the stretch's power it
// carries, for one channel of interleaved samples. A stretch is read in
// windows and the median window judged, so that a gap a receiver's queue
// left (a block of silence, a jump in phase) does not decide.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace brv::test {

struct ToneReading {
  double amplitude = 0;  // the sine's peak at the frequency, full scale 1
  double share = 0;      // its power over the whole stretch's, 0 to 1
};

inline ToneReading readTone(const float* samples, std::size_t frames, int channels, int channel,
                            double rate, double hz) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0, power = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double x =
        samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
    power += x * x;
  }
  ToneReading reading;
  if (frames == 0) return reading;
  const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
  reading.amplitude = 2 * std::sqrt(re * re + im * im) / static_cast<double>(frames);
  const double mean = power / static_cast<double>(frames);
  reading.share = mean > 0 ? reading.amplitude * reading.amplitude / 2 / mean : 0;
  return reading;
}

// The median of the readings over whole windows of `window` frames (choose
// one that holds a whole number of the tone's cycles, so none leaks).
inline ToneReading medianTone(const std::vector<float>& interleaved, int channels, int channel,
                              double rate, double hz, std::size_t window) {
  std::vector<ToneReading> readings;
  const std::size_t step = window * static_cast<std::size_t>(channels);
  for (std::size_t at = 0; at + step <= interleaved.size(); at += step)
    readings.push_back(readTone(interleaved.data() + at, window, channels, channel, rate, hz));
  if (readings.empty()) return {};
  auto middle = [&](auto member) {
    std::vector<double> values;
    for (const ToneReading& r : readings) values.push_back(r.*member);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  return {middle(&ToneReading::amplitude), middle(&ToneReading::share)};
}

// Decibels of an amplitude against full scale.
inline double dbfs(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-9)); }

// The last two seconds of a stereo stream at 48 kHz, kept from whichever
// thread delivers it.
class SoundTail {
 public:
  static constexpr std::size_t kKept = 2 * 48000;  // frames

  void push(const float* samples, std::size_t frames) {
    std::lock_guard lock(mutex_);
    sound_.insert(sound_.end(), samples, samples + 2 * frames);
    if (sound_.size() > 2 * kKept) sound_.erase(sound_.begin(), sound_.end() - 2 * kKept);
    frames_ += frames;
  }
  // Frames pushed in all.
  std::size_t frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // The last `frames` frames (fewer when fewer came).
  std::vector<float> last(std::size_t frames) const {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(sound_.size(), 2 * frames);
    return {sound_.end() - static_cast<std::ptrdiff_t>(n), sound_.end()};
  }

 private:
  mutable std::mutex mutex_;
  std::vector<float> sound_;
  std::size_t frames_ = 0;
};

// Expects `sound` (stereo at 48 kHz) to be a tone at `hz` with the peak
// `peak` on both channels: its level within 2 dB on each and within 0.5 dB
// of the other's, and nearly all of each channel's power at `hz` (noise, or
// the tone played at another rate, spreads it), judged in windows of a
// whole number of its cycles near 50 ms long.
inline void expectTone(const std::vector<float>& sound, double hz, double peak,
                       const std::string& what) {
  const double rate = 48000;
  const double cycles = std::max(1.0, std::round(hz * 0.05));
  const auto window = static_cast<std::size_t>(std::lround(cycles * rate / hz));
  ASSERT_GE(sound.size(), 2 * 10 * window) << what << ": too little sound";
  double levels[2] = {};
  for (int channel : {0, 1}) {
    const ToneReading tone = medianTone(sound, 2, channel, rate, hz, window);
    levels[channel] = dbfs(tone.amplitude);
    std::printf("%s, channel %d: %.0f Hz at %.2f dBFS, %.1f %% of the power\n", what.c_str(),
                channel, hz, levels[channel], tone.share * 100);
    EXPECT_NEAR(levels[channel], dbfs(peak), 2.0) << what << ", channel " << channel;
    EXPECT_GT(tone.share, 0.9) << what << ", channel " << channel << ": the tone is "
                               << tone.share * 100 << " % of the power";
  }
  EXPECT_NEAR(levels[0], levels[1], 0.5) << what << ": left and right differ";
}

}  // namespace brv::test
