#include "sources/capture/video_frame_wrap.h"

#include <QImage>
#include <QVideoFrame>

#include "sources/base/frame_from_image.h"

namespace brv {

namespace {

struct Wrap {
  PixFmt format;
  int planes;
};

bool wrapOf(QVideoFrameFormat::PixelFormat f, Wrap& out) {
  using F = QVideoFrameFormat;
  switch (f) {
    case F::Format_BGRA8888:
    case F::Format_BGRX8888:
      out = {PixFmt::Bgra, 1};
      return true;
    case F::Format_BGRA8888_Premultiplied:
      out = {PixFmt::BgraPremultiplied, 1};
      return true;
    case F::Format_RGBA8888:
    case F::Format_RGBX8888:
      out = {PixFmt::Rgba, 1};
      return true;
    case F::Format_YUV420P:
      out = {PixFmt::I420, 3};
      return true;
    case F::Format_UYVY:
      out = {PixFmt::Uyvy, 1};
      return true;
    case F::Format_YUYV:
      out = {PixFmt::Yuyv, 1};
      return true;
    case F::Format_NV12:
      out = {PixFmt::Nv12, 2};
      return true;
    default:
      return false;
  }
}

}  // namespace

std::shared_ptr<const VideoFrame> frameFromVideoFrame(const QVideoFrame& source) {
  auto held = std::make_shared<QVideoFrame>(source);
  if (!held->isValid() || !held->map(QVideoFrame::ReadOnly)) return nullptr;
  const int w = held->width();
  const int h = held->height();
  Wrap wrap{};
  if (!wrapOf(held->pixelFormat(), wrap)) {
    held->unmap();
    const QImage image = held->toImage();
    if (image.isNull()) return nullptr;
    return frameFromImage(image);
  }
  auto frame = std::make_shared<VideoFrame>();
  frame->format = wrap.format;
  frame->width = w;
  frame->height = h;
  for (int p = 0; p < wrap.planes; ++p) {
    frame->data[p] = held->bits(p);
    frame->stride[p] = held->bytesPerLine(p);
  }
  const QVideoFrameFormat format = held->surfaceFormat();
  switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT601:
      frame->matrix = 601;
      break;
    case QVideoFrameFormat::ColorSpace_BT709:
      frame->matrix = 709;
      break;
    default:
      frame->matrix = h < 720 ? 601 : 709;
  }
  frame->fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
  if (format.scanLineDirection() == QVideoFrameFormat::BottomToTop) frame->topDown = false;
  // The pixels stay mapped while any reference to the frame lives.
  frame->owner = std::shared_ptr<void>(held.get(), [held](void*) mutable {
    held->unmap();
    held.reset();
  });
  return frame;
}

}  // namespace brv
