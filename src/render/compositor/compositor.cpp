/*
 * Runs the compositor's life cycle, the hand-over of plans and tasks to its render thread, and the
 * freeing of what it keeps. A plan from post waits in one pending place under planMutex_, or is
 * drawn at once when no thread takes it; runSync queues work under the same lock and waits for it.
 * Changes of size and removals of inputs go through runSync, so the targets are touched on the
 * render thread while one runs. init comes before startThread, and the thread is stopped before
 * the targets are disposed.
 */
#include "render/compositor/compositor.h"

#include <QtGui/private/qrhi_p.h>
#include <QDebug>
#include <QThread>
#include <future>
#include <utility>

#include "app/thread_role.h"
#include "render/compositor/capture_converter.h"
#include "render/compositor/capture_slot.h"
#include "render/compositor/clear_colours.h"
#include "render/compositor/screen.h"

namespace brv::render {

namespace {

// QRhi over OpenGL keeps its context on the thread that made it.
bool deviceCanMove(Gpu* device) {
  // A null device, or one without a QRhi, counts as movable; startThread then still makes its
  // thread and skips the device steps it cannot do.
  QRhi* rhi = device ? device->rhi() : nullptr;
  return !rhi || rhi->backend() != QRhi::OpenGLES2;
}

}  // namespace

Compositor::Compositor(std::unique_ptr<PacingClock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<SteadyPacingClock>()),
      captureConverter_(std::make_unique<CaptureConverter>()) {
  // The two switches read differently: polling is on unless the variable is exactly "0", while the
  // trace is on whenever its variable exists, even when empty or "0".
  glPoll_ = qgetenv("BRV_GL_POLL") != "0";
  trace_ = qEnvironmentVariableIsSet("BRV_RENDER_TRACE");
}

// The thread ends first: it draws into these targets, and on its way out it moves the device back
// to the thread that started it.
Compositor::~Compositor() {
  stopThread();
  disposeAllTargets();
}

bool Compositor::init(std::string* error) {
  Gpu* device = gpu();
  if (!device) {
    if (error) *error = "No GPU device";
    return false;
  }
  publishedWidth_ = width_;
  publishedHeight_ = height_;
  cpuPictures_ = device->software();
  // A refusal belongs to the device that gave it, so each init lets the CPU's pixels be tried
  // again.
  cpuFillRefused_ = false;
  allocate();
  device->submit(true);
  return true;
}

void Compositor::allocate() {
  for (RenderTarget* t : {&program_, &preview_, &multiview_[0], &multiview_[1]}) {
    t->dispose();
    t->create(width_, height_, TexFormat::RGBA8);
  }
  // Stands for a picture with nothing in it, so it is cleared to transparent and keeps its 4 x 4
  // size whatever the output size is.
  empty_.dispose();
  empty_.create(4, 4, TexFormat::RGBA8);
  empty_.bind(true, kTransparent);
  for (RenderTarget* t : {&programCopy_, &previewCopy_}) {
    t->dispose();
    t->create(width_, height_, TexFormat::RGBA8);
  }
}

void Compositor::disposeSizeBound() {
  for (auto* map : {&inputTargets_, &fullFrameTargets_, &sourceOnlyTargets_, &mixPrograms_,
                    &mixPreviews_, &levelsViews_, &cellTargets_}) {
    for (auto& [key, t] : *map) t.dispose();
    map->clear();
  }
  for (auto& [mask, t] : layerViews_) t.dispose();
  layerViews_.clear();
  for (RenderTarget& t : scratch_) t.dispose();
  scratch_.clear();
  // The index counts into scratch_, which is now empty.
  scratchIndex_ = 0;
  for (auto& [divisor, targets] : blurTargets_)
    for (RenderTarget& t : targets) t.dispose();
  blurTargets_.clear();
  for (auto& [size, t] : blurScratch_) t.dispose();
  blurScratch_.clear();
  for (auto& [key, ring] : delayRings_)
    for (RenderTarget& t : ring.targets) t.dispose();
  delayRings_.clear();
  delayed_.clear();
  // The overlays are painted again at the new size.
  for (MultiviewOverlay& overlay : overlays_) {
    overlay.key.clear();
    overlay.target.dispose();
  }
  for (auto& [key, ring] : videoDelays_) {
    if (delayScaler_) delayScaler_->forget(ring.id);
    for (RenderTarget& t : ring.targets) t.dispose();
    ring.showTarget.dispose();
  }
  videoDelays_.clear();
  // These pixels have the old size, and the pointer names a texture about to be disposed; a new
  // texture at the same address could otherwise be taken for the one they belong to.
  programFill_.reset();
  programFillTex_ = nullptr;
}

void Compositor::disposeAllTargets() {
  disposeSizeBound();
  disposeEffectTextures();
  disposeCaptures();
  {
    std::lock_guard lock(copiesMutex_);
    for (auto& [key, copy] : copies_)
      for (RenderTarget& t : copy->ring) t.dispose();
    copies_.clear();
  }
  conversions_.clear();
  {
    std::lock_guard lock(copiesMutex_);
    for (auto& [due, t] : retired_) t.dispose();
    retired_.clear();
  }
  for (RenderTarget* t : {&previewCopy_, &programCopy_, &empty_, &multiview_[1], &multiview_[0],
                          &preview_, &program_})
    t->dispose();
}

// With the frame counter at 100 the texture is due at frame 110. The exchange leaves the caller an
// empty target that can be created again at once, while the list owns the old texture.
void Compositor::retire(RenderTarget& target) {
  if (!target.tex) return;
  std::lock_guard lock(copiesMutex_);
  retired_.emplace_back(frameCounter.load() + 10, std::exchange(target, RenderTarget{}));
}

void Compositor::startThread() {
  std::unique_lock lock(planMutex_);
  if (running_) return;
  Gpu* device = gpu();
  // Returning with running_ still false is what makes post draw on the calling thread and runSync
  // run its function inline.
  if (!deviceCanMove(device)) {
    static std::once_flag once;
    std::call_once(
        once, [] { qInfo("GPU: this device stays on the GUI thread; frames are drawn there"); });
    return;
  }
  running_ = true;
  stop_ = false;
  lock.unlock();

  QThread* starter = QThread::currentThread();
  std::promise<QThread*> threadObject;
  std::promise<void> handedOver;
  auto objectReady = threadObject.get_future();
  auto released = handedOver.get_future().share();
  // The device changes hands in a fixed order: the new thread publishes its QThread object, the
  // starter moves the device to it, and only then does the promise let the thread make the device
  // current. Without the wait, both threads could use the device at once.
  try {
    thread_ =
        std::thread([this, device, starter, object = std::move(threadObject), released]() mutable {
          setThreadRole(ThreadRole::Interactive, 0);
          // Set before the object is published, so that once startThread returns runSync can
          // already tell the render thread from others.
          renderThreadId_ = std::this_thread::get_id();
          object.set_value(QThread::currentThread());
          released.wait();
          if (device) device->makeCurrent();
          // A software renderer draws in threads of its own, started with
          // the first context at the priority of the thread that made it.
          // This thread waits for them every frame: they take its role, or
          // the clips' decoders, running ahead of them, starve the frames.
          if (device && device->software()) raiseThreadsNamed("llvmpipe-");
          loop();
          if (device) device->moveToThread(starter);
        });
  } catch (...) {
    // The lock was released before the thread was made. If making it fails, running_ must go back
    // to false, or plans and tasks would queue for a thread that does not exist.
    lock.lock();
    running_ = false;
    throw;
  }
  QThread* renderThread = objectReady.get();
  if (device) device->moveToThread(renderThread);
  handedOver.set_value();
}

// Makes no std::thread: the caller's id is recorded as the render thread's, so step must be called
// from this same thread, and runSync from it runs inline.
void Compositor::startStepping() {
  std::lock_guard lock(planMutex_);
  if (running_) return;
  running_ = true;
  stepping_ = true;
  stop_ = false;
  renderThreadId_ = std::this_thread::get_id();
}

bool Compositor::step() {
  std::unique_lock lock(planMutex_);
  if (!stepping_ || stop_) return false;
  return cycle(lock);
}

void Compositor::stopThread() {
  // No present thread outlives the render thread.
  removeAllScreens();
  std::unique_lock lock(planMutex_);
  if (!running_) return;
  // Set under the lock, so a thread about to wait on planCv_ cannot miss both the flag and the
  // notification. From here on runSync runs its function in the caller instead of queuing it.
  stop_ = true;
  lock.unlock();
  planCv_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  } else {
    // Stepping: the caller is the render thread; run what is still queued.
    lock.lock();
    // The queue is taken out and run unlocked because a task may call runSync, which locks
    // planMutex_ itself. Running the tasks also releases callers still waiting in runSync.
    auto tasks = std::move(tasks_);
    tasks_.clear();
    lock.unlock();
    runTasks(tasks);
  }
  lock.lock();
  running_ = false;
  stepping_ = false;
  renderThreadId_ = std::thread::id{};
}

