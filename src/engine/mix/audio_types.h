// Types the sources, the engine and the audio engine's mixer thread share by
// pointer. The audio layer implements the ring and the plug-ins; the engine
// only passes them on in the mix configuration.
#pragma once

#include <atomic>

namespace brv {

// One input's sound on its way from the source to the mixer thread. The audio
// layer derives the real ring.
class AudioRing {
 public:
  virtual ~AudioRing() = default;
};

// Meter levels of one strip or bus, linear amplitudes written by the mixer
// thread and read with atomic loads.
struct StripMeters {
  std::atomic<float> preL{0};
  std::atomic<float> preR{0};
  std::atomic<float> postL{0};
  std::atomic<float> postR{0};
};

// A plug-in instance of a processing chain. The mixer thread reads `enabled`
// while it processes; the GUI thread writes it.
class AudioPlugin {
 public:
  virtual ~AudioPlugin() = default;
  std::atomic<bool> enabled{true};
};

}  // namespace brv
