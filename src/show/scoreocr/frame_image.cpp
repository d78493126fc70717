/*
 * Converts a video frame, or a rectangle of it thinned by a step, into an RGB image.
 * frameToImage() checks size and layout before any pixel is read, then has a PixelReader fill the
 * image row by row, with YuvToRgb doing the colour arithmetic. Frames held in a pixel buffer take
 * a detour through pixelBufferToImage(), which locks the buffer, describes its planes as a plain
 * frame and calls frameToImage() with that. A null image is the answer to whatever cannot be
 * converted, and frames with a CUDA context are among those.
 */
#include "show/scoreocr/frame_image.h"

#include <algorithm>
#include <cstring>

#include "engine/sources/pixel_buffer.h"
#include "show/scoreocr/gray.h"

namespace brv::ocr {

namespace {

// YCbCr to RGB for one frame's matrix and range. R, G and B are linear in
// Y', Cb' and Cr', so each sample's share is looked up per frame:
// R = Y' + 2 (1 - Kr) Cr', B = Y' + 2 (1 - Kb) Cb', and
// G = (Y' - Kr R - Kb B) / (1 - Kr - Kb) = Y' - gCr Cr' - gCb Cb'.
class YuvToRgb {
 public:
  explicit YuvToRgb(const VideoFrame& f) {
    // The BT.709 weights serve every matrix value other than 601 and 2020.
    double kr = 0.2126, kb = 0.0722;
    if (f.matrix == 601) {
      kr = 0.299;
      kb = 0.114;
    } else if (f.matrix == 2020) {
      kr = 0.2627;
      kb = 0.0593;
    }
    const double kg = 1 - kr - kb;
    // Shares in 1/65536 of a level, so a pixel costs integer additions.
    const auto fixed = [](double v) {
      return static_cast<std::int32_t>(roundHalfAway(v * 65536.0));
    };
    for (int v = 0; v < 256; ++v) {
      // Limited range is stretched to full: luma 16 becomes 0 and 235 becomes 255, while chroma is
      // centred on 128 and spans 16 to 240.
      const double y = f.fullRange ? v : (v - 16.0) * 255.0 / 219.0;
      const double c = f.fullRange ? v - 128.0 : (v - 128.0) * 255.0 / 224.0;
      y_[v] = fixed(y) + 32768;  // + one half: the shift below then rounds
      rCr_[v] = fixed(2 * (1 - kr) * c);
      bCb_[v] = fixed(2 * (1 - kb) * c);
      gCr_[v] = fixed(kr * 2 * (1 - kr) * c / kg);
      gCb_[v] = fixed(kb * 2 * (1 - kb) * c / kg);
    }
    // Looking up a shifted index replaces a clamp per channel: level -20 reads entry 364, which
    // holds 0, and level 300 reads entry 684, which holds 255.
    for (int i = 0; i < kClampSize; ++i)
      clamp_[i] = static_cast<std::uint8_t>(std::clamp(i - kClampOffset, 0, 255));
  }

  QRgb operator()(int y, int cb, int cr) const {
    const std::int32_t Y = y_[y];
    return qRgb(channel(Y + rCr_[cr]), channel(Y - gCr_[cr] - gCb_[cb]), channel(Y + bCb_[cb]));
  }

  // A row of NV12 at full resolution: each chroma pair serves two pixels.
  void nv12Row(const std::uint8_t* luma, const std::uint8_t* chroma, int x0, int n,
               QRgb* out) const {
    int j = 0;
    // An odd start is the second pixel of its pair, so it is done alone: x0 = 5 uses the chroma at
    // offset 4. The loop then begins at column 6.
    if (x0 & 1) {
      const std::uint8_t* c = chroma + (x0 - 1);
      out[j++] = (*this)(luma[x0], c[0], c[1]);
    }
    for (; j < n; j += 2) {
      const int x = x0 + j;
      const std::uint8_t* c = chroma + x;  // x is even here: the pair at (x / 2) * 2
      // The chroma shares are looked up once for both pixels, in contrast to the pixel-by-pixel
      // path.
      const std::int32_t r = rCr_[c[1]], g = -gCr_[c[1]] - gCb_[c[0]], b = bCb_[c[0]];
      const std::int32_t y0 = y_[luma[x]];
      out[j] = qRgb(channel(y0 + r), channel(y0 + g), channel(y0 + b));
      // When the count leaves a last pixel without a partner, nothing is written past the end of
      // the row.
      if (j + 1 < n) {
        const std::int32_t y1 = y_[luma[x + 1]];
        out[j + 1] = qRgb(channel(y1 + r), channel(y1 + g), channel(y1 + b));
      }
    }
  }

