// An input's effects, applied to its output-size target after processing:
// a two-pass Gaussian blur (over a reduced copy when its radius is wide), a 3D colour table from a ".cube" file and an
// alpha mask from an image, each optionally confined to a crop rectangle.
// Masks are read once per path, failures included; colour tables are read
// again when their file's modification time changes.
#include <QImage>
#include <algorithm>
#include <cmath>

#include "render/compositor/clear_colours.h"
#include "render/compositor/compositor.h"
#include "render/compositor/cube_file.h"
#include "render/compositor/effects_rgba.h"
#include "render/compositor/program_blocks.h"

namespace brv::render {

bool Compositor::confines(const EffectCrop& c) {
  const bool whole = c.x1 <= 0.001 && c.y1 <= 0.001 && c.x2 >= 0.999 && c.y2 >= 0.999;
  const bool empty = !(c.x1 < c.x2 && c.y1 < c.y2);
  return !whole && !empty;
}

void Compositor::copyOver(GpuTex* picture, const QRect* clip) {
  BlitOpts options;
  options.blend = false;
  blit(picture, rectMatrix(0, 0, width_, height_), options, clip);
}

bool Compositor::blursOverWholeFrame(const InputState& input) {
  return std::all_of(input.effects.begin(), input.effects.end(), [](const EffectState& e) {
    return !e.enabled || (e.type == "GaussianBlur" && !confines(e.crop));
  });
}

void Compositor::applyEffects(RenderTarget& target, const InputState& input, bool overBlack) {
  for (const EffectState& effect : input.effects)
    if (effect.enabled)
      applyEffect(target, effect.type, effect.strength, effect.file, &effect.crop, overBlack);
}

void Compositor::applyEffect(RenderTarget& target, const std::string& type, double strength,
                             const std::optional<std::string>& file, const EffectCrop* crop,
                             bool overBlack) {
  Gpu* device = gpu();
  if (!device || !target.tex) return;
  if (crop && confines(*crop)) {
    RenderTarget* before = tmp();
    before->bind(true, kTransparent);
    copyOver(target.tex, nullptr);
    applyEffect(target, type, strength, file, nullptr);
    RenderTarget* after = tmp();
    after->bind(true, kTransparent);
    copyOver(target.tex, nullptr);
    target.bind(true, kTransparent);
    copyOver(before->tex, nullptr);
    // Scissor rows count from the bottom of the frame, crop rows from the top.
    const QRect clip(static_cast<int>(std::lround(crop->x1 * width_)),
                     static_cast<int>(std::lround((1 - crop->y2) * height_)),
                     static_cast<int>(std::lround((crop->x2 - crop->x1) * width_)),
                     static_cast<int>(std::lround((crop->y2 - crop->y1) * height_)));
    copyOver(after->tex, &clip);
    return;
  }

  Gpu::Quad whole;
  whole.matrix = rectMatrix(0, 0, width_, height_);
  if (type == "GaussianBlur") {
    blur(target, std::max(strength * 64, 0.5), overBlack);
    return;
  }
  if (!file || file->empty()) return;
  const bool lut = type == "LUT";
  int size = 0;
  GpuTex* table = lut ? lutTexture(*file, &size) : maskTexture(*file);
  if (!table) return;
  LutBlock block;
  block.size = static_cast<float>(size == 0 ? 2 : size);
  block.strength = static_cast<float>(strength);
  block.mode = lut ? 0 : 1;
  RenderTarget* result = tmp();
  result->bind(true, kTransparent);
  GpuTex* textures[] = {lut ? table : empty_.tex, target.tex, lut ? empty_.tex : table};
  device->draw(Prog::Lut, whole, &block, sizeof(block), textures, 3, false, nullptr);
  target.bind(true, kTransparent);
  copyOver(result->tex, nullptr);
}

std::array<RenderTarget, 2>& Compositor::blurTargets(int divisor) {
  std::array<RenderTarget, 2>& targets = blurTargets_[divisor];
  for (RenderTarget& t : targets)
    if (!t.tex) t.create(std::max(1, width_ / divisor), std::max(1, height_ / divisor), TexFormat::RGBA8);
  return targets;
}

RenderTarget& Compositor::blurScratch(int width, int height) {
  // Views drawn at their size come in a few sizes; a monitor resized
  // through many leaves no trail of them.
  if (blurScratch_.size() >= 8 && !blurScratch_.count({width, height})) {
    for (auto& [size, t] : blurScratch_) t.dispose();
    blurScratch_.clear();
  }
  RenderTarget& t = blurScratch_[{width, height}];
  if (!t.tex) t.create(width, height, TexFormat::RGBA8);
  return t;
}

void Compositor::blur(RenderTarget& target, double radius, bool overBlack) {
  Gpu* device = gpu();
  const BlurPlan plan = blurPlan(radius, width_, height_);
  const int divisor = plan.divisor;
  // One direction from `from` into the open pass, by the narrow program
  // when the blur's taps allow it.
  const auto pass = [device](const Gpu::Quad& quad, GpuTex* from, std::array<float, 2> dir, double r,
                             int reach, bool opaque) {
    const std::optional<BlurBlock> narrow = narrowBlurBlock(dir, r, reach);
    BlurBlock block = narrow ? *narrow : blurBlock(dir, r, reach);
    block.opaque = opaque ? 1 : 0;
    GpuTex* textures[] = {from};
    device->draw(narrow ? Prog::BlurNarrow : Prog::Blur, quad, &block, sizeof(block), textures, 1, false,
                 nullptr);
  };
  if (target.width != width_ || target.height != height_) {
    // A view drawn at its own smaller size: the blur at that size, each
    // direction's radius scaled with it.
    const int w = target.width, h = target.height;
    RenderTarget& across = blurScratch(w, h);
    Gpu::Quad all;
    all.matrix = rectMatrix(0, 0, w, h, w, h);
    across.bind(false, kTransparent);
    pass(all, target.tex, {1.0f / w, 0}, radius * w / width_, 16, false);
    target.bind(false, kTransparent);
    pass(all, across.tex, {0, 1.0f / h}, radius * h / height_, 16, overBlack);
    return;
  }
  Gpu::Quad whole;
  whole.matrix = rectMatrix(0, 0, width_, height_);
  if (divisor == 1) {
    // Both draws cover their whole target unblended: no clear.
    RenderTarget* across = tmp();
    across->bind(false, kTransparent);
    pass(whole, target.tex, {1.0f / width_, 0}, radius, 16, false);
    target.bind(false, kTransparent);
    pass(whole, across->tex, {0, 1.0f / height_}, radius, 16, overBlack);
    return;
  }
  // Halved once or twice: each draw reads the middle of 2 x 2 texels.
  std::array<RenderTarget, 2>& small = blurTargets(divisor);
  GpuTex* picture = target.tex;
  for (int d = 2; d <= divisor; d *= 2) {
    RenderTarget& half = d == divisor ? small[0] : blurTargets(d)[0];
    copyInto(half, picture);
    picture = half.tex;
  }
  const float w = static_cast<float>(small[0].width), h = static_cast<float>(small[0].height);
  Gpu::Quad smallWhole;
  smallWhole.matrix = rectMatrix(0, 0, w, h, w, h);
  small[1].bind(false, kTransparent);
  pass(smallWhole, small[0].tex, {1.0f / w, 0}, plan.radius, plan.reach, false);
  small[0].bind(false, kTransparent);
  pass(smallWhole, small[1].tex, {0, 1.0f / h}, plan.radius, plan.reach, false);
  if (!overBlack) {
    copyInto(target, small[0].tex);
    return;
  }
  // Stretched back over opaque black: its colour at full alpha.
  target.bind(false, kTransparent);
  BlitOpts stretch;
  stretch.blend = false;
  stretch.source = kPaddedAlpha;
  blit(small[0].tex, whole.matrix, stretch);
}

GpuTex* Compositor::lutTexture(const std::string& path, int* size) {
  const std::int64_t stamp = modificationStamp(path);
  if (const auto cached = luts_.find(path); cached != luts_.end()) {
    if (cached->second.stamp == stamp) {
      if (size) *size = cached->second.size;
      return cached->second.texture;
    }
    // Rewritten since it was read (a chart match applied again): read anew.
    if (cached->second.texture)
      if (Gpu* device = gpu()) device->destroyTexture(cached->second.texture);
    luts_.erase(cached);
  }
  LutEntry& entry = luts_[path];  // entered first: a failure is not read again until the file changes
  entry.stamp = stamp;
  if (size) *size = 0;
  Gpu* device = gpu();
  if (!device) return nullptr;
  const CubeTable table = readCubeFile(QString::fromStdString(path), device->maxTextureSize());
  if (table.badSize) {
    qWarning("GPU: the colour table \"%s\" has a LUT_3D_SIZE that cannot be used; it is off",
             path.c_str());
    return nullptr;
  }
  if (table.size == 0) return nullptr;
  const int n = static_cast<int>(table.size);
  entry.texture = device->createTexture(n * n, n, TexFormat::RGBA8, false);
  if (!entry.texture) return nullptr;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(table.rgba));
  device->upload(entry.texture, bytes->data(), n * n * 4, bytes);
  entry.size = n;
  if (size) *size = n;
  return entry.texture;
}

GpuTex* Compositor::maskTexture(const std::string& path) {
  if (const auto cached = masks_.find(path); cached != masks_.end()) return cached->second;
  GpuTex*& entry = masks_[path];
  Gpu* device = gpu();
  if (!device) return nullptr;
  auto image = std::make_shared<QImage>(readMaskImage(path));
  if (image->isNull()) return nullptr;
  entry = device->createTexture(image->width(), image->height(), TexFormat::RGBA8, false);
  if (!entry) return nullptr;
  device->upload(entry, image->constBits(), static_cast<int>(image->bytesPerLine()), image);
  return entry;
}

void Compositor::disposeEffectTextures() {
  Gpu* device = gpu();
  for (auto& [path, entry] : luts_)
    if (entry.texture && device) device->destroyTexture(entry.texture);
  for (auto& [path, texture] : masks_)
    if (texture && device) device->destroyTexture(texture);
  luts_.clear();
  masks_.clear();
  // The CPU's copies are read again with the device's.
  cpuLuts_.clear();
  cpuMasks_.clear();
}

}  // namespace brv::render
