// The "AudioInput" input: one capture device (a microphone or line input,
// another application's sound, a virtual input) recorded into the input's
// audio ring, with a small dark card as its picture. The device is watched
// every 2 s and reopened when it comes back.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "engine/sources/source.h"
#include "sources/capture/capture_permission.h"
#include "state/input_state.h"

class QTimer;

namespace brv {

namespace capture {
class AudioInputCapture;
}

class AudioInputSource : public QObject, public Source {
 public:
  explicit AudioInputSource(const InputState& input);
  ~AudioInputSource() override;

  bool playing() const override { return true; }
  bool live() const override { return true; }
  void start() override;

  void open();
  void watchDevice();
  void waitForPermission() { gate_.waitForPermission(); }

  // The device name: the label, else the id, else "default".
  std::string deviceName() const;
  // The channel choice: the saved one, else the pair from the offset.
  std::string channelSpec() const;
  bool offline() const { return offline_; }
  bool capturing() const { return capture_ != nullptr; }
  QTimer* watchTimer() const { return watchTimer_; }
  capture::PermissionGate& gate() { return gate_; }

 private:
  void report(const std::optional<std::string>& error, std::optional<int> channels);

  capture::PermissionGate gate_;
  QTimer* watchTimer_ = nullptr;
  bool offline_ = false;
  const InputState settings_;
  std::unique_ptr<capture::AudioInputCapture> capture_;
};

}  // namespace brv