 private:
  // Levels from -384 to 639 cover every sum of the tables; negative sums
  // clamp to 0 whichever way they round.
  static constexpr int kClampOffset = 384, kClampSize = 1024;
  int channel(std::int32_t v) const { return clamp_[(v >> 16) + kClampOffset]; }

  std::int32_t y_[256], rCr_[256], bCb_[256], gCr_[256], gCb_[256];
  std::uint8_t clamp_[kClampSize];
};

// Samples deeper than 8 bits take a whole 16-bit word; the plane offsets and sampleAt() both
// depend on this.
int bytesPerSample(const VideoFrame& f) { return f.bitDepth >= 9 ? 2 : 1; }

// One sample of a 9- to 16-bit word or a byte.
int sampleAt(const std::uint8_t* p, const VideoFrame& f) {
  if (f.bitDepth < 9) return *p;
  // Low byte first. Samples aligned to the top just give their high byte; others are shifted down,
  // so 10-bit 512 becomes 512 >> 2 = 128. The limit of 255 catches words with bits set above their
  // depth.
  const int word = p[0] | (p[1] << 8);
  if (f.msbAligned) return word >> 8;
  return std::min(word >> (std::min(f.bitDepth, 16) - 8), 255);
}

// The planes and strides cover the frame's size for its layout.
bool layoutCovers(const VideoFrame& f) {
  const long long w = f.width;
  // A plane must exist, and its positive stride must hold one full row; bottom-up frames are
  // marked by topDown, not by a negative stride.
  const auto covers = [&](int plane, long long bytes) {
    return f.data[plane] != nullptr && f.stride[plane] > 0 && f.stride[plane] >= bytes;
  };
  // Rounded up, as the last column of an odd width still has its own chroma: width 5 needs 3
  // pairs.
  const long long half = (w + 1) / 2;
  switch (static_cast<int>(f.format)) {
    case 0:
    case 1:
    case 2:
    case 7:
      return covers(0, 4 * w);
    case 3:
      return covers(0, w) && covers(1, half * 2);
    case 4:
      return covers(0, w) && covers(1, half) && covers(2, half);
    case 5:
    case 6:
    case 8:
      return covers(0, half * 4);
    case 9:
    case 10: {
      // Checked before the shifts are used below and in at().
      if (f.chromaShiftX < 0 || f.chromaShiftX > 4 || f.chromaShiftY < 0 || f.chromaShiftY > 4)
        return false;
      const long long bps = bytesPerSample(f);
      // Chroma columns rounded up: width 5 with shift 1 gives (4 >> 1) + 1 = 3.
      const long long cw = ((w - 1) >> f.chromaShiftX) + 1;
      if (static_cast<int>(f.format) == 9)
        return covers(0, w * bps) && covers(1, cw * bps) && covers(2, cw * bps);
      return covers(0, w * bps) && covers(1, cw * 2 * bps);
    }
    default:
      // An unknown format needs only its first plane here, because readRow() paints it black
      // without reading it.
      return f.data[0] != nullptr;
  }
}

// Reads one pixel of the frame at memory row `row` (already flipped).
class PixelReader {
 public:
  // Keeps a reference, so the frame must outlive the reader; the colour tables are built once here
  // for the whole frame.
  explicit PixelReader(const VideoFrame& f) : f_(f), yuv_(f) {}

  // Pixels x0, x0 + step, ... of memory row `row`, n of them.
  void readRow(int row, int x0, int step, int n, QRgb* out) const {
    // Unthinned NV12 takes the paired path; with a larger step neighbouring output pixels no
    // longer share chroma, so it goes through the general loop.
    if (f_.format == PixFmt::Nv12 && step == 1) {
      yuv_.nv12Row(f_.data[0] + static_cast<std::ptrdiff_t>(row) * f_.stride[0],
                   f_.data[1] + static_cast<std::ptrdiff_t>(row / 2) * f_.stride[1], x0, n, out);
      return;
    }
    // The format is chosen once per row; inside the loop it is a template constant, so the switch
    // in at() need not be decided per pixel.
    switch (static_cast<int>(f_.format)) {
      case 0:
        return loop<0>(row, x0, step, n, out);
      case 1:
        return loop<1>(row, x0, step, n, out);
      case 2:
        return loop<2>(row, x0, step, n, out);
      case 3:
        return loop<3>(row, x0, step, n, out);
      case 4:
        return loop<4>(row, x0, step, n, out);
      case 5:
        return loop<5>(row, x0, step, n, out);
      case 6:
        return loop<6>(row, x0, step, n, out);
      case 7:
        return loop<7>(row, x0, step, n, out);
      case 8:
        return loop<8>(row, x0, step, n, out);
      case 9:
        return loop<9>(row, x0, step, n, out);
      case 10:
        return loop<10>(row, x0, step, n, out);
      default:
        std::fill_n(out, n, qRgb(0, 0, 0));
    }
  }

