/*
 * Turns decoded pictures into shared frames by one of two routes. convert first tries to wrap the
 * picture, which shares its planes, and falls back to swscale when the layout is not supported or
 * the rows run bottom-up. scale always goes through swscale and produces RGBA. Each route has its
 * own cached context, kept between calls and freed with the object, so an instance carries state
 * from one picture to the next and concurrent calls on it need outside locking.
 */
#include "sources/media/frame_conv.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace brv {

namespace {

// The frame keeps its own reference to the decoded planes.
std::shared_ptr<void> keepAlive(const AVFrame* frame) {
  // Cloning a reference-counted frame adds references to its buffers and copies no pixels. The
  // deleter drops them when the last user of the shared frame lets go, so the decoder may reuse
  // its own AVFrame at once.
  AVFrame* clone = av_frame_clone(frame);
  if (!clone) return nullptr;
  return std::shared_ptr<void>(clone, [](void* p) {
    AVFrame* f = static_cast<AVFrame*>(p);
    av_frame_free(&f);
  });
}

// A planar YUV layout the GPU reads as code 9 (three planes) or 10 (luma and
// interleaved chroma); 0 otherwise.
int otherPlanarYuv(const AVPixFmtDescriptor* d) {
  constexpr auto kExcluded = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL |
                             AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT |
                             AV_PIX_FMT_FLAG_HWACCEL;
  // The excluded flags rule out layouts whose samples are not plain little-endian integers in
  // memory, or that carry RGB, alpha or a palette.
  if (!d || (d->flags & kExcluded) || !(d->flags & AV_PIX_FMT_FLAG_PLANAR)) return 0;
  if (d->nb_components != 3 || d->log2_chroma_w > 1 || d->log2_chroma_h > 1) return 0;
  const AVComponentDescriptor& y = d->comp[0];
  const AVComponentDescriptor& cb = d->comp[1];
  const AVComponentDescriptor& cr = d->comp[2];
  if (y.depth < 8 || y.depth > 16 || y.plane != 0) return 0;
  // Step is the distance in bytes between samples, so depths above 8 bits need two. For 10-bit
  // P010, luma steps by 2 and the shared chroma plane by 4, giving 10; yuv420p10 has three planes
  // stepping by 2, giving 9.
  const int step = y.depth > 8 ? 2 : 1;
  if (y.step != step) return 0;
  // The offset test demands Cb before Cr. NV21 stores them the other way round, so it gets 0 and
  // is converted.
  if (cb.plane == 1 && cr.plane == 1 && cb.step == 2 * step && cr.step == 2 * step &&
      cb.offset < cr.offset)
    return 10;
  if (cb.plane == 1 && cr.plane == 2 && cb.step == step && cr.step == step) return 9;
  return 0;
}

// Any matrix other than 601 uses the 709 coefficients, 2020 included. The last three arguments are
// neutral: brightness 0, and contrast and saturation of 1.0 in 16.16 fixed point.
void setColourDetails(SwsContext* ctx, int matrix, bool srcFull, bool dstFull) {
  const int* coeffs = sws_getCoefficients(matrix == 601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
  sws_setColorspaceDetails(ctx, coeffs, srcFull ? 1 : 0, coeffs, dstFull ? 1 : 0, 0, 1 << 16,
                           1 << 16);
}

}  // namespace

int colourMatrixOf(const AVFrame* frame) {
  switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
      return 709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return 601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return 2020;
    default:
      // Untagged pictures are judged by height: 576 lines gives 601, 720 or 1080 gives 709.
      return frame->height < 720 ? 601 : 709;
  }
}

// YUVJ formats are full range by definition, so they count even when the range field is unset.
bool fullRangeOf(const AVFrame* frame) {
  const auto fmt = static_cast<AVPixelFormat>(frame->format);
  return frame->color_range == AVCOL_RANGE_JPEG || fmt == AV_PIX_FMT_YUVJ420P ||
         fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUVJ444P;
}

FrameConv::~FrameConv() {
  sws_freeContext(conv_);
  sws_freeContext(scaler_);
}

