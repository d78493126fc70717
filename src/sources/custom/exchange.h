// The data plane of a Custom input: the processing size, the layout of the
// frame file, the sample clock and the reading of a sound port's tap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brv {
class AudioRing;
}

namespace brv::custom {

// Sound frames at 48 kHz that one sound region holds, and its bytes.
inline constexpr int kSampleRate = 48000;
inline constexpr std::size_t kSoundRegionBytes = std::size_t(kSampleRate) * 2 * 4;

struct ExchangeLayout {
  std::vector<std::pair<std::string, std::size_t>> video;  // port name, offset
  std::vector<std::pair<std::string, std::size_t>> audio;
  std::size_t out = 0;
  std::size_t aout = 0;
  std::size_t size = 0;
};

// Picture regions first, then sound regions, then "out" and "aout".
ExchangeLayout exchangeLayout(int width, int height, const std::vector<std::string>& videoPorts,
                              const std::vector<std::string>& audioPorts);

// The script's picture size from the output size text ("%dx%d") and the
// input's "size" (Full, Half, Third, Quarter; anything else Half).
std::pair<int, int> processingSize(const std::string& outputSize, const std::string& size);

// Sound frames due for each picture frame; catches up at most a quarter
// second, then jumps ahead.
class SampleClock {
 public:
  void restart() { start_ = 0; }
  // Frames the frame sent at `now` (seconds) carries.
  int next(double now);
  std::int64_t sent() const { return sent_; }

 private:
  double start_ = 0;
  std::int64_t sent_ = 0;
};

// One sound port's reading state.
struct SoundPort {
  bool started = false;
  std::uint64_t prebuffer = 1920;
};

// Fills `region` with n frames of the tap (stereo float), or silence while
// the tap prebuffers or runs short (then the reserve grows by 960 up to
// 12,000 and `underruns` counts it). `tap` may be null (silence).
void readSoundPort(AudioRing* tap, SoundPort& port, float* region, int n, int& underruns);

// Writes the script's sound into the input's ring; an empty ring first gets
// `pad` frames of silence (the pad grows by 960 up to 12,000 each time and
// `gaps` counts it).
void writeSoundOut(AudioRing& ring, const float* samples, int n, std::int64_t& pad, int& gaps);

}  // namespace brv::custom
