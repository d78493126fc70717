// Scripted cameras, audio devices and permissions for the capture sources'
// tests.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sources/capture/audio_input_backend.h"
#include "sources/capture/camera_backend.h"
#include "sources/capture/capture_permission.h"

namespace brv::test {

class FakeCameraBackend : public capture::CameraBackend {
 public:
  struct Opened {
    std::string id;
    int formatIndex;
  };
  class Session : public capture::CameraSession {
   public:
    Session(FakeCameraBackend& owner, capture::CameraCallbacks cb) : owner_(owner) {
      owner_.callbacks = std::move(cb);
      ++owner_.openSessions;
    }
    ~Session() override {
      --owner_.openSessions;
      // Each new session replaces the callbacks and closing one empties them, so deliver()
      // afterwards does nothing.
      owner_.callbacks = {};
    }

   private:
    FakeCameraBackend& owner_;
  };

  std::vector<capture::CameraDevice> devices() override { return cameras; }
  std::optional<capture::CameraDevice> defaultDevice() override {
    if (cameras.empty()) return std::nullopt;
    return cameras.front();
  }
  std::unique_ptr<capture::CameraSession> open(const capture::CameraDevice& device,
                                               int formatIndex,
                                               capture::CameraCallbacks cb) override {
    opened.push_back({device.id, formatIndex});
    return std::make_unique<Session>(*this, std::move(cb));
  }
  bool setFrameRate(const std::string& id, double fps) override {
    forced.push_back({id, fps});
    return true;
  }
  void watch(QObject* context, std::function<void()> changed) override {
    watchers.push_back({QPointer<QObject>(context), std::move(changed)});
  }
  // Changes the camera list and tells the watchers, as a hot-plug does.
  void setCameras(std::vector<capture::CameraDevice> list) {
    cameras = std::move(list);
    for (auto& [context, fn] : watchers)
      if (context) fn();
  }
  void deliver(const QVideoFrame& frame) {
    if (callbacks.frame) callbacks.frame(frame);
  }

  std::vector<capture::CameraDevice> cameras;
  std::vector<Opened> opened;
  std::vector<std::pair<std::string, double>> forced;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> watchers;
  capture::CameraCallbacks callbacks;
  int openSessions = 0;
};

class FakeAudioBackend : public capture::AudioInputBackend {
 public:
  struct Capture : capture::AudioInputCapture {
    Capture(FakeAudioBackend& owner, bool opens) : owner_(owner) {
      ok = opens;
      if (!opens) error = "Cannot open the device";
      // Counts a capture that failed to open too, which balances the unconditional decrement in
      // the destructor.
      ++owner_.running;
    }
    ~Capture() override { --owner_.running; }
    FakeAudioBackend& owner_;
  };
  std::vector<capture::AudioInputDevice> devices() override { return list; }
  bool present(const std::string& name) override {
    // Both spellings of the default device count as present even with an empty list.
    if (name == "default" || name == "Default") return true;
    for (const auto& d : list)
      if (d.name == name) return true;
    return false;
  }
  std::unique_ptr<capture::AudioInputCapture> open(const std::string& name,
                                                   const std::string& channelChoice,
                                                   std::shared_ptr<AudioRing> ring) override {
    opens.push_back({name, channelChoice});
    rings.push_back(ring);
    // A failed open still returns an object, with ok false and error set. An unlisted name fails
    // this way, and failOpen makes even a listed one fail.
    return std::make_unique<Capture>(*this, present(name) && !failOpen);
  }
  std::vector<capture::AudioInputDevice> list;
  std::vector<std::pair<std::string, std::string>> opens;
  std::vector<std::shared_ptr<AudioRing>> rings;
  bool failOpen = false;
  int running = 0;
};

class FakePermissions : public capture::PermissionProvider {
 public:
  // One status serves every capture kind; request() ignores the kind and the context as well.
  capture::PermissionStatus check(capture::CaptureKind) override { return status; }
  void request(capture::CaptureKind, QObject* context,
               std::function<void(capture::PermissionStatus)> answer) override {
    ++requests;
    pending.push_back(std::move(answer));
  }
  // Answers the oldest request.
  void answer(capture::PermissionStatus s) {
    // Set before the callback runs, so a check() made inside it already sees the new answer. There
    // must be a pending request, since front() needs a non-empty vector.
    status = s;
    auto fn = std::move(pending.front());
    // Removed before the call, so the callback may itself call request() without disturbing this
    // entry.
    pending.erase(pending.begin());
    fn(s);
  }
  capture::PermissionStatus status = capture::PermissionStatus::Denied;
  std::vector<std::function<void(capture::PermissionStatus)>> pending;
  int requests = 0;
};

}  // namespace brv::test
