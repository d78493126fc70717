/*
 * Does the arithmetic and sound transfer for a Custom input's exchange with its script. The
 * processing size determines the layout's offsets, the sample clock says how many sound frames go
 * with a picture, and two functions move stereo float sound between audio rings and plain buffers.
 * Both keep a reserve that grows after a shortage, trading delay for fewer gaps.
 */
#include "sources/custom/exchange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/mix/audio_types.h"

namespace brv::custom {

ExchangeLayout exchangeLayout(int width, int height, const std::vector<std::string>& videoPorts,
                              const std::vector<std::string>& audioPorts) {
  // With one video and one audio port at 1280x720, the picture takes 3,686,400 bytes and sound
  // 384,000: audio starts at 3,686,400, out at 4,070,400, aout at 7,756,800, and size is
  // 8,140,800.
  const std::size_t picture = std::size_t(width) * std::size_t(height) * 4;
  ExchangeLayout layout;
  std::size_t at = 0;
  for (const std::string& name : videoPorts) layout.video.emplace_back(name, at), at += picture;
  for (const std::string& name : audioPorts)
    layout.audio.emplace_back(name, at), at += kSoundRegionBytes;
  layout.out = at;
  layout.aout = at + picture;
  layout.size = layout.aout + kSoundRegionBytes;
  return layout;
}

std::pair<int, int> processingSize(const std::string& outputSize, const std::string& size) {
  int w = 0, h = 0;
  char x = 0;
  if (std::sscanf(outputSize.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w <= 15 || h <= 15)
    w = 1920, h = 1080;
  const int divisor = size == "Full" ? 1 : size == "Third" ? 3 : size == "Quarter" ? 4 : 2;
  // Rounds down to an even number, at least 16: 1366 at Half gives 683, then 682.
  const auto fit = [divisor](int v) {
    v = v / divisor / 2 * 2;
    return v < 18 ? 16 : v;
  };
  return {fit(w), fit(h)};
}

int SampleClock::next(double now) {
  if (start_ <= 0) start_ = now, sent_ = 0;
  const std::int64_t due = static_cast<std::int64_t>(std::floor((now - start_) * kSampleRate)) - sent_;
  int count = 0;
  // With 15,000 frames due, 12,600 are skipped and 2,400 sent, so sent_ is level with the clock
  // again.
  if (due >= 12001) {
    sent_ += due - 2400;
    count = 2400;
  } else {
    count = due > 0 ? static_cast<int>(due) : 0;
  }
  sent_ += count;
  return count;
}

void readSoundPort(AudioRing* tap, SoundPort& port, float* region, int n, int& underruns) {
  std::memset(region, 0, std::size_t(n) * 8);
  if (n <= 0 || !tap) return;
  std::size_t available = tap->queued();
  const std::size_t want = std::size_t(n);
  // Limits the delay: with 800 wanted and a reserve of 1,920, more than 12,320 queued is cut to
  // the newest 2,720.
  if (available > want + 9600 + port.prebuffer) {
    tap->drop(available - (port.prebuffer + want));
    available = tap->queued();
  }
  if (!port.started) {
    if (available < port.prebuffer + want) return;
    port.started = true;
  }
  if (available < want) {
    // Back to prebuffering; the frames already queued stay for later.
    port.started = false;
    port.prebuffer = std::min<std::uint64_t>(port.prebuffer + 960, 12000);
    ++underruns;
    return;
  }
  tap->read(region, want);
}

void writeSoundOut(AudioRing& ring, const float* samples, int n, std::int64_t& pad, int& gaps) {
  if (n <= 0) return;
  if (ring.queued() == 0) {
    ++gaps;
    pad = std::min<std::int64_t>(pad + 960, 12000);
    const std::vector<float> silence(std::size_t(pad) * 2, 0.0f);
    ring.write(silence.data(), std::size_t(pad));
  }
  ring.write(samples, std::size_t(n));
}

}  // namespace brv::custom