bool Compositor::threadRunning() const {
  std::lock_guard lock(planMutex_);
  return running_;
}

void Compositor::post(FramePlan&& plan) {
  const std::int64_t now = clock_->now();
  lastPostAt_.store(now);
  plan.postedAt = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now));
  // A slotLateMs of 2.5 becomes 2,500,000 ns, putting slotAt 2.5 ms before postedAt; zero or
  // negative lateness makes the two equal.
  const auto late = plan.slotLateMs > 0 ? static_cast<std::int64_t>(plan.slotLateMs * 1e6) : 0;
  plan.slotAt = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now - late));
  {
    std::lock_guard lock(planMutex_);
    if (running_ && !stop_) {
      plan.sequence = 0;
      pending_ = std::move(plan);
      planCv_.notify_all();
      return;
    }
  }
  // No render thread: draw here.
  plan.sequence = frameCounter.fetch_add(1) + 1;
  drawAndLog(plan, clock_->now(), kGuiThread, -1, nullptr);
}

void Compositor::setClocked(bool on) {
  std::lock_guard lock(planMutex_);
  // Without a running render thread the request is dropped. On a real change the kick flag is
  // cleared, so a kick from before does not count in the new mode.
  if (!running_ || clocked_.load() == on) return;
  clocked_ = on;
  kicked_ = false;
}

