// Capture sources by name: the machine's input devices ("Null Input" under
// the null back end), other applications' sound ("App Audio: ...") and the
// virtual inputs ("Brivane Audio In n"). An AudioCapture records one of
// them into an input's ring at 48 kHz, 32-bit float, interleaved.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio_engine.h"

namespace brv {

class AudioRing;

// The null back end's one capture device: steady-clock silence.
inline constexpr const char* kNullInputName = "Null Input";

// Input devices in the back end's order, then the virtual inputs while the
// sound server has them, then the application sound sources.
std::vector<AudioEngine::DeviceInfo> listCaptureDevices();

// Whether a capture source of that name can be opened now; device lists
// are looked at most once per 1.5 s.
bool captureDevicePresent(const std::string& name);

// The cache behind captureDevicePresent, with its enumeration and clock
// handed in.
class CapturePresence {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Enumerate = std::function<std::vector<std::string>()>;
  CapturePresence(Enumerate enumerate, Clock clock);
  bool present(const std::string& name);

 private:
  Enumerate enumerate_;
  Clock clock_;
  std::mutex mutex_;
  std::vector<std::string> names_;
  std::chrono::steady_clock::time_point refreshed_{};
  bool filled_ = false;
};

// Writes `frames` captured frames of `deviceChannels` interleaved samples
// into `ring`: with `all` the first channels in order into the ring's
// channel count; otherwise a stereo pair from `offset` (one channel
// doubled when `mono` or the device has no second one; silence when the
// device lacks the channel). `scratch` grows as needed.
void writeCaptured(const float* in, int frames, int deviceChannels, int offset, bool mono,
                   bool all, AudioRing& ring, std::vector<float>& scratch);

class AudioCapture {
 public:
  AudioCapture(const std::string& name, const std::string& channelChoice,
               std::shared_ptr<AudioRing> ring);
  ~AudioCapture();
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;

  std::string error;
  bool ok = false;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace brv
