// The capture devices the audio input and camera sources record from,
// behind a small interface: the audio layer's capture devices in the
// program, a scripted set in tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace brv {
class AudioRing;
}

namespace brv::capture {

struct AudioInputDevice {
  std::string name;
  int channels = 2;
  bool isDefault = false;
};

// One running capture into a ring; deleting it stops the recording.
class AudioInputCapture {
 public:
  virtual ~AudioInputCapture() = default;
  bool ok = false;
  std::string error;  // why it did not open
};

class AudioInputBackend {
 public:
  virtual ~AudioInputBackend() = default;
  virtual std::vector<AudioInputDevice> devices() = 0;
  // Whether a device of that name can be opened now ("default" always).
  virtual bool present(const std::string& name) = 0;
  // Records the device's channels chosen by `channelSpec` ("1 + 2",
  // "All", ...) into the ring.
  virtual std::unique_ptr<AudioInputCapture> open(const std::string& name,
                                                  const std::string& channelSpec,
                                                  std::shared_ptr<AudioRing> ring) = 0;
};

// The process-wide back end: the audio layer's capture devices until a
// test installs another.
AudioInputBackend& audioInputBackend();
void setAudioInputBackend(std::shared_ptr<AudioInputBackend> backend);

}  // namespace brv::capture
