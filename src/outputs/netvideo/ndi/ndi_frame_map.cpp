/*
 * Checks a received picture's header, then builds a frame that either points into the runtime's
 * buffer or holds a copy with opaque alpha. The checks run from cheap to costly, and each relies
 * on those before it: layout, stride, size limits, then readable memory. No pixel is touched until
 * all have passed. Separate helpers derive the frame rate and the time stamp.
 */
#include "outputs/netvideo/ndi/ndi_frame_map.h"

#include <chrono>
#include <cstring>

#include "outputs/netvideo/common/frame_limits.h"
#include "outputs/netvideo/common/readable_span.h"

namespace brv::ndi {

namespace {

// Bytes of one row of the first plane, for the stride check.
int rowBytes(std::uint32_t cc, int width) {
  if (cc == kUyvy || cc == kUyva) return width * 2;
  if (cc == kBgra || cc == kRgba || cc == kBgrx || cc == kRgbx) return width * 4;
  return width;  // the planar layouts' luma rows
}

bool known(std::uint32_t cc) {
  for (std::uint32_t k : {kUyvy, kUyva, kBgra, kRgba, kNv12, kI420, kYv12, kBgrx, kRgbx})
    if (cc == k) return true;
  return false;
}

// Bytes the planes of a picture span from its first byte, as the layout
// places them with the line stride.
std::int64_t spannedBytes(std::uint32_t cc, std::int64_t width, std::int64_t height,
                          std::int64_t stride) {
  const std::int64_t plane0 = height * stride;
  if (cc == kUyva) return plane0 + width * height;
  // Chroma rows round up, so 5 luma rows have 3. At 1920x1080 with stride 1920 this is 2,073,600 +
  // 1,036,800 = 3,110,400 bytes.
  if (cc == kNv12) return plane0 + stride * ((height + 1) / 2);
  if (cc == kI420 || cc == kYv12) return plane0 + 2 * (stride / 2) * ((height + 1) / 2);
  return plane0;
}

}  // namespace

MappedFrame mapVideo(const video_frame_v2_t& in, std::shared_ptr<void> owner) {
  MappedFrame out;
  if (!in.p_data || in.xres <= 0 || in.yres <= 0 || in.line_stride_in_bytes <= 0) {
    out.refusal = "empty picture";
    return out;
  }
  const std::uint32_t cc = in.FourCC;
  // Must come before the stride check, because rowBytes treats any code it does not list as
  // planar.
  if (!known(cc)) {
    out.refusal = "unsupported FourCC " + std::to_string(cc);
    return out;
  }
  const int stride = in.line_stride_in_bytes;
  if (stride < rowBytes(cc, in.xres)) {
    out.refusal = "line stride " + std::to_string(stride) + " shorter than a row";
    return out;
  }
  const std::int64_t spanned = spannedBytes(cc, in.xres, in.yres, stride);
  // Comes before the readability check, so a huge declared size is refused without walking its
  // pages.
  out.refusal = netin::pictureRefusal(in.xres, in.yres, spanned);
  if (!out.refusal.empty()) return out;
  // The runtime gives no payload length with a picture: whatever it
  // checked, a buffer shorter than the header says is never shown.
  if (!netin::readableSpan(in.p_data, spanned)) {
    out.refusal = "the picture's data is shorter than its header says (" + std::to_string(in.xres) +
                  "x" + std::to_string(in.yres) + ")";
    return out;
  }
  std::uint8_t* d = in.p_data;
  const std::size_t plane0 = std::size_t(in.yres) * stride;
  if (cc == kBgrx || cc == kRgbx) {
    auto f = VideoFrame::allocate(cc == kBgrx ? PixFmt::Bgra : PixFmt::Rgba, in.xres, in.yres);
    // A failed allocation drops the picture with an empty refusal, so callers must test the frame
    // and not the text.
    if (!f) return out;
    for (int y = 0; y < in.yres; ++y) {
      std::uint8_t* row = f->data[0] + std::size_t(y) * f->stride[0];
      std::memcpy(row, d + std::size_t(y) * stride, std::size_t(in.xres) * 4);
      for (int x = 0; x < in.xres; ++x) row[x * 4 + 3] = 255;
    }
    out.frame = std::move(f);
    // The copy does not keep the owner, so the runtime's buffer is no longer needed for this
    // frame.
    out.copied = true;
    return out;
  }
  auto f = std::make_shared<VideoFrame>();
  f->width = in.xres;
  f->height = in.yres;
  f->data[0] = d;
  f->stride[0] = stride;
  if (cc == kUyvy) {
    f->format = PixFmt::Uyvy;
  } else if (cc == kUyva) {
    f->format = PixFmt::UyvyAlpha;
    f->data[1] = d + plane0;
    f->stride[1] = in.xres;
  } else if (cc == kBgra) {
    f->format = PixFmt::Bgra;
  } else if (cc == kRgba) {
    f->format = PixFmt::Rgba;
  } else if (cc == kNv12) {
    f->format = PixFmt::Nv12;
    f->data[1] = d + plane0;
    f->stride[1] = stride;
  } else {  // I420, YV12
    f->format = PixFmt::I420;
    std::uint8_t* first = d + plane0;
    // Each chroma plane has half the stride and half the rows, rounded up; the second starts right
    // after the first.
    std::uint8_t* second = first + std::size_t(stride / 2) * ((in.yres + 1) / 2);
    // The frame is always labelled I420, so YV12's planes are swapped here to put them in I420
    // order.
    f->data[1] = cc == kI420 ? first : second;
    f->data[2] = cc == kI420 ? second : first;
    f->stride[1] = f->stride[2] = stride / 2;
  }
  // The planes point into the runtime's buffer, which must live as long as this frame does.
  f->owner = std::move(owner);
  out.frame = std::move(f);
  return out;
}

double frameRate(const video_frame_v2_t& in) {
  double rate = in.frame_rate_D >= 1 ? double(in.frame_rate_N) / in.frame_rate_D : 0;
  // 25 interlaced pictures become 50 and 29.97 become 59.94, while a rate of 50 is left alone.
  if (in.frame_format_type == frame_format_type_interleaved && rate < 35) rate *= 2;
  return rate;
}

std::int64_t frameTimeUs(std::int64_t timestamp) {
  // Ten units of 100 ns make a microsecond. Zero, negative values and INT64_MAX are not taken as
  // times and use the clock instead.
  if (timestamp >= 1 && timestamp <= INT64_MAX - 1) return timestamp / 10;
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace brv::ndi