 private:
  template <int Code>
  void loop(int row, int x0, int step, int n, QRgb* out) const {
    for (int j = 0; j < n; ++j) out[j] = at<Code>(x0 + j * step, row);
  }

  template <int Code>
  QRgb at(int x, int row) const {
    const VideoFrame& f = f_;
    const std::uint8_t* r0 = f.data[0] + static_cast<std::ptrdiff_t>(row) * f.stride[0];
    switch (Code) {
      case 0:
      case 2: {
        const std::uint8_t* p = r0 + x * 4;
        const int a = f.opaque ? 255 : p[3];
        // The colour is scaled by its alpha, as if laid over black: 200 at alpha 128 gives 200 *
        // 128 / 255 = 100. An opaque frame ignores the alpha byte, whatever it holds.
        const int c0 = p[0] * a / 255, c1 = p[1] * a / 255, c2 = p[2] * a / 255;
        return Code == 0 ? qRgb(c0, c1, c2) : qRgb(c2, c1, c0);
      }
      case 1: {
        const std::uint8_t* p = r0 + x * 4;
        // The colour is taken as stored, without scaling by alpha; case 7 does the same with red
        // and blue swapped.
        return qRgb(p[0], p[1], p[2]);
      }
      case 7: {
        const std::uint8_t* p = r0 + x * 4;
        return qRgb(p[2], p[1], p[0]);
      }
      case 3: {
        const std::uint8_t* c =
            f.data[1] + static_cast<std::ptrdiff_t>(row / 2) * f.stride[1] + (x / 2) * 2;
        return yuv_(r0[x], c[0], c[1]);
      }
      case 4: {
        const std::ptrdiff_t cr = row / 2;
        // Chroma in two planes of its own, Cb in plane 1 and Cr in plane 2, each with its own
        // stride.
        return yuv_(r0[x], f.data[1][cr * f.stride[1] + x / 2],
                    f.data[2][cr * f.stride[2] + x / 2]);
      }
      case 5:
      case 8: {
        // Four bytes hold two pixels in the order Cb, Y, Cr, Y; an odd column takes the second Y.
        const std::uint8_t* g = r0 + (x / 2) * 4;
        return yuv_((x & 1) ? g[3] : g[1], g[0], g[2]);
      }
      case 6: {
        // The same grouping in the order Y, Cb, Y, Cr.
        const std::uint8_t* g = r0 + (x / 2) * 4;
        return yuv_((x & 1) ? g[2] : g[0], g[1], g[3]);
      }
      case 9: {
        const int bps = bytesPerSample(f);
        // The frame's shifts say how many rows and columns share a chroma sample: 1 halves the
        // resolution and 0 keeps it full.
        const std::ptrdiff_t cr = row >> f.chromaShiftY;
        const int cx = x >> f.chromaShiftX;
        return yuv_(sampleAt(r0 + x * bps, f), sampleAt(f.data[1] + cr * f.stride[1] + cx * bps, f),
                    sampleAt(f.data[2] + cr * f.stride[2] + cx * bps, f));
      }
      case 10: {
        const int bps = bytesPerSample(f);
        // Cb and Cr lie side by side, so a pair is two samples wide and Cr follows one sample
        // after Cb.
        const std::uint8_t* pair =
            f.data[1] + static_cast<std::ptrdiff_t>(row >> f.chromaShiftY) * f.stride[1] +
            (x >> f.chromaShiftX) * 2 * bps;
        return yuv_(sampleAt(r0 + x * bps, f), sampleAt(pair, f), sampleAt(pair + bps, f));
      }
      default:
        return qRgb(0, 0, 0);
    }
  }

