// What the engine asks of the compositor: set-up, its render thread and the
// size of the production pictures. The drawing layer installs the factory of
// the real compositor; until then `Compositor::create` gives one that draws
// nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/view_kind.h"

namespace brv {

struct FramePlan;
struct InputState;

class Compositor {
 public:
  using Factory = std::function<std::unique_ptr<Compositor>()>;

  virtual ~Compositor() = default;

  static std::unique_ptr<Compositor> create();
  static void setFactory(Factory factory);

  // Creates the GPU resources; false with a reason when that fails.
  virtual bool init(std::string* error) = 0;
  // Starts the render thread; a second call does nothing.
  virtual void startThread() = 0;
  // Stops and joins the render thread.
  virtual void stopThread() = 0;
  // Size of the production pictures, applied on the render thread.
  virtual void setOutputSize(int width, int height) = 0;
  virtual bool threadRunning() const = 0;

  // ---- frame plans, the clock input and the counters ----
  // Shows an input as a view of the production instead of its own picture;
  // installed by a module, read by the engine once per input per frame.
  using InputViewResolver = std::function<std::optional<ViewKind>(const InputState&)>;

  // Takes the plan of the next frame. One that draws nothing only counts it.
  virtual void post(FramePlan&& plan) { renderedFrames.fetch_add(1, std::memory_order_relaxed); }
  // A frame of the clock input arrived; any thread.
  virtual void clockKick() {}
  // Frees what is kept for an input; returns when done.
  virtual void disposeInput(const std::string& key) {}
  // Draws on the arrivals of the clock input instead of by its own timing.
  virtual void setClocked(bool clocked) { clocked_ = clocked; }
  virtual bool clocked() const { return clocked_; }
  // Milliseconds since the last clock kick.
  virtual double sinceClockMs() const { return 1e9; }

  InputViewResolver inputViewResolver;

  // Written by the render thread, read with atomic loads.
  std::atomic<std::uint64_t> flywheelFrames{0};  // frames drawn again from an old plan
  std::atomic<std::uint64_t> renderedFrames{0};
  std::atomic<std::uint64_t> presentedFrames{0};  // frames shown by fullscreen screens
  std::atomic<double> renderMs{0};  // drawing time of the last frame
  std::atomic<double> jitterMs{0};  // smoothed deviation of the frame intervals

 private:
  bool clocked_ = false;
};

}  // namespace brv
