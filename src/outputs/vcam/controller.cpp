/*
 * Runs up to four cameras, each a Worker with a device, a queue and a thread. start opens a device
 * through the backend, launches the thread and then lists the worker in Shared; from then on
 * frame, on the render thread, requests a capture for each listed worker and queues the result,
 * and runWorker sends it to the device. stop takes the worker off the list, ends the thread and
 * destroys it. workers_ has no lock of its own, so start, stop and refreshViews must not overlap
 * one another.
 */
#include "outputs/vcam/controller.h"

#include <QtGlobal>
#include <chrono>

#include "app/store.h"
#include "app/thread_role.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/test_output.h"

namespace brv::vcam {

namespace {

Controller* g_controller = nullptr;

// Thread body of one camera. The Frame lives across the loop so that its pixel storage goes back
// to the queue at the next pop instead of being freed.
void runWorker(Worker* w) {
  setThreadRole(ThreadRole::Interactive, 0);
  Frame frame;
  while (!w->stop.load()) {
    // pop also gives up after 100 ms without a frame, so the stop flag is looked at again even
    // when no pictures arrive.
    if (w->queue.pop(frame, std::chrono::milliseconds(100)))
      w->device->send(frame, w->rateNum.load(), w->rateDen.load());
  }
}

}  // namespace

void cameraRate(double fps, int* num, int* den) { fpsRational(fps > 0 ? fps : 29.97, num, den); }

Controller::Controller(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), shared_(std::make_shared<Shared>()) {
  shared_->captures = services_.captures;
  g_controller = this;
}

Controller::~Controller() {
  for (int i = 0; i < 4; ++i) stop(i, false, true);
  for (int i = 0; i < 4; ++i)
    if (multiviewFlags_[static_cast<size_t>(i)] && services_.multiview) services_.multiview(-1);
  if (g_controller == this) g_controller = nullptr;
}

Controller* Controller::instance() { return g_controller; }

Worker* Controller::worker(int index) const {
  return index >= 0 && index < 4 ? workers_[static_cast<size_t>(index)].get() : nullptr;
}

bool Controller::running(int index) const { return worker(index) != nullptr; }

std::string Controller::error(int index) const {
  return index >= 0 && index < 4 ? errors_[static_cast<size_t>(index)] : std::string();
}

// The flag remembers whether this camera is in the engine's count, so only a change is reported: a
// slot that switches to the multiview sends +1 once, however often refreshViews runs, and -1 when
// it leaves or the camera stops.
void Controller::countMultiview(int index, const ViewKind& view) {
  bool& counted = multiviewFlags_[static_cast<size_t>(index)];
  const bool multiview = view.kind == ViewKind::kMultiView;
  if (multiview == counted) return;
  counted = multiview;
  if (services_.multiview) services_.multiview(multiview ? +1 : -1);
}

bool Controller::start(int index, std::string* error) {
  if (index < 0 || index > 3) {
    if (error) *error = "Invalid virtual camera";
    return false;
  }
  const auto i = static_cast<size_t>(index);
  if (workers_[i]) return true;
  auto [w, h] = services_.sizeFor ? services_.sizeFor(index) : std::pair<int, int>(1920, 1080);
  // Even and at least 16: 1921 becomes 1920 and 7 becomes 16.
  w = std::max(16, w & ~1);
  h = std::max(16, h & ~1);
  std::vector<std::string> inUse;
  for (const auto& worker : workers_)
    if (worker) inUse.push_back(worker->deviceName);
  OpenResult opened;
  if (services_.backend)
    opened = services_.backend->open(index, w, h, inUse, services_.fps ? services_.fps() : 0);
  else
    opened.error = "Virtual cameras are not supported on this platform.";
  if (!opened.device) {
    errors_[i] = opened.error;
    if (error) *error = opened.error;
    qWarning("virtual camera %d: \"%s\"", index + 1, opened.error.c_str());
    return false;
  }
  auto worker = std::make_unique<Worker>();
  worker->deviceName = opened.device->name();
  worker->device = std::move(opened.device);
  worker->captureId = "vcam:" + std::to_string(index);
  // The backend may settle on another size than asked for. Captures must use the opened size, as
  // V4l2Device drops frames of any other.
  worker->width = std::max(2, opened.width & ~1);
  worker->height = std::max(2, opened.height & ~1);
  worker->format = opened.format;
  Worker* raw = worker.get();
  worker->thread = std::thread([raw] { runWorker(raw); });
  workers_[i] = std::move(worker);
  const ViewKind view = services_.viewFor ? services_.viewFor(index) : ViewKind{};
  countMultiview(index, view);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->workers[i] = raw;
    shared_->views[i] = view;
  }
  errors_[i].clear();
  setState(index, true);
  return true;
}