void Compositor::clockKick() {
  if (!clocked_.load()) return;
  {
    std::lock_guard lock(planMutex_);
    kicked_ = true;
    // A ring of the last eight kick times: the ninth kick, with kickCount_ at 8, lands in place 0
    // again.
    kickTimes_[static_cast<std::size_t>(kickCount_) % kickTimes_.size()] = clock_->now();
    ++kickCount_;
  }
  planCv_.notify_all();
}

double Compositor::sinceClockMs() const {
  const std::int64_t picture = lastPicture_.load();
  // Zero means no picture has come yet; 1e9 ms, over eleven days, reads as "long ago" to a caller
  // comparing against a limit.
  if (picture == 0) return 1e9;
  return (clock_->now() - picture) / 1e6;
}

void Compositor::addFrameHook(FrameHook hook) {
  std::lock_guard lock(hookMutex_);
  hooks_.push_back(std::move(hook));
}

void Compositor::runSync(const std::function<void()>& fn) {
  struct Done {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared with the queued task, because the waiter may wake and return while the task is still
  // notifying the condition variable. `fn` can be held by reference, as the caller stays here
  // until it has run.
  auto done = std::make_shared<Done>();
  {
    std::lock_guard lock(planMutex_);
    // After stop (or on the render thread) nobody else would run it.
    if (!running_ || stop_ || std::this_thread::get_id() == renderThreadId_.load()) {
      done.reset();
    } else {
      tasks_.push_back([&fn, done] {
        // The waiter is released even when the task throws.
        struct Release {
          Done& d;
          ~Release() {
            {
              std::lock_guard l(d.mutex);
              d.done = true;
            }
            d.cv.notify_all();
          }
        } release{*done};
        fn();
      });
    }
  }
  if (!done) {
    // An exception thrown here reaches the caller, whereas one from a queued task is caught and
    // logged by runTasks and the caller returns normally.
    fn();
    return;
  }
  planCv_.notify_all();
  std::unique_lock lock(done->mutex);
  done->cv.wait(lock, [&] { return done->done; });
}

void Compositor::runTasks(std::vector<std::function<void()>>& tasks) {
  // A task may change what the next frame draws.
  if (!tasks.empty()) tasksRan_ = true;
  // Each task has its own try block, so one that throws neither ends the thread nor keeps the
  // later ones from running.
  for (auto& task : tasks) {
    try {
      task();
    } catch (const std::exception& e) {
      qWarning("GPU: a render-thread task failed: %s", e.what());
    } catch (...) {
      qWarning("GPU: a render-thread task failed");
    }
  }
}

void Compositor::setOutputSize(int width, int height) {
  // Published before the resize runs, so other threads may read the new size while frames are
  // still drawn at the old one.
  publishedWidth_ = width;
  publishedHeight_ = height;
  runSync([this, width, height] { resize(width, height); });
}

void Compositor::resize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  disposeSizeBound();
  allocate();
  if (Gpu* device = gpu()) device->submit(true);
}

