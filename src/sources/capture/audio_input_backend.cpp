/*
 * Adapts the audio layer's capture devices to the AudioInputBackend interface and keeps the back
 * end that the whole process shares. Opening a device yields a wrapper that owns the running
 * capture, so deleting the wrapper ends the recording.
 */
#include "sources/capture/audio_input_backend.h"

#include "audio/capture/audio_capture.h"

namespace brv::capture {

namespace {

class DeviceCapture : public AudioInputCapture {
 public:
  DeviceCapture(const std::string& name, const std::string& channelChoice, std::shared_ptr<AudioRing> ring)
      : capture_(name, channelChoice, std::move(ring)) {
    // Copied once, right after the capture was built; a later change inside the capture does not
    // show here.
    ok = capture_.ok;
    error = capture_.error;
  }

 private:
  AudioCapture capture_;
};

// The sound system's capture devices, as the audio layer opens them.
class SoundSystemBackend : public AudioInputBackend {
 public:
  std::vector<AudioInputDevice> devices() override {
    std::vector<AudioInputDevice> out;
    for (const auto& d : listCaptureDevices()) out.push_back({d.name, d.channels, d.isDefault});
    return out;
  }
  bool present(const std::string& name) override { return captureDevicePresent(name); }
  std::unique_ptr<AudioInputCapture> open(const std::string& name, const std::string& channelChoice,
                                          std::shared_ptr<AudioRing> ring) override {
    return std::make_unique<DeviceCapture>(name, channelChoice, std::move(ring));
  }
};

std::shared_ptr<AudioInputBackend>& current() {
  static std::shared_ptr<AudioInputBackend> backend = std::make_shared<SoundSystemBackend>();
  return backend;
}

}  // namespace

AudioInputBackend& audioInputBackend() { return *current(); }

void setAudioInputBackend(std::shared_ptr<AudioInputBackend> backend) {
  // Null brings back a new sound system back end, so the shared pointer is never empty and
  // audioInputBackend() can dereference it unchecked.
  current() = backend ? std::move(backend) : std::make_shared<SoundSystemBackend>();
}

}  // namespace brv::capture
