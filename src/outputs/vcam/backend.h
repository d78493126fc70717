// The virtual camera devices: a back end finds the camera of a number and
// opens it, and an opened device takes the captured frames of one camera.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brv::vcam {

// One captured picture for a camera, in the capture format the device
// asked for (1 BGRA, 2 NV12, 3 UYVY), rows tightly packed.
struct Frame {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  int format = 3;
  std::int64_t timeUs = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  // Hands one frame to the device; never blocks, never throws: a frame of
  // another size, or one the device cannot take now, is dropped.
  virtual void send(const Frame& frame, int rateNum, int rateDen) = 0;
  virtual std::string name() const = 0;
};

struct OpenResult {
  std::unique_ptr<Device> device;  // empty on failure
  int width = 0;
  int height = 0;
  int format = 3;      // what to capture: 1 BGRA, 2 NV12, 3 UYVY
  std::string error;   // why no device came back
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string name() const = 0;
  // Opens camera index + 1 at about width x height.
  virtual OpenResult open(int index, int width, int height, const std::vector<std::string>& namesInUse,
                          double fps) = 0;
  // For cameras 1-4 the device name when present, else empty.
  virtual std::vector<std::string> deviceNames() = 0;
  // How the operator makes the cameras appear.
  virtual std::string installHint() const = 0;
  virtual bool canUseSurfaces() const { return false; }
};

// "Brivane Video " and the camera number 1-4.
std::string cameraName(int index);

// The V4L2 back end over the devices in /dev; when BRV_VCAM_FAKE_DIR is
// set, the same devices written to files in that folder instead.
std::unique_ptr<Backend> createBackend();

}  // namespace brv::vcam