void Controller::stop(int index, bool record, bool quitting) {
  if (index < 0 || index > 3 || !workers_[static_cast<size_t>(index)]) return;
  const auto i = static_cast<size_t>(index);
  Worker* w = workers_[i].get();
  {
    // After this block frame can't pick the worker up any more, as it reads the table under the
    // same lock.
    std::lock_guard lock(shared_->mutex);
    shared_->workers[i] = nullptr;
  }
  // The flag comes before the queue's stop: the woken pop returns false and the loop then ends at
  // its test. The join must precede reset, since destroying a joinable std::thread ends the
  // program.
  w->stop = true;
  w->queue.stop();
  if (w->thread.joinable()) w->thread.join();
  if (!quitting && services_.captures) services_.captures->releaseCapture(w->captureId);
  if (multiviewFlags_[i]) {
    multiviewFlags_[i] = false;
    if (services_.multiview) services_.multiview(-1);
  }
  workers_[i].reset();
  if (record) setState(index, false);
}

void Controller::setState(int index, bool running) {
  Store::get().update(
      [&](ProductionState& p) {
        auto& flags = p.outputStatus.virtualCameras;
        if (flags.size() < 4) flags.resize(4, false);
        flags[static_cast<size_t>(index)] = running;
      },
      false);
}

void Controller::syncWithSettings() {
  const auto& slots = Store::get().settings.outputs.slots;
  for (int i = 0; i < 4; ++i) {
    bool& wanted = wanted_[static_cast<size_t>(i)];
    if (i < static_cast<int>(slots.size())) {
      const bool on = slots[static_cast<size_t>(i)].virtualCam;
      // Compared with the last setting seen, not with what runs: a camera started by a function
      // call keeps running while its setting stays off, and a failed start isn't tried again until
      // the setting is switched off and on.
      if (on == wanted) continue;
      wanted = on;
      on ? (void)start(i, nullptr) : stop(i, true, false);
    } else if (wanted) {
      wanted = false;
      stop(i, true, false);
    }
  }
}

void Controller::refreshViews() {
  for (int i = 0; i < 4; ++i) {
    if (!workers_[static_cast<size_t>(i)]) continue;
    const ViewKind view = services_.viewFor ? services_.viewFor(i) : ViewKind{};
    countMultiview(i, view);
    std::lock_guard lock(shared_->mutex);
    shared_->views[static_cast<size_t>(i)] = view;
  }
}

void Controller::frame(Shared& shared, long long frame, double fps) {
  std::lock_guard lock(shared.mutex);
  // Length of one frame in microseconds, 20000 at 50 fps; the floor of 1 avoids a division by
  // zero.
  const auto periodUs = static_cast<std::int64_t>(1'000'000.0 / std::max(fps, 1.0));
  const std::int64_t nowUs = enc::nowUs();
  int num = 0, den = 0;
  cameraRate(fps, &num, &den);
  for (size_t i = 0; i < 4; ++i) {
    Worker* w = shared.workers[i];
    if (!w || !shared.captures) continue;
    w->rateNum = num;
    w->rateDen = den;
    shared.captures->captureAll(
        w->captureId, shared.views[i], w->width, w->height, w->format,
        [w, nowUs, periodUs](std::vector<std::uint8_t>&& bytes, int age) {
          // The storage the queue handed back goes to the capture for
          // its next pictures.
          w->pending.pixels.swap(bytes);
          w->pending.width = w->width;
          w->pending.height = w->height;
          w->pending.format = w->format;
          // A picture with age 2 at 50 fps is stamped 40000 us before now.
          w->pending.timeUs = nowUs - age * periodUs;
          w->queue.push(w->pending);
        },
        frame);
  }
}

}  // namespace brv::vcam
