// One open playback device: plays a stereo stream queued by `write` (or read
// from a ring handed in) at 48 kHz, 32-bit float, in 240-frame periods. It
// opens in the constructor and closes in the destructor; a failure leaves
// `ok` false and the reason in `error`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio_engine.h"

namespace brv {

class AudioRing;

// Which sound system devices come from. Auto picks the real one unless
// BRV_AUDIO_BACKEND=null asks for the null output or no sound system
// answers. NullManual is the null output without its clock thread, played
// only through `pump` (tests).
enum class AudioBackend { Auto, Real, Null, NullManual };
void setAudioBackend(AudioBackend backend);
AudioBackend audioBackend();  // resolved: Real, Null or NullManual

// The name of the null output's one device.
inline constexpr const char* kNullOutputName = "Null Output";

std::vector<AudioEngine::DeviceInfo> listPlaybackDevices();

class AudioDeviceOut {
 public:
  static constexpr int kPeriod = 240;

  AudioDeviceOut(const std::string& device, const std::string& channelChoice, AudioRing* ring);
  ~AudioDeviceOut();
  AudioDeviceOut(const AudioDeviceOut&) = delete;
  AudioDeviceOut& operator=(const AudioDeviceOut&) = delete;

  // Queues interleaved stereo frames; those that do not fit are dropped.
  // Ignored unless `ok`.
  void write(const float* frames, int count);

  // Null output: plays `frames` frames into `out` (deviceChannels()
  // interleaved) as the device's clock would. Not for a real device.
  void pump(float* out, int frames);
  int deviceChannels() const;

  std::atomic<std::int64_t> underruns{0};
  std::string error;
  bool ok = false;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace brv
