/*
 * Brings a captured UYVY or NV12 picture into an encoder frame by one of three ways: sharing its
 * pixels, copying them, or scaling with libswscale. sharedFrame takes only a whole picture that
 * already fits and returns null for the rest, which convertFrame then copies or scales. Both round
 * the crop corner in the same way, so they agree on what counts as uncropped.
 */
#include "outputs/enc/frame_convert.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace brv::enc {

bool convertFrame(const CapturedFrame& frame, const VideoSpec& setup, bool fullRange, AVFrame* out,
                  SwsContext** scaler) {
  // Both formats share colour between two neighbouring columns, and NV12 also between two rows, so
  // an odd corner would split a pair. A crop of 7 becomes 6, and -3 becomes 0.
  const int x = std::max(0, setup.cropX) & ~1;
  const int y = std::max(0, setup.cropY) & ~1;
  const int w = std::min(frame.width - x, setup.width);
  const int h = std::min(frame.height - y, setup.height);
  if (w < 1 || h < 1) return false;

  const std::uint8_t* src[4] = {nullptr, nullptr, nullptr, nullptr};
  int stride[4] = {0, 0, 0, 0};
  AVPixelFormat srcFormat;
  const size_t have = frame.pixels.size();
  const size_t fw = static_cast<size_t>(frame.width), fh = static_cast<size_t>(frame.height);
  if (frame.format == kFormatUyvy) {
    if (have < fw * fh * 2) return false;
    src[0] = frame.pixels.data() + 2 * fw * y + 2 * x;
    stride[0] = 2 * frame.width;
    srcFormat = AV_PIX_FMT_UYVY422;
  } else if (frame.format == kFormatNv12) {
    if (have < fw * fh * 3 / 2) return false;
    src[0] = frame.pixels.data() + static_cast<size_t>(y) * fw + x;
    // The colour plane follows the full brightness plane and has half its rows. At 1920x1080 with
    // a crop of (100, 50) it is read from 2073600 + 25 * 1920 + 100.
    src[1] = frame.pixels.data() + fw * fh + static_cast<size_t>(y / 2) * fw + x;
    stride[0] = stride[1] = frame.width;
    srcFormat = AV_PIX_FMT_NV12;
  } else {
    return false;
  }

  const auto dstFormat = static_cast<AVPixelFormat>(out->format);
  if (srcFormat == dstFormat && w == out->width && h == out->height) {
    av_image_copy(out->data, out->linesize, src, stride, dstFormat, w, h);
    return true;
  }
  *scaler = sws_getCachedContext(*scaler, w, h, srcFormat, out->width, out->height, dstFormat, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
  if (!*scaler) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(dstFormat);
  const bool rgb = desc && (desc->flags & AV_PIX_FMT_FLAG_RGB);
  const int* coeffs = sws_getCoefficients(SWS_CS_ITU709);
  // Input is taken as limited-range Rec. 709. Full range is asked for only when the output is not
  // RGB.
  sws_setColorspaceDetails(*scaler, coeffs, 0, coeffs, (fullRange && !rgb) ? 1 : 0, 0, 1 << 16, 1 << 16);
  sws_scale(*scaler, src, stride, 0, h, out->data, out->linesize);
  return true;
}

AVFrame* sharedFrame(const std::shared_ptr<const CapturedFrame>& frame, const VideoSpec& setup,
                     int format) {
  if (!frame || frame->width != setup.width || frame->height != setup.height) return nullptr;
  if ((std::max(0, setup.cropX) & ~1) != 0 || (std::max(0, setup.cropY) & ~1) != 0) return nullptr;
  const size_t w = static_cast<size_t>(frame->width), h = static_cast<size_t>(frame->height);
  size_t bytes = 0;
  if (frame->format == kFormatNv12 && format == AV_PIX_FMT_NV12)
    bytes = w * h * 3 / 2;
  else if (frame->format == kFormatUyvy && format == AV_PIX_FMT_UYVY422)
    bytes = w * h * 2;
  if (bytes == 0 || frame->pixels.size() < bytes) return nullptr;

  // The buffer holds the picture; the encoder only reads it.
  auto* held = new std::shared_ptr<const CapturedFrame>(frame);
  auto* data = const_cast<std::uint8_t*>(frame->pixels.data());
  // The callback runs when the last reference goes and drops the hold on the picture. The pixels
  // themselves belong to the picture, so the data pointer is not freed.
  AVBufferRef* buffer = av_buffer_create(
      data, bytes,
      [](void* opaque, std::uint8_t*) {
        delete static_cast<std::shared_ptr<const CapturedFrame>*>(opaque);
      },
      held, AV_BUFFER_FLAG_READONLY);
  // No buffer exists to run the callback, so the hold is deleted by hand. Below, unreferencing the
  // buffer does it, and a second delete would free it twice.
  if (!buffer) {
    delete held;
    return nullptr;
  }
  AVFrame* out = av_frame_alloc();
  if (!out) {
    av_buffer_unref(&buffer);
    return nullptr;
  }
  out->format = format;
  out->width = frame->width;
  out->height = frame->height;
  out->buf[0] = buffer;
  out->data[0] = data;
  if (format == AV_PIX_FMT_NV12) {
    out->data[1] = data + w * h;
    out->linesize[0] = out->linesize[1] = frame->width;
  } else {
    out->linesize[0] = 2 * frame->width;
  }
  return out;
}

}  // namespace brv::enc
