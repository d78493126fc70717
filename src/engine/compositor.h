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
#include <vector>

#include <vector>

#include "engine/view_kind.h"

namespace brv {

struct FramePlan;
struct InputState;

// Pixel formats of captures; rows tightly packed, top row first.
enum class CaptureFormat : std::int32_t {
  Rgba = 0,        // R, G, B, A, premultiplied (any value not listed)
  Bgra = 1,        // B, G, R, A, premultiplied
  Nv12 = 2,        // luma plane, then interleaved Cb, Cr at half size; BT.709 limited
  Uyvy = 3,        // packed 4:2:2, Cb Y0 Cr Y1 per pair; BT.709 limited
  BgraOpaque = 4,  // B, G, R, A with alpha forced to opaque
  BgraStraight = 5,  // B, G, R, A with straight (un-premultiplied) colour
};

// A picture read back from the GPU: premultiplied 8-bit RGBA, rows top
// first, width x 4 bytes per row; empty when there is none.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  bool empty() const { return width <= 0 || height <= 0; }
};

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
  // Video delay rings: the number of frames an input's ring holds (0 when
  // none), and the frame `back` frames before the newest as an image, rows
  // top first (empty when there is none). `delayFrames` reads `count`
  // frames from `back` towards the newest (back, back - 1, ...) at once,
  // with one wait for the GPU. Any thread; they wait for the render thread.
  virtual int delayFrameCount(const std::string& key) { return 0; }
  virtual RgbaPicture delayFrame(const std::string& key, int back) { return {}; }
  virtual std::vector<RgbaPicture> delayFrames(const std::string& key, int back, int count) {
    return std::vector<RgbaPicture>(static_cast<std::size_t>(count > 0 ? count : 0));
  }
  // Draws on the arrivals of the clock input instead of by its own timing.
  virtual void setClocked(bool clocked) { clocked_ = clocked; }
  virtual bool clocked() const { return clocked_; }
  // Milliseconds since the last clock kick.
  virtual double sinceClockMs() const { return 1e9; }

  // ---- frame hooks and captures ----
  // Called on the render thread after every drawn frame with its number
  // and the frame rate; never removed. Not from inside a hook.
  using FrameHook = std::function<void(long long frame, double fps)>;
  using Bytes = std::vector<std::uint8_t>;
  // Takes a delivered frame: its bytes (which the callee may keep by
  // swapping) and its age in frames.
  using CaptureCallback = std::function<void(Bytes& bytes, int age)>;
  using SurfaceCallback = std::function<void(const std::shared_ptr<void>& surface, int age)>;

  virtual void addFrameHook(FrameHook hook) {}
  // The steady time in microseconds that the drawn frame numbered `frame`
  // stands for (its plan's slot on the frame grid); -1 when it is not one
  // of the last frames drawn. On the thread that draws (in a frame hook).
  virtual std::int64_t frameSlotUs(std::int64_t frame) const { return -1; }
  // The newest frame of the capture slot `id`, converted from `view` at
  // width x height (rounded down to even, at least 2) in `format`; false
  // while nothing recent was recorded. Any thread.
  virtual bool capture(const std::string& id, const ViewKind& view, int width, int height,
                       CaptureFormat format, Bytes& bytes, int* age) {
    return false;
  }
  // Every frame recorded since the previous call, oldest first; `frame`
  // below 0 means the current frame counter. Returns the number of calls.
  virtual int captureAll(const std::string& id, const ViewKind& view, int width, int height,
                         CaptureFormat format, const CaptureCallback& callback,
                         long long frame = -1) {
    return 0;
  }
  // As captureAll with GPU surfaces; -1 when the device has none.
  virtual int captureSurfaces(const std::string& id, const ViewKind& view, int width, int height,
                              CaptureFormat format, const SurfaceCallback& callback,
                              long long frame = -1) {
    return -1;
  }
  // Waits briefly for a freshly drawn frame; not on the render thread.
  virtual bool captureNow(const std::string& id, const ViewKind& view, int width, int height,
                          CaptureFormat format, Bytes& bytes) {
    return false;
  }
  virtual void releaseCapture(const std::string& id) {}
  // Takes back the bytes of a frame captureAll delivered, once its last
  // reader is done with them, for the slot's next frames to reuse.
  using BytesReturn = std::function<void(Bytes&& bytes)>;
  // For the capture slot `id` as it is now; empty when it has none. The
  // function may be called on any thread, also after the slot or the
  // compositor is gone (the bytes are then freed).
  virtual BytesReturn captureReturn(const std::string& id) { return {}; }
  // A view read at once as premultiplied RGBA rows, top row first, at
  // width x height (the output size when either is 0 or less); a view
  // without a picture reads as opaque black. False when nothing can be read.
  // Blocks until the render thread has drawn it; not on the render thread.
  virtual bool readView(const ViewKind& view, int width, int height, Bytes& rgba) {
    return false;
  }
  // The size of the production pictures as last set.
  virtual int outputWidth() const { return 0; }
  virtual int outputHeight() const { return 0; }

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