// Returns null for a layout that cannot be shared, which convert takes as the signal to use
// swscale.
std::shared_ptr<const VideoFrame> FrameConv::wrap(const AVFrame* frame) {
  const auto fmt = static_cast<AVPixelFormat>(frame->format);
  PixFmt code;
  int planes = 1;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
  switch (fmt) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      code = PixFmt::I420, planes = 3;
      break;
    case AV_PIX_FMT_YUYV422:
      code = PixFmt::Yuyv;
      break;
    case AV_PIX_FMT_UYVY422:
      code = PixFmt::Uyvy;
      break;
    case AV_PIX_FMT_NV12:
      code = PixFmt::Nv12, planes = 2;
      break;
    case AV_PIX_FMT_RGBA:
      code = PixFmt::Rgba;
      break;
    case AV_PIX_FMT_BGRA:
      code = PixFmt::Bgra;
      break;
    default:
      switch (otherPlanarYuv(desc)) {
        case 9:
          code = PixFmt::PlanarYuv, planes = 3;
          break;
        case 10:
          code = PixFmt::SemiPlanarYuv, planes = 2;
          break;
        default:
          return nullptr;
      }
  }
  auto out = std::make_shared<VideoFrame>();
  out->owner = keepAlive(frame);
  if (!out->owner) return nullptr;
  // Plane pointers come from the clone, since that is what the owner keeps alive; the caller's
  // frame may be unreferenced or reused afterwards.
  const AVFrame* kept = static_cast<const AVFrame*>(out->owner.get());
  out->format = code;
  out->width = frame->width;
  out->height = frame->height;
  for (int i = 0; i < planes; ++i) {
    out->data[i] = kept->data[i];
    out->stride[i] = kept->linesize[i];
  }
  out->fullRange = fullRangeOf(frame);
  out->matrix = colourMatrixOf(frame);
  if (code == PixFmt::PlanarYuv || code == PixFmt::SemiPlanarYuv) {
    out->bitDepth = desc->comp[0].depth;
    // A shift above 0 means the sample sits in the high bits of its word: P010 has shift 6,
    // yuv420p10 has 0.
    out->msbAligned = desc->comp[0].shift > 0;
    out->chromaShiftX = desc->log2_chroma_w;
    out->chromaShiftY = desc->log2_chroma_h;
  }
  return out;
}

std::shared_ptr<const VideoFrame> FrameConv::convert(const AVFrame* frame) {
  if (!frame || frame->width <= 0 || frame->height <= 0) return nullptr;
  // A negative line size means the rows are stored bottom-up. Such a picture is not wrapped;
  // swscale accepts the negative stride and writes it top-down.
  if (frame->linesize[0] >= 0)
    if (auto wrapped = wrap(frame)) return wrapped;

  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const bool alpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
  // NV12 has no alpha plane, so pictures with alpha go to RGBA instead.
  const AVPixelFormat target = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_NV12;
  // The context is rebuilt only when size, source format or target changes. A failed build leaves
  // conv_ null, so the next call tries again even with the same values.
  if (!conv_ || convW_ != frame->width || convH_ != frame->height || convSrc_ != frame->format ||
      convDst_ != target) {
    sws_freeContext(conv_);
    conv_ = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                           frame->width, frame->height, target, SWS_BILINEAR, nullptr, nullptr,
                           nullptr);
    convW_ = frame->width, convH_ = frame->height, convSrc_ = frame->format, convDst_ = target;
    if (!conv_) return nullptr;
  }
  const int matrix = colourMatrixOf(frame);
  const bool full = fullRangeOf(frame);
  // Giving both sides the same matrix and range leaves the colours of a YUV source as they were,
  // so the tags set on the result below still describe it.
  if (target == AV_PIX_FMT_NV12) setColourDetails(conv_, matrix, full, full);
  auto out = VideoFrame::allocate(alpha ? PixFmt::Rgba : PixFmt::Nv12, frame->width, frame->height);
  if (!out) return nullptr;
  int dstStride[4] = {out->stride[0], out->stride[1], out->stride[2], 0};
  uint8_t* dst[4] = {out->data[0], out->data[1], out->data[2], nullptr};
  sws_scale(conv_, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  if (!alpha) {
    out->matrix = matrix;
    out->fullRange = full;
  }
  return out;
}

std::shared_ptr<const VideoFrame> FrameConv::scale(const AVFrame* frame, int width, int height) {
  if (!frame || width < 1 || height < 1) return nullptr;
  SwsContext* before = scaler_;
  // swscale returns the same context if the parameters match, and otherwise frees the old one
  // itself. The result must replace scaler_ at once, and the old pointer is good only for
  // comparison.
  scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height,
                                 static_cast<AVPixelFormat>(frame->format), width, height,
                                 AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) {
    // Forgetting the format makes the next scaler that succeeds receive its colour details.
    scaleColourSrc_ = -1;
    return nullptr;
  }
  if (scaler_ != before || scaleColourSrc_ != frame->format) {
    const int matrix = colourMatrixOf(frame) == 2020 ? 709 : colourMatrixOf(frame);
    // The output is RGBA, so it is set to full range whatever the source range is.
    setColourDetails(scaler_, matrix, fullRangeOf(frame), true);
    scaleColourSrc_ = frame->format;
  }
  auto out = VideoFrame::allocate(PixFmt::Rgba, width, height);
  if (!out) return nullptr;
  int dstStride[4] = {out->stride[0], 0, 0, 0};
  uint8_t* dst[4] = {out->data[0], nullptr, nullptr, nullptr};
  sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  return out;
}

}  // namespace brv
