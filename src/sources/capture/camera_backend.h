// The machine's cameras behind a small interface: Qt Multimedia (GStreamer,
// V4L2) in the program, a scripted set of devices in tests. A session is
// one open camera delivering platform frames; deleting it closes the camera.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/capture/camera_choice.h"

class QObject;
class QVideoFrame;

namespace brv::capture {

struct CameraDevice {
  std::string id;
  std::string name;
  std::vector<CameraFormat> formats;  // in the device's order
};

class CameraSession {
 public:
  virtual ~CameraSession() = default;
};

struct CameraCallbacks {
  // On the delivering thread.
  std::function<void(const QVideoFrame&)> frame;
  // On the GUI thread.
  std::function<void(const QString&)> error;
};

class CameraBackend {
 public:
  virtual ~CameraBackend() = default;
  virtual std::vector<CameraDevice> devices() = 0;
  // The system's default camera; none when there is no camera.
  virtual std::optional<CameraDevice> defaultDevice() = 0;
  // Opens and activates the camera with the format of that index (-1: its
  // own default).
  virtual std::unique_ptr<CameraSession> open(const CameraDevice& device, int formatIndex,
                                              CameraCallbacks callbacks) = 0;
  // Forces the open camera's frame rate; false when the device refuses.
  virtual bool setFrameRate(const std::string& deviceId, double fps) = 0;
  // Runs `changed` whenever the camera list changes, while `context` lives.
  virtual void watch(QObject* context, std::function<void()> changed) = 0;
};

// The process-wide back end: Qt Multimedia until a test installs another.
CameraBackend& cameraBackend();
void setCameraBackend(std::shared_ptr<CameraBackend> backend);

// The frame duration a forced rate asks for: 1/n s when the rate lies within
// 0.01 of an integer n, else 1001/(n·1000) s; as numerator and denominator.
struct FrameDuration {
  unsigned numerator = 0;
  unsigned denominator = 0;
};
FrameDuration frameDurationFor(double fps);

}  // namespace brv::capture
