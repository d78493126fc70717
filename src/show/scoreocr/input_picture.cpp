/*
 * Converts the source's current frame when the CPU can read it, and otherwise reads back the
 * compositor's drawing of the input. An unknown key, no compositor or an empty read-back gives a
 * null image.
 */
#include "show/scoreocr/input_picture.h"

#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "engine/view_kind.h"
#include "render/compositor/compositor.h"
#include "show/scoreocr/frame_image.h"

namespace brv::ocr {

QImage inputPicture(Engine& engine, const std::string& inputKey) {
  if (!std::as_const(Store::get()).input(inputKey)) return {};
  if (Source* source = engine.sources().source(inputKey)) {
    // Holding the pointer keeps the frame alive until its conversion ends.
    const std::shared_ptr<const VideoFrame> frame = source->feed->current();
    if (frame && cpuReadable(*frame)) return frameToImage(*frame, QRect(), 1);
  }
  render::Compositor* compositor = render::compositor();
  if (!compositor) return {};
  engine.makeCurrent();
  ViewKind view;
  view.kind = ViewKind::kInput;
  view.key = inputKey;
  view.index = 1;  // the input's whole frame
  const QImage image = compositor->readImage(view);
  if (image.isNull()) return {};
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace brv::ocr
