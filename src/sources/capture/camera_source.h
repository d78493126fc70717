// The "Camera" input: one of the machine's cameras, chosen by the input's
// saved id or label and captured in the format that best fits its wishes;
// every frame is wrapped without copying. An unplugged camera leaves a
// black picture with an error until the watch finds it again.
#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/sources/source.h"
#include "sources/capture/camera_choice.h"
#include "sources/capture/capture_permission.h"
#include "state/input_state.h"

class QTimer;

namespace brv {

namespace capture {
class AudioInputCapture;
class CameraSession;
struct CameraDevice;
}  // namespace capture

// The cameras with their formats, as the add-input dialog lists them.
std::vector<CaptureDeviceInfo> listCameras();

class CameraSource : public QObject, public Source {
 public:
  explicit CameraSource(const InputState& input);
  ~CameraSource() override;

  bool playing() const override { return true; }
  bool live() const override { return true; }
  void start() override;

  void open();
  void close();
  void watchDevice();
  void goOffline(const std::string& message);
  // The index into the platform cameras followed by the extra devices; -1
  // for none.
  int findDevice(const std::vector<capture::CameraDevice>& platform,
                 const std::vector<CaptureDeviceInfo>& extra) const;
  void openExtra(const CaptureDeviceInfo& info);

  const std::string& currentDeviceId() const { return currentDeviceId_; }
  bool offline() const { return offline_; }
  bool isOpen() const { return session_ != nullptr; }
  bool hasAudioCapture() const { return audio_ != nullptr; }
  QTimer* watchTimer() const { return watchTimer_; }
  capture::PermissionGate& gate() { return gate_; }

  // Input key to device id of every open camera (GUI thread).
  static std::map<std::string, std::string>& camerasInUse();

 private:
  void reportError(const std::string& text);
  std::set<std::string> claimedIds() const;

  capture::PermissionGate gate_;
  QTimer* watchTimer_ = nullptr;
  std::string currentDeviceId_;
  bool offline_ = false;
  const InputState settings_;
  std::unique_ptr<capture::CameraSession> session_;
  std::unique_ptr<capture::AudioInputCapture> audio_;
};

}  // namespace brv
