#include "render/gpu/gpu.h"

#include <QDebug>

namespace brv {

std::unique_ptr<Gpu> Gpu::create(std::string* error) {
  const QByteArray choice = qgetenv("BRV_RHI").toLower();
  if (choice == "rhi-gl" || choice == "metal-rhi" || choice == "rhi-vulkan")
    return createRhiGpu(error);
  if (choice == "opengl") return createGlGpu(error);
  if (auto metal = createMetalGpu(error)) return metal;
  // Metal is the default elsewhere; here OpenGL is, so only an explicit ask
  // for Metal is worth a line.
  if (choice == "metal") qInfo("GPU: Metal unavailable, using OpenGL");
  return createGlGpu(error);
}

VsBlock vsBlock(const Gpu::Quad& quad, bool yUp) {
  const Mat3& m = quad.matrix;
  VsBlock b{};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) b[col * 4 + row] = static_cast<float>(m(row, col));
  for (int i = 0; i < 4; ++i) b[12 + i] = quad.uvRect[i];
  b[16] = quad.tilt[0];
  b[17] = quad.tilt[1];
  b[18] = 0.35f;
  b[19] = yUp ? 1.0f : -1.0f;
  return b;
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
