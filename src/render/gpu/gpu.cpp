/*
 * Chooses the process-wide device and holds what its back ends share: the vertex block layout and
 * the work counters. `installGpuFactory` gives the engine `Gpu::create`, and `gpu()` later finds
 * the device that `RenderTarget` makes its texture and opens its passes with. Back ends call the
 * count functions while recording, `countPass` before that pass's draws, because `countDraw`
 * measures against the size stored there.
 */
#include "render/gpu/gpu.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <utility>

namespace brv {

std::unique_ptr<Gpu> Gpu::create(std::string* error) {
  const QByteArray choice = qgetenv("BRV_RHI").toLower();
  if (choice == "rhi-gl" || choice == "metal-rhi" || choice == "rhi-vulkan")
    return createRhiGpu(error);
  if (choice == "opengl") return createGlGpu(error);
  // A failed Metal attempt has already written its reason to `error` before OpenGL is tried, so
  // judge success by the returned pointer, not by the text.
  if (auto metal = createMetalGpu(error)) return metal;
  // Metal is the default elsewhere; here OpenGL is, so only an explicit ask
  // for Metal is worth a line.
  if (choice == "metal") qInfo("GPU: Metal unavailable, using OpenGL");
  return createGlGpu(error);
}

VsBlock vsBlock(const Gpu::Quad& quad, bool yUp) {
  const Mat3& m = quad.matrix;
  VsBlock b{};
  // Each column takes four floats, as a mat3 does in a std140 block: m(0, 2) lands in b[8], and
  // b[3], b[7] and b[11] stay 0.
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) b[col * 4 + row] = static_cast<float>(m(row, col));
  for (int i = 0; i < 4; ++i) b[12 + i] = quad.uvRect[i];
  b[16] = quad.tilt[0];
  b[17] = quad.tilt[1];
  b[18] = 0.35f;
  b[19] = yUp ? 1.0f : -1.0f;
  return b;
}

Gpu::Counts Gpu::counts() const {
  Counts c;
  c.passes = passes_.load(std::memory_order_relaxed);
  c.draws = draws_.load(std::memory_order_relaxed);
  c.pixels = pixels_.load(std::memory_order_relaxed);
  c.cleared = cleared_.load(std::memory_order_relaxed);
  c.uploaded = uploaded_.load(std::memory_order_relaxed);
  c.readBack = readBack_.load(std::memory_order_relaxed);
  return c;
}

void Gpu::countPass(int width, int height, bool clear) {
  passes_.fetch_add(1, std::memory_order_relaxed);
  passWidth_ = width;
  passHeight_ = height;
  if (clear) cleared_.fetch_add(std::uint64_t(std::max(width, 0)) * std::max(height, 0),
                                std::memory_order_relaxed);
}

// Before the first pass the stored size is 0 x 0, so a draw is counted but adds no pixels.
void Gpu::countDraw(const Quad& quad, const QRect* scissor) {
  draws_.fetch_add(1, std::memory_order_relaxed);
  pixels_.fetch_add(coveredPixels(quad, passWidth_, passHeight_, scissor), std::memory_order_relaxed);
}

void Gpu::countUpload(const GpuTex* t) {
  if (t)
    uploaded_.fetch_add(std::uint64_t(t->width) * t->height * bytesPerPixel(t->format),
                        std::memory_order_relaxed);
}

void Gpu::countRead(const GpuTex* t) {
  if (t)
    readBack_.fetch_add(std::uint64_t(t->width) * t->height * bytesPerPixel(t->format),
                        std::memory_order_relaxed);
}

// Projects the four corners and measures the box around them, so a rotated quad counts more than
// it fills. The identity matrix in a 100 x 100 target spans pixels 50 to 100 both ways: 2500.
std::uint64_t coveredPixels(const Gpu::Quad& quad, int width, int height, const QRect* scissor) {
  if (width <= 0 || height <= 0) return 0;
  const Mat3& m = quad.matrix;
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (const auto& [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
    double w = m(2, 0) * u + m(2, 1) * v + m(2, 2);
    if (std::abs(w) < 1e-12) w = 1e-12;
    const double x = (m(0, 0) * u + m(0, 1) * v + m(0, 2)) / w;
    const double y = (m(1, 0) * u + m(1, 1) * v + m(1, 2)) / w;
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  // Clip space to pixels, clamped to the target.
  double left = std::clamp((x0 + 1) * 0.5 * width, 0.0, double(width));
  double right = std::clamp((x1 + 1) * 0.5 * width, 0.0, double(width));
  double top = std::clamp((y0 + 1) * 0.5 * height, 0.0, double(height));
  double bottom = std::clamp((y1 + 1) * 0.5 * height, 0.0, double(height));
  // Edges are exclusive, hence left() + width(): QRect::right() is one less, so left 10 and width
  // 20 must end at 30, not 29.
  if (scissor) {
    left = std::max(left, double(scissor->left()));
    right = std::min(right, double(scissor->left() + scissor->width()));
    top = std::max(top, double(scissor->top()));
    bottom = std::min(bottom, double(scissor->top() + scissor->height()));
  }
  // Without this test, a box inverted on both axes would multiply two negatives into a positive
  // area.
  if (right <= left || bottom <= top) return 0;
  return static_cast<std::uint64_t>(std::llround((right - left) * (bottom - top)));
}

bool Gpu::software() const {
  const QString name = description().toLower();
  for (const char* word : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe",
                           "swiftshader"})
    if (name.contains(QLatin1String(word))) return true;
  return false;
}

Gpu* gpu() { return dynamic_cast<Gpu*>(gpuDevice()); }

void setGpu(Gpu* device) { setGpuDevice(device); }

void RenderTarget::create(int w, int h, TexFormat f) {
  Gpu* device = gpu();
  if (device) device->destroyTexture(tex);
  width = w;
  height = h;
  format = f;
  // The new texture holds no compositor frame yet, whatever the old one held.
  renderedFrame = -1;
  tex = device ? device->createTexture(w, h, f, true) : nullptr;
}

void RenderTarget::dispose() {
  if (Gpu* device = gpu())
    device->destroyTexture(tex);
  else
    tex = nullptr;
}

void RenderTarget::bind(bool clear, std::array<float, 4> rgba) {
  Gpu* device = gpu();
  if (tex && device) device->beginPass(*this, clear, rgba[0], rgba[1], rgba[2], rgba[3]);
}

void installGpuFactory() {
  GpuDevice::setFactory([](std::string* error) -> std::unique_ptr<GpuDevice> {
    return Gpu::create(error);
  });
}

}  // namespace brv
