// One-off reads of a view: drawn upside down into a target of the asked
// size so that the first row read is the top of the picture, read back
// through the device's pixel-buffer path, waited for once.
#include <algorithm>
#include <cstring>

#include "render/compositor/compositor.h"

namespace brv::render {

// Gives a null image without a device, for a size of zero or less, or when the target gets no
// texture. The reads below call it inside runSync.
QImage Compositor::readNow(const ViewKind& view, int w, int h) {
  Gpu* device = gpu();
  if (!device || w <= 0 || h <= 0) return {};
  GpuTex* picture = viewTexture(view);
  RenderTarget target;
  target.create(w, h, TexFormat::RGBA8);
  if (!target.tex) return {};
  target.bind(true, {0, 0, 0, 1});
  BlitOpts copy;
  copy.blend = false;
  // The rectangle starts at y = h with height -h, which turns the picture over. A view without a
  // texture is no failure: the target keeps its opaque black clear.
  if (picture) blit(picture, rectMatrix(0, h, w, -h, w, h), copy);

  QImage image = readTargets({&target}).front();
  target.dispose();
  return image;
}

std::vector<QImage> Compositor::readTargets(const std::vector<const RenderTarget*>& targets) {
  std::vector<QImage> images(targets.size());
  Gpu* device = gpu();
  if (!device) return images;
  // The callbacks may outlive this call when the device never delivers.
  struct Result {
    QImage image;
    bool delivered = false;
  };
  std::vector<std::shared_ptr<Result>> results;
  for (const RenderTarget* target : targets) {
    // The empty entry goes in before the checks, so a skipped target still holds its place and
    // results[i] stays matched to targets[i].
    results.push_back(nullptr);
    const int w = target ? target->width : 0, h = target ? target->height : 0;
    if (!target || !target->tex || w <= 0 || h <= 0) continue;
    auto result = std::make_shared<Result>();
    result->image = QImage(w, h, QImage::Format_RGBA8888_Premultiplied);
    // The callback owns a share of the result and copies of the sizes, nothing of this stack
    // frame, so a late delivery still writes to live memory.
    device->readBack(target->tex, [result, w, h](const QByteArray& bytes) {
      const qsizetype row = qsizetype(w) * 4;
      // Too few bytes leave the result undelivered and its image null: a 4 by 2 target needs 2
      // rows of 16, 32 bytes.
      if (bytes.size() < row * h) return;
      for (int y = 0; y < h; ++y)
        std::memcpy(result->image.scanLine(y), bytes.constData() + row * y,
                    static_cast<size_t>(row));
      result->delivered = true;
    });
    results.back() = std::move(result);
  }
  const auto waiting = [&] {
    for (const auto& r : results)
      if (r && !r->delivered) return true;
    return false;
  };
  const bool asked =
      std::any_of(results.begin(), results.end(), [](const auto& r) { return r != nullptr; });
  if (asked) {
    device->submit(true);
    // Stops as soon as every read is in, and after 1000 polls at the latest.
    for (int i = 0; i < 1000 && waiting(); ++i) device->poll();
  }
  for (std::size_t i = 0; i < results.size(); ++i)
    if (results[i] && results[i]->delivered) images[i] = std::move(results[i]->image);
  return images;
}

QImage Compositor::readImage(const ViewKind& view) {
  QImage image;
  runSync([&] { image = readNow(view, width_, height_); });
  return image;
}

QImage Compositor::readSmall(const ViewKind& view, int width, int height) {
  QImage image;
  runSync([&] { image = readNow(view, width, height); });
  return image;
}

bool Compositor::readView(const ViewKind& view, int width, int height, Bytes& rgba) {
  // If either size is zero or less, the view is read at the compositor's own size.
  const QImage image = width > 0 && height > 0 ? readSmall(view, width, height) : readImage(view);
  if (image.isNull()) return false;
  const std::size_t row = std::size_t(image.width()) * 4;
  // Rows are packed without gaps; on failure `rgba` is left as it was.
  rgba.resize(row * image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(rgba.data() + row * y, image.constScanLine(y), row);
  return true;
}

std::string Compositor::findInputKey(const std::string& text) {
  std::string key;
  runSync([&] {
    if (!frameState_) return;
    // The key is copied within the task, while the frame state is at hand; no match leaves it
    // empty.
    if (const InputState* input = frameState_->find(text)) key = input->key;
  });
  return key;
}

}  // namespace brv::render