  const VideoFrame& f_;
  YuvToRgb yuv_;
};

}  // namespace

bool cpuReadable(const VideoFrame& frame) {
  if (frame.cudaContext) return false;
  // Says only that a buffer is attached; locking it or its format can still make the conversion
  // return a null image.
  if (frame.pixelBuffer) return true;
  return frame.data[0] != nullptr && frame.width > 0 && frame.height > 0;
}

QImage frameToImage(const VideoFrame& frame, QRect rect, int step) {
  if (frame.cudaContext) return {};
  if (frame.pixelBuffer) return pixelBufferToImage(frame, rect, step);
  if (!frame.data[0] || frame.width <= 0 || frame.height <= 0) return {};
  if (frame.width > kMaxPictureSide || frame.height > kMaxPictureSide) return {};
  // Must come before the reader, which computes addresses from planes and strides without checking
  // them.
  if (!layoutCovers(frame)) return {};
  const QRect whole(0, 0, frame.width, frame.height);
  // A null rectangle means the whole frame. One that hangs over the edge is cropped, and one
  // wholly outside gives a null image.
  const QRect source = rect.isNull() ? whole : rect.intersected(whole);
  if (source.isEmpty()) return {};
  if (step < 2) step = 1;
  // Rounded up so that a partial last step still gives a pixel: 101 columns at step 4 make 26, the
  // last from column 100, still inside the source.
  const int outW = (source.width() + step - 1) / step;
  const int outH = (source.height() + step - 1) / step;
  QImage image(outW, outH, QImage::Format_RGB32);
  if (image.isNull()) return {};
  const PixelReader reader(frame);
  for (int i = 0; i < outH; ++i) {
    const int r = source.top() + i * step;
    // The rectangle counts from the top of the picture, so in a bottom-up frame of height 1080 row
    // 0 is memory row 1079.
    const int row = frame.topDown ? r : frame.height - 1 - r;
    reader.readRow(row, source.left(), step, outW, reinterpret_cast<QRgb*>(image.scanLine(i)));
  }
  return image;
}

QImage pixelBufferToImage(const VideoFrame& frame, QRect rect, int step) {
  const auto* buffer = static_cast<const PixelBuffer*>(frame.pixelBuffer);
  if (!buffer) return {};
  // Locking is optional, but a refused lock ends here, with nothing to unlock.
  if (buffer->lockReadOnly && !buffer->lockReadOnly()) return {};
  VideoFrame d;
  d.width = buffer->width;
  d.height = buffer->height;
  d.matrix = frame.matrix;
  d.fullRange = frame.fullRange;
  // The starting values describe 8-bit video with chroma halved both ways; the branches below
  // change only what differs.
  d.bitDepth = 8;
  d.msbAligned = false;
  d.chromaShiftX = 1;
  d.chromaShiftY = 1;
  d.topDown = true;
  bool known = true, biPlanar = true;
  const std::uint32_t code = buffer->format;
  // The array parameter makes the compiler accept only codes of exactly four characters.
  const auto is = [code](const char(&name)[5]) { return code == fourCharCode(name); };
  if (is("2vuy")) {
    d.format = PixFmt::Uyvy;
    biPlanar = false;
  } else if (is("yuvs")) {
    d.format = PixFmt::Yuyv;
    biPlanar = false;
  } else if (is("BGRA")) {
    d.format = PixFmt::BgraPremultiplied;
    biPlanar = false;
  } else if (is("420v") || is("420f")) {
    d.format = PixFmt::Nv12;
    // For the two-plane formats the code itself decides the range and overrides the frame's flag;
    // packed formats keep the flag.
    d.fullRange = is("420f");
  } else if (is("422v") || is("422f")) {
    d.format = PixFmt::SemiPlanarYuv;
    // Chroma is halved across only, so each row has its own.
    d.chromaShiftY = 0;
    d.fullRange = is("422f");
  } else if (is("444v") || is("444f")) {
    d.format = PixFmt::SemiPlanarYuv;
    d.chromaShiftX = d.chromaShiftY = 0;
    d.fullRange = is("444f");
  } else if (is("x420") || is("xf20")) {
    d.format = PixFmt::SemiPlanarYuv;
    d.bitDepth = 10;
    // The 10 bits sit at the top of each word, so sampleAt() takes the high byte.
    d.msbAligned = true;
    d.fullRange = is("xf20");
  } else if (is("x422") || is("xf22")) {
    d.format = PixFmt::SemiPlanarYuv;
    d.bitDepth = 10;
    d.msbAligned = true;
    d.chromaShiftY = 0;
    d.fullRange = is("xf22");
  } else {
    // Does not return here, since the buffer is still locked; the null image is returned after the
    // unlock below.
    known = false;
  }
  QImage image;
  if (known && buffer->plane[0]) {
    d.data[0] = buffer->plane[0];
    d.stride[0] = buffer->bytesPerRow[0];
    if (biPlanar) {
      d.data[1] = buffer->plane[1];
      d.stride[1] = buffer->bytesPerRow[1];
    }
    // Must run before the unlock. The image owns its converted pixels, so it stays usable once the
    // buffer is released.
    image = frameToImage(d, rect, step);
  }
  if (buffer->lockReadOnly && buffer->unlockReadOnly) buffer->unlockReadOnly();
  return image;
}

}  // namespace brv::ocr
