// The process-wide GPU device. The compositor records textured-quad draws
// into render passes through it and submits them once per frame; read-backs
// and after-frame callbacks arrive once the GPU has finished that frame.
//
// Memory layout kept by every back end: clip-space (-1, -1) is the first
// pixel in memory of a render target, texture coordinate (0, 0) the first
// pixel of a texture, and read-backs return rows in memory order.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/gpu.h"
#include "render/gpu/gpu_types.h"

class QRhi;
class QThread;

namespace brv {

// Whether BRV_GPU_TRACE asks the device to time each frame's drawing.
inline bool gpuTraceEnabled() {
  static const bool on = qEnvironmentVariableIsSet("BRV_GPU_TRACE");
  return on;
}

struct RenderTarget;

class Gpu : public GpuDevice {
 public:
  // One draw's geometry: the matrix maps the unit square to clip space.
  struct Quad {
    Mat3 matrix;
    std::array<float, 4> uvRect{0, 0, 1, 1};  // uv at (0,0), then at (1,1)
    std::array<float, 2> tilt{0, 0};          // radians about X, then Y
  };

  ~Gpu() override = default;

  // Picks the back end from BRV_RHI.
  static std::unique_ptr<Gpu> create(std::string* error);

  void release() override = 0;
  bool isMetal() const override = 0;
  virtual QString description() const = 0;
  virtual QString vendor() const = 0;
  // Read from the device's description.
  bool software() const override;
  virtual int maxTextureSize() const = 0;
  virtual QRhi* rhi() const { return nullptr; }
  bool makeCurrent() override { return true; }
  virtual void moveToThread(QThread*) {}

  virtual GpuTex* createTexture(int width, int height, TexFormat format, bool renderTarget) = 0;
  virtual void destroyTexture(GpuTex*& texture) = 0;
  virtual void upload(GpuTex* texture, const void* data, int strideBytes,
                      const std::shared_ptr<void>& keepAlive) = 0;
  virtual GpuTex* defaultTexture() = 0;
  // The back end's name of the texture, for another context to read it. A
  // texture never named may hold pixels a pass started from
  // (`beginPassFrom`) that the device was not given until it reads them.
  virtual quint64 nativeTexture(GpuTex* texture) = 0;

  virtual bool surfacesSupported() const { return false; }
  virtual bool nativeSurfaces() const = 0;
  virtual GpuTex* surfaceTexture(void* surface, int plane, TexFormat format, bool renderTarget) {
    return nullptr;
  }
  virtual std::shared_ptr<void> newSurface(unsigned fourcc, int width, int height) { return {}; }
  virtual bool deviceUploadSupported() const { return false; }
  virtual bool uploadFromDevice(GpuTex* texture, void* cudaContext, quint64 devicePointer,
                                size_t pitch) {
    return false;
  }

  virtual bool screensSupported() const { return false; }
  virtual void* createScreen(void* window) { return nullptr; }
  virtual void resizeScreen(void* screen, int width, int height, double scale) {}
  virtual void setScreenViewport(void* screen, int x, int y, int width, int height) {}
  virtual void destroyScreen(void* screen) {}
  virtual std::shared_ptr<void> retain(GpuTex* texture) { return {}; }
  // Shows a retained picture on a screen, letterboxed between bars of grey
  // `barLevel` (0 to 255, the view's black; mapped with the picture when
  // `limited`).
  virtual bool present(void* screen, const std::shared_ptr<void>& retained, int sourceWidth,
                       int sourceHeight, bool limited, int barLevel) {
    return false;
  }
  virtual void releaseScreen(void* screen) {}

