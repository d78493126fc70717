// The compositor's geometry at its output size, its two quad draws with the
// Blit program and its plain copy, and the scratch targets of a frame.
#include <cmath>

#include "render/compositor/compositor.h"
#include "render/compositor/program_blocks.h"
#include "render/gpu/colour.h"

namespace brv::render {

Mat3 Compositor::rectMatrix(double x, double y, double w, double h, double targetWidth,
                            double targetHeight) const {
  return geometry::rectMatrix(x, y, w, h, targetWidth < 0 ? width_ : targetWidth,
                              targetHeight < 0 ? height_ : targetHeight);
}

Placement Compositor::positionMatrix(const Position& position, double w, double h,
                                     bool cropping) const {
  return geometry::positionMatrix(position, w, h, cropping, width_, height_);
}

FitBox Compositor::fitRect(double pictureWidth, double pictureHeight,
                           const std::string& mode) const {
  return geometry::fitRect(pictureWidth, pictureHeight, mode, width_, height_, aspect_);
}

namespace {

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-3; }

// Whether a draw into a target of W x H puts every pixel centre on a
// texel centre: no tilt, no rotation, one texel per pixel, both starting
// on whole pixels.
bool texelAligned(const GpuTex& texture, const Mat3& m, const BlitOpts& o, double W, double H) {
  if (o.tilt[0] != 0 || o.tilt[1] != 0 || m(0, 1) != 0 || m(1, 0) != 0) return false;
  const double width = m(0, 0) * W / 2, height = m(1, 1) * H / 2;
  const double texelsX = (o.uv[2] - o.uv[0]) * texture.width;
  const double texelsY = (o.uv[3] - o.uv[1]) * texture.height;
  return std::abs(std::abs(width) - std::abs(texelsX)) < 1e-3 &&
         std::abs(std::abs(height) - std::abs(texelsY)) < 1e-3 && whole((m(0, 2) + 1) * W / 2) &&
         whole((m(1, 2) + 1) * H / 2) && whole(o.uv[0] * texture.width) &&
         whole(o.uv[1] * texture.height);
}

}  // namespace

void Compositor::blit(GpuTex* texture, const Mat3& matrix, const BlitOpts& o, const QRect* clip) {
  Gpu* device = gpu();
  if (!device) return;
  Gpu::Quad quad;
  quad.matrix = matrix;
  quad.uvRect = o.uv;
  quad.tilt = o.tilt;
  if (o.yuv) {
    PlanesBlock planes = o.planes;
    planes.opacity = o.opacity;
    GpuTex* textures[] = {texture, o.chroma[0], o.chroma[1]};
    device->draw(Prog::Planes, quad, &planes, sizeof(planes), textures, 3, o.blend, clip);
    return;
  }
  BlitBlock block;
  block.tint = {o.tint[0], o.tint[1], o.tint[2], 1};
  const std::array<float, 3> border = hexToRgb(o.borderColour);
  block.borderColour = {border[0], border[1], border[2], 1};
  block.sizePx = {o.pixelWidth > 0 ? o.pixelWidth : static_cast<float>(width_),
                  o.pixelHeight > 0 ? o.pixelHeight : static_cast<float>(height_)};
  block.opacity = o.opacity;
  block.border = o.borderWidth;
  block.radius = o.radius;
  block.swapRB = o.swapRB ? 1 : 0;
  block.source = o.source;
  // A frame's own plane is only drawn into targets of the output size.
  if ((o.source & kStraightAlpha) && texture && texelAligned(*texture, matrix, o, width_, height_))
    block.source |= kTexelAligned;
  GpuTex* textures[] = {texture};
  device->draw(Prog::Blit, quad, &block, sizeof(block), textures, 1, o.blend, clip);
}

void Compositor::fill(const Mat3& matrix, std::array<float, 4> c) {
  Gpu* device = gpu();
  if (!device) return;
  Gpu::Quad quad;
  quad.matrix = matrix;
  BlitBlock block;
  block.borderColour = {0, 0, 0, 0};
  block.fill = {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
  block.sizePx = {static_cast<float>(width_), static_cast<float>(height_)};
  block.noTex = 1;
  device->draw(Prog::Blit, quad, &block, sizeof(block), nullptr, 0, true, nullptr);
}

void Compositor::copyInto(RenderTarget& target, GpuTex* texture) {
  Gpu* device = gpu();
  if (!device || !texture) return;
  // The copy covers the whole target: no clear.
  target.bind(false, {0, 0, 0, 0});
  Gpu::Quad quad;
  quad.matrix = geometry::rectMatrix(0, 0, target.width, target.height, target.width,
                                     target.height);
  GpuTex* textures[] = {texture};
  device->draw(Prog::Copy, quad, nullptr, 0, textures, 1, false, nullptr);
}

RenderTarget* Compositor::tmp() {
  if (scratchIndex_ == scratch_.size()) {
    scratch_.emplace_back();
    scratch_.back().create(width_, height_, TexFormat::RGBA8);
  }
  return &scratch_[scratchIndex_++];
}

}  // namespace brv::render
