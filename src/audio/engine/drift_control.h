// Reading one input's ring for a block. Inputs that are not live are only
// kept from running more than half a second ahead. Live inputs buffer up to
// a target learnt from their own jitter over the last 30 seconds and follow
// their writer's clock by reading one frame more or fewer per block.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace brv {
class AudioRing;
}

namespace brv::audio {

struct DriftControl {
  struct Window {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t maxDrop = 0;
    bool valid = false;
  };

  int blockFrames = 480;
  std::int64_t level = 0;
  std::int64_t blocks = 0;
  std::int64_t starve = 0;
  std::int64_t lastQueued = 0;
  bool warming = true;
  std::array<Window, 30> windows{};
  int slot = 0;
  int slotBlocks = 0;
  std::vector<float> resample;
  const AudioRing* ring = nullptr;
};

// Delivers up to 480 frames of `channels` interleaved samples into `out` and
// returns how many; the caller silences the rest. Mixer thread only.
int readStripInput(AudioRing* ring, int channels, bool live, DriftControl& dc, float* out);

}  // namespace brv::audio
