/*
 * Provides the picture and geometry helpers for videos shown on a slide, and the special members
 * of their player. frameToRgba converts a frame held in memory into a picture of the same size,
 * and videoRect turns a video's fractions of the slide into a pixel rectangle on the canvas. The
 * two share no state and answer unusable input with a null picture or an empty rectangle.
 */
#include "sources/presentation/slide_video.h"

#include <cmath>

extern "C" {
#include <libswscale/swscale.h>
}

#include "sources/media/media_source.h"

namespace brv::presentation {

// Defined here because the header only forward-declares MediaSource, and destroying the unique_ptr
// to it needs the full type.
SlideVideoPlayer::SlideVideoPlayer() = default;
SlideVideoPlayer::SlideVideoPlayer(SlideVideoPlayer&&) noexcept = default;
SlideVideoPlayer& SlideVideoPlayer::operator=(SlideVideoPlayer&&) noexcept = default;
SlideVideoPlayer::~SlideVideoPlayer() = default;

namespace {

AVPixelFormat avFormat(PixFmt format) {
  switch (format) {
    case PixFmt::Rgba:
    case PixFmt::RgbaPremultiplied:
      return AV_PIX_FMT_RGBA;
    case PixFmt::Bgra:
    case PixFmt::BgraPremultiplied:
      return AV_PIX_FMT_BGRA;
    case PixFmt::Nv12:
      return AV_PIX_FMT_NV12;
    case PixFmt::I420:
      return AV_PIX_FMT_YUV420P;
    case PixFmt::Uyvy:
      return AV_PIX_FMT_UYVY422;
    case PixFmt::Yuyv:
      return AV_PIX_FMT_YUYV422;
    default:
      return AV_PIX_FMT_NONE;
  }
}

int even(int v) { return v & ~1; }

}  // namespace

QImage frameToRgba(const VideoFrame& frame) {
  const AVPixelFormat from = avFormat(frame.format);
  if (from == AV_PIX_FMT_NONE || !frame.data[0] || frame.width < 1 || frame.height < 1 ||
      frame.bitDepth != 8)
    return {};
  QImage out(frame.width, frame.height, QImage::Format_RGBA8888);
  SwsContext* sws = sws_getContext(frame.width, frame.height, from, frame.width, frame.height,
                                   AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
  if (!sws) return {};
  // The conversion from YUV depends on the frame's matrix and range: 601 selects BT.601, other
  // values BT.709, and the output is set to full range. Brightness, contrast and saturation are
  // read first and handed back unchanged.
  if (from == AV_PIX_FMT_YUV420P || from == AV_PIX_FMT_NV12) {
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0)
      sws_setColorspaceDetails(sws, sws_getCoefficients(frame.matrix == 601 ? SWS_CS_ITU601 : SWS_CS_ITU709),
                               frame.fullRange ? 1 : 0, table, 1, brightness, contrast, saturation);
  }
  const std::uint8_t* const src[3] = {frame.data[0], frame.data[1], frame.data[2]};
  const int srcStride[3] = {frame.stride[0], frame.stride[1], frame.stride[2]};
  std::uint8_t* dst[1] = {out.bits()};
  const int dstStride[1] = {static_cast<int>(out.bytesPerLine())};
  sws_scale(sws, src, srcStride, 0, frame.height, dst, dstStride);
  sws_freeContext(sws);
  if (frame.opaque || from != AV_PIX_FMT_RGBA) {
    for (int y = 0; y < out.height(); ++y) {
      uchar* row = out.scanLine(y);
      for (int x = 0; x < out.width(); ++x) row[x * 4 + 3] = 255;
    }
  }
  return out;
}

QRect videoRect(double x, double y, double w, double h, const QRect& slide, const QRect& bounds) {
  // On a slide at 0,0 of 1920x1080, x 0.13 gives 249.6, truncated to 249 and made even as 248; w
  // 0.33 gives 633.6, which ends as 632.
  QRect r(even(slide.left() + static_cast<int>(std::trunc(x * slide.width()))),
          even(slide.top() + static_cast<int>(std::trunc(y * slide.height()))),
          even(static_cast<int>(std::trunc(w * slide.width()))),
          even(static_cast<int>(std::trunc(h * slide.height()))));
  if (!bounds.contains(r) || r.width() < 2 || r.height() < 2) {
    r = r.intersected(bounds);
    // Clipping to a canvas with an odd side can leave an odd size, so both are made even again.
    r.setWidth(even(r.width()));
    r.setHeight(even(r.height()));
    if (r.width() < 2 || r.height() < 2) return {};
  }
  return r;
}

}  // namespace brv::presentation
