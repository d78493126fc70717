// The compositing engine. The engine posts one frame plan per frame on the
// GUI thread; the compositor draws it on its own render thread through the
// process-wide Gpu, calls the frame hooks and runs the tasks other threads
// queued with runSync. Pacing: one pending plan (a newer one replaces it), a
// token bucket of at most three frames limiting drawing to the frame rate,
// a flywheel that redraws the last plan when plans stop, and a clocked mode
// in which the frames of a clock input set the pace.
//
// Without a render thread (BRV_RENDER_THREAD=0, or a device that cannot
// leave the GUI thread) `post` draws at once on the calling thread.
#pragma once

#include <QImage>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/compositor.h"
#include "engine/plan/frame_plan.h"
#include "render/compositor/drop_stats.h"
#include "render/compositor/frame_log.h"
#include "render/compositor/pacing_clock.h"
#include "render/gpu/gpu.h"

namespace brv::render {

class Compositor : public brv::Compositor {
 public:
  using FrameHook = std::function<void(long long frame, double fps)>;

  // The clock defaults to the steady clock.
  explicit Compositor(std::unique_ptr<PacingClock> clock = nullptr);
  ~Compositor() override;
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // ---- lifecycle (GUI thread) ----
  bool init(std::string* error) override;
  // (Re)creates the fixed render targets at the output size.
  void allocate();
  void startThread() override;
  void stopThread() override;
  bool threadRunning() const override;

  // ---- frame flow ----
  void post(FramePlan&& plan) override;
  void setClocked(bool on) override;
  bool clocked() const override { return clocked_.load(); }
  void clockKick() override;
  double sinceClockMs() const override;

  // ---- hooks and tasks ----
  // Called on the render thread after every drawn frame; never removed. Not
  // from inside a hook.
  void addFrameHook(FrameHook hook);
  // Runs `fn` on the render thread and returns when it has run; inline on
  // the render thread itself and when no render thread runs.
  void runSync(const std::function<void()>& fn);

  // ---- size and inputs ----
  void setOutputSize(int width, int height) override;
  // Render thread: replaces the size-bound targets; nothing when unchanged.
  void resize(int width, int height);
  void disposeInput(const std::string& key) override;
  int publishedWidth() const { return publishedWidth_.load(); }
  int publishedHeight() const { return publishedHeight_.load(); }

  // The program (kind "Output") or the preview as drawn last, rows top
  // first; a null image for other views or without a picture. Waits.
  QImage readImage(const ViewKind& view);

  // ---- statistics (any thread) ----
  std::int64_t rendererDropped(const std::string& key) const { return drops_.rendererDropped(key); }
  std::int64_t frameQueueSavable(const std::string& key) const {
    return drops_.frameQueueSavable(key);
  }
  void resetRendererDropped() { drops_.resetRendererDropped(); }
  const FrameLog& frameLog() const { return log_; }
  // Frames of the log from the last `seconds` as JSON text.
  QString renderLogJson(double seconds) const;

  std::atomic<std::int64_t> frameCounter{0};  // last frame number handed out
  std::atomic<std::int32_t> stallMs{0};       // the next frame sleeps this long once

  // ---- tests: the hand-over of a running render thread, with the cycles
  // of its loop run by the caller, which counts as the render thread ----
  void startStepping();
  // One cycle of the loop; false once stopped.
  bool step();
  // The plan drawn last (render thread).
  const std::optional<FramePlan>& lastPlan() const { return last_; }
  // Per-input targets kept by the drawing code, by input key.
  std::size_t inputTargetCount() const { return inputTargets_.size(); }
  RenderTarget& inputTarget(const std::string& key) { return inputTargets_[key]; }

 private:
  bool cycle(std::unique_lock<std::mutex>& lock);
  void loop();
  void runTasks(std::vector<std::function<void()>>& tasks);
  void render(const FramePlan& plan);
  void flywheel(FramePlan& plan, double elapsedMs);
  void refreshSnapshot(const std::string& key, const SourceSnap& snap);
  void countFrame();
  void afterFrame();
  void logFrame(std::int64_t start, std::int64_t renderEnd, std::int64_t hooksEnd,
                std::int64_t postTime, std::uint16_t flags, float pictureWait);
  void drawAndLog(const FramePlan& plan, std::int64_t start, std::uint16_t flags, float pictureWait,
                  const char* traceWhat);
  double periodMs() const { return 1000.0 / std::max(fps_, 1.0); }
  void retire(RenderTarget&& target);
  void disposeAllTargets();

  std::unique_ptr<PacingClock> clock_;

  // Production parameters (render thread).
  int width_ = 1920;
  int height_ = 1080;
  std::atomic<int> publishedWidth_{1920};
  std::atomic<int> publishedHeight_{1080};
  double fps_ = 29.97;
  std::string aspect_ = "Widescreen";
  std::string deintCamera_ = "Motion Adaptive";
  std::string deintVideo_ = "Motion Adaptive";
  bool convertYuvRange_ = true;

  // Current frame (render thread).
  std::shared_ptr<const FrameState> frameState_;
  std::int64_t frameNumber_ = 0;
  ProgramPlan lastProgramPlan_;
  std::map<std::string, SourceSnap> refreshedSnaps_;
  AdvancedFeeds advancedFeeds_;
  int dropsThisFrame_ = 0;
  bool renderClocked_ = false;

  // Render targets.
  RenderTarget program_, preview_, multiview_[2], empty_, programCopy_, previewCopy_;
  std::map<std::string, RenderTarget> inputTargets_;
  std::map<std::string, RenderTarget> mixPrograms_, mixPreviews_;
  std::mutex copiesMutex_;  // guards retired_
  std::vector<std::pair<std::int64_t, RenderTarget>> retired_;

  // Hand-over (plan lock).
  mutable std::mutex planMutex_;
  std::condition_variable planCv_;
  std::optional<FramePlan> pending_;
  std::vector<std::function<void()>> tasks_;
  bool stop_ = false;
  bool running_ = false;
  bool stepping_ = false;
  bool kicked_ = false;
  std::array<std::int64_t, 8> kickTimes_{};
  std::int32_t kickCount_ = 0;
  std::thread thread_;
  std::atomic<std::thread::id> renderThreadId_{};

  // Pacing (render thread).
  std::optional<FramePlan> last_;
  std::int64_t deadline_ = 0;
  double tokens_ = 0;
  std::int64_t tokenTime_ = 0;
  std::int64_t lastRender_ = 0;
  bool prevClocked_ = false;
  std::atomic<bool> clocked_{false};
  std::atomic<std::int64_t> lastPicture_{0};
  bool glPoll_ = true;
  bool trace_ = false;
  // The previous cycle, for the trace.
  double lastRenderMs_ = 0, lastHooksMs_ = 0, lastTasksMs_ = 0;
  std::size_t lastTaskCount_ = 0;

  // Measurements.
  std::int64_t lastFrameTime_ = 0;
  FrameLog log_;
  DropStats drops_;

  std::mutex hookMutex_;
  std::vector<FrameHook> hooks_;
};

// The running application's compositor; null before the engine made it
// and after it is gone.
Compositor* compositor();

// Makes the engine create this compositor; called at start-up before the
// engine starts.
void installCompositor();

}  // namespace brv::render
