/*
 * Turns a target text into a view and gives that view's pixels as a QImage, from the reader set by
 * setViewReader() or else from the compositor. An unknown input throws, while a failed read gives
 * a null image that callers must test for.
 */
#include "workspace/freeze/view_grab.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "engine/compositor.h"
#include "engine/engine.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::workspace {
namespace {

ViewReader& reader() {
  static ViewReader r;
  return r;
}

QImage readFromCompositor(Engine& engine, const ViewKind& view) {
  Compositor* compositor = engine.compositor();
  if (!compositor) return {};
  // The read needs the engine's graphics context current on this thread.
  engine.makeCurrent();
  Compositor::Bytes rgba;
  if (!compositor->readView(view, 0, 0, rgba)) return {};
  const int w = compositor->outputWidth(), h = compositor->outputHeight();
  // Four bytes a pixel: 1920 by 1080 needs 8294400. A shorter buffer would be read past its end
  // below.
  if (w <= 0 || h <= 0 || rgba.size() < std::size_t(w) * h * 4) return {};
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < h; ++y)
    std::copy_n(rgba.data() + std::size_t(w) * 4 * y, w * 4, image.scanLine(y));
  return image;
}

}  // namespace

void setViewReader(ViewReader r) { reader() = std::move(r); }

QImage grabView(Engine& engine, const std::string& target) {
  ViewKind view;
  if (target.empty() || target == "Output") {
    view.kind = ViewKind::kOutput;
  } else if (target == "Preview") {
    view.kind = ViewKind::kPreview;
  } else {
    // "Output" and "Preview" are matched first, so an input with such a title must be named by
    // number or key.
    const InputState* input = engine.resolve(target, false);
    if (!input) throw ApiError("Input not found: " + target);
    view.kind = ViewKind::kInput;
    view.key = input->key;
  }
  return reader() ? reader()(view) : readFromCompositor(engine, view);
}

bool savePicture(const QImage& image, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The conversion drops the alpha channel.
  return image.convertToFormat(QImage::Format_RGB888).save(path, "PNG");
}

}  // namespace brv::workspace
