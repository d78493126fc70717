// The virtual cameras: which of the four runs, the picture each shows (the
// source of Output slot n) and one worker thread per running camera, fed
// from the render thread through a two-frame queue.
#pragma once

#include <QObject>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/view_kind.h"
#include "outputs/manager/capture_source.h"
#include "outputs/vcam/backend.h"
#include "outputs/vcam/frame_queue.h"

namespace brv::vcam {

// One running camera.
struct Worker {
  std::unique_ptr<Device> device;
  std::string deviceName;
  std::string captureId;  // "vcam:" and the index 0-3
  std::thread thread;
  FrameQueue queue;
  Frame pending;  // filled on the render thread, then pushed
  int width = 0;
  int height = 0;
  int format = 3;
  std::atomic<bool> stop{false};
  std::atomic<int> rateNum{30000};
  std::atomic<int> rateDen{1001};
};

// What the render thread's frame hook reads; every access under `mutex`.
struct Shared {
  std::mutex mutex;
  std::array<Worker*, 4> workers{};
  std::array<ViewKind, 4> views{};
  std::shared_ptr<out::CaptureSource> captures;
};

// What the controller uses of the rest of the program; the module fills it
// from the engine, tests with stand-ins.
struct Services {
  std::unique_ptr<Backend> backend;
  std::shared_ptr<out::CaptureSource> captures;
  // The picture and the size of Output slot index + 1.
  std::function<ViewKind(int index)> viewFor;
  std::function<std::pair<int, int>(int index)> sizeFor;
  std::function<double()> fps;
  // Raises (+1) or lowers (-1) the engine's multiview count.
  std::function<void(int)> multiview;
};

// The frame rate a camera announces: 29.97 when `fps` is 0 or less.
void cameraRate(double fps, int* num, int* den);

class Controller : public QObject {
 public:
  explicit Controller(Services services, QObject* parent = nullptr);
  ~Controller() override;

  // The controller once built, else null.
  static Controller* instance();

  // Starts camera index (0-3); true when it runs afterwards.
  bool start(int index, std::string* error);
  // Stops camera index; `record` clears its running flag, `quitting`
  // leaves the compositor alone.
  void stop(int index, bool record, bool quitting);
  // Writes the running flag of camera index into the output status.
  static void setState(int index, bool running);
  // Starts and stops the cameras whose "virtualCam" setting changed.
  void syncWithSettings();
  // Points every running camera at its slot's current picture.
  void refreshViews();
  // The frame hook; render thread.
  static void frame(Shared& shared, long long frame, double fps);

  bool running(int index) const;
  std::string error(int index) const;
  Backend* backend() const { return services_.backend.get(); }
  const std::shared_ptr<Shared>& shared() const { return shared_; }
  Worker* worker(int index) const;

 private:
  void countMultiview(int index, const ViewKind& view);

  Services services_;
  std::array<std::unique_ptr<Worker>, 4> workers_;
  std::array<bool, 4> multiviewFlags_{};
  std::array<std::string, 4> errors_;
  std::array<bool, 4> wanted_{};
  std::shared_ptr<Shared> shared_;
};

}  // namespace brv::vcam