void Compositor::disposeInput(const std::string& key) {
  runSync([this, key] { forgetInput(key); });
}

void Compositor::forgetInput(const std::string& key) {
  for (auto* map :
       {&inputTargets_, &fullFrameTargets_, &sourceOnlyTargets_, &mixPrograms_, &mixPreviews_}) {
    const auto at = map->find(key);
    // An input usually has targets in only some of these maps, so a missing key is normal.
    if (at == map->end()) continue;
    at->second.dispose();
    map->erase(at);
  }
  if (const auto ring = delayRings_.find(key); ring != delayRings_.end()) {
    for (RenderTarget& t : ring->second.targets) t.dispose();
    delayRings_.erase(ring);
  }
  // Holds bare texture pointers that can point into the ring just disposed, so the entry goes with
  // it.
  delayed_.erase(key);
  disposeVideoDelay(key);
  conversions_.erase(key);
  repeats_.erase(key);
}

void Compositor::forgetRemovedInputs() {
  if (!frameState_) return;
  // A plan posted before an input was removed, or the flywheel drawing the
  // last plan again, can draw the input after disposeInput ran and so
  // make its targets anew; nothing would free them afterwards.
  std::set<std::string> gone;
  // Keys are gathered before anything is freed, since forgetInput erases from the very maps walked
  // here; the set also merges a key found in several of them.
  const auto collect = [&](const auto& map) {
    for (const auto& entry : map)
      if (!frameState_->index.count(entry.first)) gone.insert(entry.first);
  };
  collect(inputTargets_);
  collect(fullFrameTargets_);
  collect(sourceOnlyTargets_);
  collect(mixPrograms_);
  collect(mixPreviews_);
  collect(delayRings_);
  collect(videoDelays_);
  collect(conversions_);
  collect(repeats_);
  for (const std::string& key : gone) forgetInput(key);
}

QString Compositor::renderLogJson(double seconds) const {
  // The qualified name calls the free function; unqualified, it would find this method instead.
  return render::renderLogJson(log_, seconds, clock_->now());
}

}  // namespace brv::render