  virtual void beginPass(const RenderTarget& target, bool clear, float r, float g, float b,
                         float a) = 0;
  // Opens a pass into `target` whose pixels start as `rgba` (RGBA8 rows in
  // the target's memory order, `strideBytes` apart) instead of a clear or
  // what it held; false, opening nothing, when the back end cannot. The
  // pixels are counted as uploaded.
  virtual bool beginPassFrom(const RenderTarget& target, std::shared_ptr<const QByteArray> rgba,
                             int strideBytes) {
    return false;
  }
  // Whether `beginPassFrom` takes pixels for an 8-bit target of any size.
  virtual bool takesPassPixels() const { return false; }
  // The pixels the last pass into `texture` of the frame being recorded
  // started from (`beginPassFrom`) while nothing has been drawn over them,
  // with their stride: what the texture will hold. Null when its last pass
  // is another, or it has none yet in this frame.
  virtual std::shared_ptr<const QByteArray> pendingFill(const GpuTex* texture,
                                                        int* strideBytes) const {
    return nullptr;
  }
  virtual void draw(Prog program, const Quad& quad, const void* fsBlock, size_t fsSize,
                    GpuTex* const* textures, size_t count, bool blend, const QRect* scissor) = 0;
  // `done` gets the texture's rows, bottom row first, once the frame that
  // read them has finished. The bytes may be the device's own mapped memory,
  // valid only during the call: a caller keeping them copies them (a copy of
  // the QByteArray itself is not enough).
  virtual void readBack(GpuTex* texture, std::function<void(const QByteArray&)> done) = 0;
  virtual void afterFrame(std::function<void()> fn) = 0;
  virtual quint64 submit(bool wait) = 0;
  virtual bool hasPendingWork() const = 0;
  virtual bool readsInFlight() const { return false; }
  virtual void poll() {}

  // What the device was asked to do since it was made: passes opened,
  // draws, fragments shaded (each draw's rectangle within its target and
  // scissor), pixels cleared, bytes uploaded and bytes read back. Back ends
  // count as the work is recorded; the compositor logs them per frame.
  struct Counts {
    std::uint64_t passes = 0;
    std::uint64_t draws = 0;
    std::uint64_t pixels = 0;
    std::uint64_t cleared = 0;
    std::uint64_t uploaded = 0;
    std::uint64_t readBack = 0;
  };
  Counts counts() const;

  // Number of the last frame submitted with work (0 before the first).
  quint64 submitted = 0;
  // Newest frame finished on the GPU with its read-backs delivered.
  std::atomic<quint64> completedFrame{0};

 protected:
  void countPass(int width, int height, bool clear);
  // A draw into the pass opened last.
  void countDraw(const Quad& quad, const QRect* scissor);
  void countUpload(const GpuTex* texture);
  void countRead(const GpuTex* texture);

 private:
  std::atomic<std::uint64_t> passes_{0}, draws_{0}, pixels_{0}, cleared_{0}, uploaded_{0},
      readBack_{0};
  int passWidth_ = 0, passHeight_ = 0;
};

// The pixels a quad covers in a target of width x height, within the
// scissor when one is given: the rectangle around its corners.
std::uint64_t coveredPixels(const Gpu::Quad& quad, int width, int height, const QRect* scissor);

// An offscreen target the compositor draws into.
struct RenderTarget {
  GpuTex* tex = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t renderedFrame = -1;  // compositor frame it was last drawn for
  TexFormat format = TexFormat::RGBA8;

  // Replaces the texture with a new render-target texture; needs a device.
  void create(int width, int height, TexFormat format);
  void dispose();
  // Opens a pass into the texture; nothing before `create`.
  void bind(bool clear, std::array<float, 4> rgba);
};

// The 80-byte vertex uniform block of a draw.
using VsBlock = std::array<float, 20>;
VsBlock vsBlock(const Gpu::Quad& quad, bool yUp);

// The process-wide device; null before the engine starts and after it stops.
Gpu* gpu();
void setGpu(Gpu* device);

// Lets the engine create its device through `Gpu::create`; called at
// start-up before the engine starts.
void installGpuFactory();

std::unique_ptr<Gpu> createGlGpu(std::string* error);
std::unique_ptr<Gpu> createRhiGpu(std::string* error);
std::unique_ptr<Gpu> createMetalGpu(std::string* error);

}  // namespace brv
