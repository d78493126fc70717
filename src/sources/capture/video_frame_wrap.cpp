/*
 * Turns a Qt video frame into the engine's frame, without copying pixels where the layout allows
 * it. After mapping, frameFromVideoFrame takes one of three ways: planar 4:2:2 is converted to
 * RGBA here, the layouts known to wrapOf are pointed at in place, and the rest go through Qt's own
 * image conversion. A frame that cannot be mapped or converted gives null.
 */
#include "sources/capture/video_frame_wrap.h"

#include <QVideoFrame>
#include <algorithm>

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

int matrixOf(const QVideoFrameFormat& format, int height) {
  switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT601:
      return 601;
    case QVideoFrameFormat::ColorSpace_BT709:
      return 709;
    default:
      // Any other or unstated colour space is decided by height: 480 rows give 601, 720 rows give
      // 709.
      return height < 720 ? 601 : 709;
  }
}

// Whether a mapped plane holds `rows` rows of `columns` bytes.
bool planeHolds(const QVideoFrame& frame, int plane, int columns, int rows) {
  const int stride = frame.bytesPerLine(plane);
  // The last row needs only its columns, not the full stride: 640 columns, stride 704 and 480 rows
  // need 704 * 479 + 640 = 337856 bytes. The 64-bit product cannot overflow on large frames.
  return frame.bits(plane) && stride >= columns &&
         qint64(frame.mappedBytes(plane)) >= qint64(stride) * (rows - 1) + columns;
}

// The mapped 4:2:2 frame as an image; null when its planes are too small.
QImage convertYuv422p(const QVideoFrame& frame) {
  const int w = frame.width();
  const int h = frame.height();
  // Chroma is half as wide, rounded up, but full height. A width of 5 needs 3 samples, as pixel 4
  // reads sample 2.
  const int cw = (w + 1) / 2;
  if (w < 1 || h < 1 || frame.planeCount() < 3 || !planeHolds(frame, 0, w, h) ||
      !planeHolds(frame, 1, cw, h) || !planeHolds(frame, 2, cw, h))
    return {};
  const uchar* const planes[3] = {frame.bits(0), frame.bits(1), frame.bits(2)};
  const int strides[3] = {frame.bytesPerLine(0), frame.bytesPerLine(1), frame.bytesPerLine(2)};
  const QVideoFrameFormat format = frame.surfaceFormat();
  return imageFromYuv422p(planes, strides, w, h, matrixOf(format, h),
                          format.colorRange() == QVideoFrameFormat::ColorRange_Full);
}

}  // namespace

QImage imageFromYuv422p(const uchar* const planes[3], const int strides[3], int width,
                        int height, int matrix, bool fullRange) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) return image;
  // Red from V, blue from U, green from both, per matrix.
  const double kr = matrix == 709 ? 0.2126 : 0.299;
  const double kb = matrix == 709 ? 0.0722 : 0.114;
  const double kg = 1 - kr - kb;
  // Limited-range luma runs from 16 to 235 and is stretched to the full range: 235 gives (235 -
  // 16) * 255 / 219 = 255. Chroma spans 224 steps around 128.
  const double yScale = fullRange ? 1.0 : 255.0 / 219;
  const double cScale = fullRange ? 1.0 : 255.0 / 224;
  const double yOffset = fullRange ? 0 : 16;
  // Adding 0.5 makes the cut to a whole number round, and the clamp catches colours that fall
  // outside the byte range.
  const auto clamp = [](double v) { return uchar(std::clamp(v + 0.5, 0.0, 255.0)); };
  for (int y = 0; y < height; ++y) {
    const uchar* lum = planes[0] + std::ptrdiff_t(y) * strides[0];
    const uchar* cb = planes[1] + std::ptrdiff_t(y) * strides[1];
    const uchar* cr = planes[2] + std::ptrdiff_t(y) * strides[2];
    uchar* out = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const double l = (lum[x] - yOffset) * yScale;
      // Two neighbouring pixels share one chroma sample: x = 6 and x = 7 both read sample 3.
      const double u = (cb[x / 2] - 128) * cScale;
      const double v = (cr[x / 2] - 128) * cScale;
      out[4 * x] = clamp(l + 2 * (1 - kr) * v);
      // Luma is kr, kg and kb times red, green and blue, so green is what remains after the red
      // and blue shares, divided by kg.
      out[4 * x + 1] = clamp(l - (2 * kb * (1 - kb) * u + 2 * kr * (1 - kr) * v) / kg);
      out[4 * x + 2] = clamp(l + 2 * (1 - kb) * u);
      out[4 * x + 3] = 255;
    }
  }
  return image;
}

std::shared_ptr<const VideoFrame> frameFromVideoFrame(const QVideoFrame& source) {
  // The copy shares the pixel buffer with the source and keeps it alive after the caller's frame
  // is gone.
  auto held = std::make_shared<QVideoFrame>(source);
  if (!held->isValid() || !held->map(QVideoFrame::ReadOnly)) return nullptr;
  const int w = held->width();
  const int h = held->height();
  if (held->pixelFormat() == QVideoFrameFormat::Format_YUV422P) {
    const QImage image = convertYuv422p(*held);
    // The image holds converted pixels of its own, so the mapping can end here.
    held->unmap();
    return image.isNull() ? nullptr : frameFromImage(image);
  }
  Wrap wrap{};
  if (!wrapOf(held->pixelFormat(), wrap)) {
    // The mapping is given up first, because toImage does its own.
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
    // These pointers lead into the mapped buffer and are valid only until unmap, which is why the
    // frame needs the owner set below.
    frame->data[p] = held->bits(p);
    frame->stride[p] = held->bytesPerLine(p);
  }
  const QVideoFrameFormat format = held->surfaceFormat();
  frame->matrix = matrixOf(format, h);
  frame->fullRange = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
  // The rows are not reordered; a bottom-up frame is only marked as such.
  if (format.scanLineDirection() == QVideoFrameFormat::BottomToTop) frame->topDown = false;
  // The pixels stay mapped while any reference to the frame lives.
  frame->owner = std::shared_ptr<void>(held.get(), [held](void*) mutable {
    // This deleter frees nothing through its pointer argument. It holds the QVideoFrame itself,
    // ends the mapping and only then lets go of the buffer.
    held->unmap();
    held.reset();
  });
  return frame;
}

}  // namespace brv
