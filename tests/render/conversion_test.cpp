// Every pixel layout converted on the GPU against the same conversion done
// on the CPU from the layout's definition: plane sampling (chroma planes
// bilinear, packed 4:2:2 per pixel), range, matrix, alpha and row order.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/geometry.h"
#include "render/compositor/source_conversion.h"

using namespace brv;
using namespace brv::test;

namespace {

// A frame with its own plane memory.
struct OwnedFrame {
  // The frame's plane pointers lead into the vectors below, so both must live together. Moving the
  // struct keeps the buffers where they are, while a copy would share this frame and leave it
  // pointing at the first object's memory.
  std::shared_ptr<VideoFrame> frame = std::make_shared<VideoFrame>();
  std::vector<std::vector<std::uint8_t>> planes;

  // Planes are numbered by the order of the calls, and their bytes start at zero.
  void addPlane(int rowBytes, int rows) {
    planes.emplace_back(static_cast<size_t>(rowBytes) * rows);
    const size_t i = planes.size() - 1;
    // This pointer survives later calls: when the outer vector grows it moves the inner vectors,
    // and their heap buffers stay put.
    frame->data[i] = planes[i].data();
    frame->stride[i] = rowBytes;
  }
  // Here x is a byte offset in the row, so callers with packed pixels multiply it themselves, as
  // in x * 4 + c.
  void put8(int plane, int x, int y, int value) {
    planes[plane][static_cast<size_t>(y) * frame->stride[plane] + x] =
        static_cast<std::uint8_t>(value);
  }
  // Here x counts 16-bit samples and is doubled to reach the byte offset. The copy goes through
  // memcpy because the plane is a byte array, and it stores the value in the host's byte order.
  void put16(int plane, int x, int y, int value) {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(&planes[plane][static_cast<size_t>(y) * frame->stride[plane] + 2 * x], &v, 2);
  }
  int get8(int plane, int x, int y) const {
    return planes[plane][static_cast<size_t>(y) * frame->stride[plane] + x];
  }
  int get16(int plane, int x, int y) const {
    std::uint16_t v;
    std::memcpy(&v, &planes[plane][static_cast<size_t>(y) * frame->stride[plane] + 2 * x], 2);
    return v;
  }
};

// Smooth test patterns, so that bilinear chroma differs from the GPU's own
// filtering by far less than one step.
int lumaAt(int x, int y, int lo, int hi) { return lo + (x * 5 + y * 3) % (hi - lo + 1); }
// Two different phases give U and V different patterns, so swapped chroma channels would show up
// as wrong colours.
double wave(int x, int y, double phase) { return std::sin(x * 0.09 + y * 0.07 + phase); }

// One layout to test. The table below fills it by position, so a field added or moved in the
// middle shifts the meaning of every entry that reaches past it.
struct FrameCase {
  const char* name;
  PixFmt format;
  int width, height;
  int bits = 8;
  // True puts the code in the top bits of its 16-bit word: at 10 bits, code 940 is stored as 940
  // << 6 = 60160.
  bool msb = false;
  // Powers of two by which chroma is reduced: 1 halves a direction, 0 keeps it whole. Only
  // PlanarYuv and SemiPlanarYuv size their planes from these; Nv12 and I420 planes are halved both
  // ways regardless.
  int shiftX = 1, shiftY = 1;
  bool fullRange = false;
  int matrix = 709;
  // True when the first row in memory is the top of the picture.
  bool topDown = true;
  bool premultiplied = false;
  // When false, the reference scales the codes as full range even if fullRange is false.
  bool rangeSwitch = true;
  bool opaque = false;  // the fourth byte is padding
};

// Fills the frame's planes; codes are within the legal range of its depth.
OwnedFrame makeFrame(const FrameCase& s) {
  OwnedFrame o;
  VideoFrame& f = *o.frame;
  f.format = s.format;
  f.width = s.width;
  f.height = s.height;
  f.bitDepth = s.bits;
  f.msbAligned = s.msb;
  f.chromaShiftX = s.shiftX;
  f.chromaShiftY = s.shiftY;
  f.fullRange = s.fullRange;
  f.matrix = s.matrix;
  f.topDown = s.topDown;
  f.opaque = s.opaque;
  // Chroma sizes round up so that an odd last column or row still has a sample: 75 x 43 gives 38 x
  // 22.
  const int w = s.width, h = s.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  // Scales 8-bit codes to the frame's depth: at 10 bits it is 4, so 235 becomes 940.
  const int unit = 1 << (std::max(s.bits, 8) - 8);
  const int shift = s.msb ? 16 - s.bits : 0;
  // The wave spans -1 to 1, so 8-bit chroma stays within 28 to 228. Rounding comes after the
  // scaling, which lets deeper formats take codes between the 8-bit steps.
  auto chroma = [&](int x, int y, double phase) {
    return static_cast<int>(std::lround((128 + 100 * wave(x, y, phase)) * unit));
  };
  switch (s.format) {
    case PixFmt::Rgba:
    case PixFmt::RgbaPremultiplied:
    case PixFmt::Bgra:
    case PixFmt::BgraPremultiplied: {
      // The 12 extra bytes make the stride differ from the pixel data, so a conversion that
      // assumed tight rows would skew the picture.
      o.addPlane(w * 4 + 12, h);  // a padded stride
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int a = (x * 9 + y * 5) % 256;
          for (int c = 0; c < 3; ++c) {
            int v = (x * (3 + c) + y * (7 - c) + c * 40) % 256;
            // Premultiplied colour may not exceed its alpha. The division truncates, which keeps
            // that true: 200 at alpha 128 gives 100.
            if (s.format == PixFmt::RgbaPremultiplied || s.format == PixFmt::BgraPremultiplied)
              v = v * a / 255;
            o.put8(0, x * 4 + c, y, v);
          }
          // Varied alpha is written for the opaque cases as well, so using the padding byte as
          // alpha would change the result.
          o.put8(0, x * 4 + 3, y, a);
        }
      break;
    }
    case PixFmt::Nv12:
    case PixFmt::I420:
      o.addPlane(w, h);
      if (s.format == PixFmt::Nv12) {
        o.addPlane(cw * 2, ch);
      } else {
        o.addPlane(cw, ch);
        o.addPlane(cw, ch);
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) o.put8(0, x, y, lumaAt(x, y, 16, 235));
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          if (s.format == PixFmt::Nv12) {
            o.put8(1, 2 * x, y, chroma(x, y, 0));
            o.put8(1, 2 * x + 1, y, chroma(x, y, 2));
          } else {
            o.put8(1, x, y, chroma(x, y, 0));
            o.put8(2, x, y, chroma(x, y, 2));
          }
        }
      break;
    case PixFmt::Uyvy:
    case PixFmt::Yuyv:
    case PixFmt::UyvyAlpha:
      // Two pixels share four bytes, and an odd width still needs a whole last group: 1921 pixels
      // take 961 groups, or 3844 bytes.
      o.addPlane(cw * 4, h);
      if (s.format == PixFmt::UyvyAlpha) o.addPlane(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < cw; ++x) {
          // Neighbouring pixels of a pair get quite different luma.
          const int y0 = lumaAt(2 * x, y, 16, 235), y1 = 251 - y0;
          const int u = chroma(x, y, 0), v = chroma(x, y, 2);
          const int bytes[4] = {u, y0, v, y1};
          const int yuyv[4] = {y0, u, y1, v};
          for (int k = 0; k < 4; ++k)
            o.put8(0, x * 4 + k, y, s.format == PixFmt::Yuyv ? yuyv[k] : bytes[k]);
        }
      // Alpha has a plane of its own at full width, one byte per pixel, unlike the shared chroma.
      if (s.format == PixFmt::UyvyAlpha)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) o.put8(1, x, y, (x * 11 + y * 3) % 256);
      break;
    case PixFmt::PlanarYuv:
    case PixFmt::SemiPlanarYuv: {
      // From 9 bits up each sample takes two bytes, which doubles the row sizes below.
      const bool deep = s.bits >= 9;
      const int bpp = deep ? 2 : 1;
      // Adding one less than the divisor before the shift rounds up; with a shift of 0 the size is
      // unchanged, so 81 stays 81.
      const int sw = (w + (1 << s.shiftX) - 1) >> s.shiftX;
      const int sh = (h + (1 << s.shiftY) - 1) >> s.shiftY;
      auto put = [&](int plane, int x, int y, int code) {
        if (deep)
          o.put16(plane, x, y, code << shift);
        else
          o.put8(plane, x, y, code);
      };
      o.addPlane(w * bpp, h);
      if (s.format == PixFmt::PlanarYuv) {
        o.addPlane(sw * bpp, sh);
        o.addPlane(sw * bpp, sh);
      } else {
        o.addPlane(sw * 2 * bpp, sh);
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(0, x, y, lumaAt(x, y, 16, 235) * unit);
      for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
          if (s.format == PixFmt::PlanarYuv) {
            put(1, x, y, chroma(x, y, 0));
            put(2, x, y, chroma(x, y, 2));
          } else {
            put(1, 2 * x, y, chroma(x, y, 0));
            put(1, 2 * x + 1, y, chroma(x, y, 2));
          }
        }
      break;
    }
  }
  return o;
}

// ---- the CPU reference ----

// Bilinear sample of a plane of pw x ph at texture coordinate (u, v), edges
// clamped, as a sampler does it; `get` reads one code.
template <typename Get>
double bilinear(double u, double v, int pw, int ph, Get get) {
  // Texel centres lie at half positions, hence the 0.5. With pw = 4 and u = 0.5, tx is 1.5, an
  // equal mix of texels 1 and 2.
  const double tx = u * pw - 0.5, ty = v * ph - 0.5;
  // Floor is needed because tx can be negative at the left edge, where a plain cast would round
  // towards zero. At tx = -0.25 it gives x0 = -1 and fx = 0.75, and clamping then makes both
  // neighbours texel 0.
  const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
  const double fx = tx - x0, fy = ty - y0;
  auto at = [&](int x, int y) { return get(std::clamp(x, 0, pw - 1), std::clamp(y, 0, ph - 1)); };
  return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// Takes codes at their own bit depth, with U and V possibly fractional after interpolation, and
// returns R, G and B clamped to 0..1.
std::array<double, 3> toRgb(double Y, double U, double V, int bits, bool limited, int matrix) {
  const double unit = std::ldexp(1.0, bits - 8), max = std::ldexp(1.0, bits) - 1;
  double y, u, v;
  if (limited) {
    // Limited range puts black at 16 and white at 235 in 8-bit terms. At 10 bits the unit is 4, so
    // 64 gives 0 and 940 gives (940 - 64) / 876 = 1.
    y = (Y - 16 * unit) / (219 * unit);
    u = (U - 128 * unit) / (224 * unit);
    v = (V - 128 * unit) / (224 * unit);
  } else {
    y = Y / max;
    // Full range chroma is centred on half the code range, 128 at 8 bits, but divided by the
    // largest code, 255.
    u = (U - std::ldexp(1.0, bits - 1)) / max;
    v = (V - std::ldexp(1.0, bits - 1)) / max;
  }
  // These are the BT.709 factors, which stay in force for any matrix value other than 601 or 2020.
  double kr = 1.5748, kgu = 0.187324, kgv = 0.468124, kb = 1.8556;
  if (matrix == 601) kr = 1.402, kgu = 0.344136, kgv = 0.714136, kb = 1.772;
  if (matrix == 2020) kr = 1.4746, kgu = 0.164553, kgv = 0.571353, kb = 1.8814;
  return {std::clamp(y + kr * v, 0.0, 1.0), std::clamp(y - kgu * u - kgv * v, 0.0, 1.0),
          std::clamp(y + kb * u, 0.0, 1.0)};
}

int byteOf(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// The expected picture, stored bottom row first like every compositor
// picture, as the lowest and highest value each byte may take.
struct Expected {
  // Both hold four bytes per pixel in R, G, B, A order. They are equal except where interpolated
  // 8-bit chroma widens the colour bounds.
  QByteArray lo, hi;
};

// Computes each stored pixel from the frame's own bytes, using the same case settings that the GPU
// call receives.
Expected reference(const FrameCase& s, const OwnedFrame& o) {
  const int w = s.width, h = s.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  const bool limited = !s.fullRange && s.rangeSwitch;
  // Only the two general planar formats honour the case's depth; all others are read as 8-bit.
  const int bits = (s.format == PixFmt::PlanarYuv || s.format == PixFmt::SemiPlanarYuv) ? s.bits : 8;
  const int shift = (bits >= 9 && s.msb) ? 16 - bits : 0;
  // As in the put functions, x means bytes for 8-bit data and samples for deeper data. The shift
  // brings top-aligned codes back to their plain value, so 60160 >> 6 is 940 again.
  auto code = [&](int plane, int x, int y) {
    return bits >= 9 ? o.get16(plane, x, y) >> shift : o.get8(plane, x, y);
  };
  Expected out{QByteArray(w * h * 4, 0), QByteArray(w * h * 4, 0)};
  for (int row = 0; row < h; ++row) {
    // Storage begins with the bottom row, so a top-down frame is read backwards: with 36 rows,
    // stored row 0 shows frame row 35. A bottom-up frame is already in that order.
    const int fy = s.topDown ? h - 1 - row : row;  // the frame row shown in this stored row
    for (int x = 0; x < w; ++x) {
      // Coordinates of the pixel's centre relative to the whole frame. Chroma planes are stretched
      // over that same span, so at width 75 the 38 chroma texels are each slightly narrower than
      // two pixels.
      const double u = (x + 0.5) / w, v = (fy + 0.5) / h;
      double r = 0, g = 0, b = 0, a = 1;
      // The starting values lie outside 0..1 on purpose: any real colour replaces them, and a
      // negative hi left at the end means that no spread was computed.
      std::array<double, 3> lo{2, 2, 2}, hi{-1, -1, -1};
      switch (s.format) {
        case PixFmt::Rgba:
        case PixFmt::RgbaPremultiplied:
        case PixFmt::Bgra:
        case PixFmt::BgraPremultiplied: {
          const bool bgra = s.format == PixFmt::Bgra || s.format == PixFmt::BgraPremultiplied;
          const bool straight =
              (s.format == PixFmt::Rgba || s.format == PixFmt::Bgra) && !s.premultiplied;
          const double c0 = code(0, x * 4, fy) / 255.0, c1 = code(0, x * 4 + 1, fy) / 255.0,
                       c2 = code(0, x * 4 + 2, fy) / 255.0;
          a = s.opaque ? 1.0 : code(0, x * 4 + 3, fy) / 255.0;
          r = bgra ? c2 : c0;
          g = c1;
          b = bgra ? c0 : c2;
          // Compositor pictures carry premultiplied colour, so straight colour is multiplied here.
          // For opaque frames a is 1 and nothing changes.
          if (straight) r *= a, g *= a, b *= a;
          break;
        }
        case PixFmt::Uyvy:
        case PixFmt::Yuyv:
        case PixFmt::UyvyAlpha: {
          // Both pixels of a pair take the same U and V without interpolation. Pixel 5 is the odd
          // one of group 2, so its luma is byte 11 in Uyvy order and byte 10 in Yuyv order.
          const int t = x / 2, odd = x % 2;
          double Y, U, V;
          if (s.format == PixFmt::Yuyv) {
            Y = code(0, t * 4 + (odd ? 2 : 0), fy), U = code(0, t * 4 + 1, fy),
            V = code(0, t * 4 + 3, fy);
          } else {
            Y = code(0, t * 4 + (odd ? 3 : 1), fy), U = code(0, t * 4, fy),
            V = code(0, t * 4 + 2, fy);
          }
          const auto c = toRgb(Y, U, V, 8, limited, s.matrix);
          if (s.format == PixFmt::UyvyAlpha) a = code(1, x, fy) / 255.0;
          // The factor is 1 for formats without alpha, since a is still 1, and also when the
          // colour already includes its alpha.
          const double m = s.format == PixFmt::UyvyAlpha && s.premultiplied ? 1.0 : a;
          r = c[0] * m, g = c[1] * m, b = c[2] * m;
          break;
        }
        default: {
          int pw = cw, ph = ch;
          if (s.format == PixFmt::PlanarYuv || s.format == PixFmt::SemiPlanarYuv) {
            pw = (w + (1 << s.shiftX) - 1) >> s.shiftX;
            ph = (h + (1 << s.shiftY) - 1) >> s.shiftY;
          }
          const bool interleaved = s.format == PixFmt::Nv12 || s.format == PixFmt::SemiPlanarYuv;
          // Luma has one sample per output pixel, so it is read directly; only chroma goes through
          // the bilinear sampler.
          const double Y = code(0, x, fy);
          const double U = bilinear(u, v, pw, ph, [&](int px, int py) {
            return interleaved ? code(1, 2 * px, py) : code(1, px, py);
          });
          const double V = bilinear(u, v, pw, ph, [&](int px, int py) {
            return interleaved ? code(1, 2 * px + 1, py) : code(2, px, py);
          });
          const auto c = toRgb(Y, U, V, bits, limited, s.matrix);
          r = c[0], g = c[1], b = c[2];
          // Samplers filter 8-bit textures in 8-bit steps: the chroma between
          // two texels may be off by one step, so the bounds cover U and V
          // one step either way.
          if (bits < 9 && (pw < w || ph < h))
            for (int du = -1; du <= 1; ++du)
              for (int dv = -1; dv <= 1; ++dv) {
                // Before clamping, RGB is linear in U and V, so the extremes fall on the corners
                // of this 3 x 3 grid. At 8 bits, one step is one code.
                const auto e = toRgb(Y, U + du, V + dv, bits, limited, s.matrix);
                for (int k = 0; k < 3; ++k) {
                  lo[k] = std::min(lo[k], e[k]);
                  hi[k] = std::max(hi[k], e[k]);
                }
              }
        }
      }
      const std::array<double, 4> exact{r, g, b, a};
      const qsizetype at = (static_cast<qsizetype>(row) * w + x) * 4;
      for (int k = 0; k < 4; ++k) {
        // Alpha never gets a spread. Testing k < 3 first also keeps hi[k] inside its three
        // elements.
        const bool spread = k < 3 && hi[k] >= 0;
        out.lo[at + k] = static_cast<char>(byteOf(spread ? std::min(lo[k], exact[k]) : exact[k]));
        out.hi[at + k] = static_cast<char>(byteOf(spread ? std::max(hi[k], exact[k]) : exact[k]));
      }
    }
  }
  return out;
}

::testing::AssertionResult within(const QByteArray& got, const Expected& want, int tolerance) {
  // A conversion that yielded no texture arrives here as an empty array and fails on its size. The
  // check also keeps the loop within the bounds of both reference arrays.
  if (got.size() != want.lo.size())
    return ::testing::AssertionFailure() << "size " << got.size() << " instead of " << want.lo.size();
  for (qsizetype i = 0; i < got.size(); ++i) {
    // Plain char may be signed, in which case a byte of 200 would compare as -56.
    const int v = static_cast<unsigned char>(got[i]);
    const int lo = static_cast<unsigned char>(want.lo[i]), hi = static_cast<unsigned char>(want.hi[i]);
    if (v < lo - tolerance || v > hi + tolerance)
      return ::testing::AssertionFailure()
             << "byte " << i << " (pixel " << i / 4 << ") is " << v << ", expected " << lo << ".." << hi;
  }
  return ::testing::AssertionSuccess();
}

// Runs a frame through either of two GPU paths, the conversion into a texture or the direct draw
// from its planes, and returns the bytes for comparison with the same reference.
class Conversion : public DeviceTest {
 protected:
  // The texture is read back before the conversion is released. Failed expectations do not stop
  // the function, so a missing texture is turned into an empty result instead of being read.
  QByteArray convert(const FrameCase& s, const OwnedFrame& o) {
    render::SourceConversion conversion;
    EXPECT_TRUE(conversion.update(gpu(), o.frame, {1, 1}, false, s.premultiplied, s.rangeSwitch));
    EXPECT_EQ(conversion.converted().width, s.width);
    QByteArray got = conversion.texture() ? readNow(gpu(), conversion.texture()) : QByteArray();
    conversion.release();
    return got;
  }
  // The frame drawn straight from its planes by the Planes program, as the
  // compositor draws a plain YUV picture, into a target of its size.
  QByteArray drawPlanes(const FrameCase& s, const OwnedFrame& o) {
    render::SourceConversion conversion;
    const render::SourcePicture p =
        conversion.plane(gpu(), o.frame, {1, 1}, false, s.premultiplied, s.rangeSwitch, true);
    EXPECT_TRUE(p.yuv) << s.name;
    if (!p.yuv) return {};
    // Four bytes per pixel at the frame's own size make the readback line up byte for byte with
    // the reference.
    RenderTarget target;
    target.create(s.width, s.height, TexFormat::RGBA8);
    target.bind(false, {0, 0, 0, 0});
    Gpu::Quad quad;
    // The quad covers the whole target, so each luma sample falls on exactly one pixel and the
    // reference can read it without filtering.
    quad.matrix = render::geometry::rectMatrix(0, 0, s.width, s.height, s.width, s.height);
    // Reversing the vertical texture coordinates puts the bottom row first, matching the row flip
    // in the reference.
    if (p.topDown) quad.uvRect = {0, 1, 1, 0};
    GpuTex* textures[] = {p.texture, p.chroma[0], p.chroma[1]};
    gpu().draw(Prog::Planes, quad, &p.block, sizeof(p.block), textures, 3, false, nullptr);
    QByteArray got = readNow(gpu(), target.tex);
    target.dispose();
    conversion.release();
    return got;
  }
};

// Fields left out at the end of an entry keep their defaults. Odd sizes such as 75 x 43 and 1921 x
// 6 exercise the rounded-up chroma, and the names appear in failure messages.
const FrameCase kSpecs[] = {
    {"RgbaStraight", PixFmt::Rgba, 97, 31},
    {"RgbaAlreadyPremultiplied", PixFmt::Rgba, 40, 20, 8, false, 1, 1, false, 709, true, true},
    {"RgbaPremultiplied", PixFmt::RgbaPremultiplied, 64, 36},
    {"BgraStraight", PixFmt::Bgra, 64, 36},
    {"BgraPremultiplied", PixFmt::BgraPremultiplied, 64, 36},
    {"BgraPadding", PixFmt::BgraPremultiplied, 64, 36, 8, false, 1, 1, false, 709, true, false, true, true},
    {"RgbaPaddingBottomUp", PixFmt::Rgba, 50, 30, 8, false, 1, 1, false, 709, false, false, true, true},
    {"RgbaBottomUp", PixFmt::Rgba, 50, 30, 8, false, 1, 1, false, 709, false},
    {"Nv12", PixFmt::Nv12, 320, 180},
    {"Nv12OddBottomUp601", PixFmt::Nv12, 75, 43, 8, false, 1, 1, false, 601, false},
    {"I420FullRange601", PixFmt::I420, 160, 90, 8, false, 1, 1, true, 601},
    {"I420RangeSwitchOff", PixFmt::I420, 64, 36, 8, false, 1, 1, false, 709, true, false, false},
    {"UyvyWidth1921", PixFmt::Uyvy, 1921, 6},
    {"Yuyv", PixFmt::Yuyv, 161, 20},
    {"UyvyAlpha", PixFmt::UyvyAlpha, 99, 20},
    {"UyvyAlphaPremultiplied", PixFmt::UyvyAlpha, 99, 20, 8, false, 1, 1, false, 709, true, true},
    {"Planar420Ten", PixFmt::PlanarYuv, 120, 68, 10, true},
    {"Planar422Sixteen2020", PixFmt::PlanarYuv, 96, 54, 16, false, 1, 0, false, 2020},
    {"Planar444Eight", PixFmt::PlanarYuv, 81, 40, 8, false, 0, 0},
    {"Planar420TenLowBits", PixFmt::PlanarYuv, 64, 36, 10, false},
    {"SemiPlanarTen2020", PixFmt::SemiPlanarYuv, 128, 72, 10, true, 1, 1, false, 2020},
    {"SemiPlanarTwelveFull", PixFmt::SemiPlanarYuv, 66, 40, 12, true, 1, 1, true},
    {"SemiPlanarEight", PixFmt::SemiPlanarYuv, 64, 36, 8},
};

TEST_P(Conversion, EveryLayoutMatchesTheCpuReference) {
  // Expectations rather than assertions let the remaining layouts run after one fails.
  for (const FrameCase& s : kSpecs) {
    const OwnedFrame o = makeFrame(s);
    EXPECT_TRUE(within(convert(s, o), reference(s, o), 1)) << s.name;
  }
}

TEST_P(Conversion, YuvPlanesDrawnStraightMatchTheCpuReference) {
  int drawn = 0;
  for (const FrameCase& s : kSpecs) {
    const int code = render::programFormat(s.format, s.premultiplied, s.opaque);
    // Layouts that the Planes program does not take are skipped here; the test above still covers
    // them through the conversion.
    if (!render::planesFormat(code)) continue;
    const OwnedFrame o = makeFrame(s);
    EXPECT_TRUE(within(drawPlanes(s, o), reference(s, o), 1)) << s.name;
    ++drawn;
  }
  // Without this count, a check that rejected every format would pass with nothing drawn. It
  // stands for four Nv12 and I420 entries plus seven PlanarYuv and SemiPlanarYuv ones, so it must
  // change when such entries are added or removed.
  EXPECT_EQ(drawn, 11);
}

// Checks the limits against fixed values instead of the reference, so an error shared by both
// computations would still be noticed.
TEST_P(Conversion, TenBitStudioBlackAndWhite) {
  FrameCase s{"Planar420Ten", PixFmt::PlanarYuv, 4, 2, 10, true};
  OwnedFrame o = makeFrame(s);
  // The left half is 10-bit black, 64, and the right half white, 940. The shift by 6 matches the
  // top-aligned layout of this case.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) o.put16(0, x, y, (x < 2 ? 64 : 940) << 6);
  // 512 is neutral 10-bit chroma, and being uniform it makes interpolation irrelevant. A 4 x 2
  // frame has just one chroma row of two samples.
  for (int p = 1; p < 3; ++p)
    for (int x = 0; x < 2; ++x) o.put16(p, x, 0, 512 << 6);
  const QByteArray got = convert(s, o);
  // 4 x 2 pixels of four bytes each. This has to be an assertion because the loop below indexes
  // the array directly.
  ASSERT_EQ(got.size(), 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(static_cast<unsigned char>(got[(y * 4 + x) * 4 + c]), x < 2 ? 0 : 255)
            << x << "," << y;
}

TEST_P(Conversion, UnreadableFramesGiveNoPicture) {
  FrameCase s{"Nv12", PixFmt::Nv12, 64, 36};
  OwnedFrame nullPlane = makeFrame(s);
  nullPlane.frame->data[1] = nullptr;
  OwnedFrame shortStride = makeFrame(s);
  // One byte less than the 64 that a row of luma needs.
  shortStride.frame->stride[0] = 63;
  OwnedFrame tooLarge = makeFrame({"Rgba", PixFmt::Rgba, 4, 4});
  // Only the stated width grows; the memory stays that of a 4 x 4 frame, so the update has to
  // refuse it before reading rows at that width.
  tooLarge.frame->width = gpu().maxTextureSize() + 1;
  for (OwnedFrame* o : {&nullPlane, &shortStride, &tooLarge}) {
    // A fresh object for each frame means that the null texture below cannot be affected by an
    // earlier one.
    render::SourceConversion conversion;
    EXPECT_FALSE(conversion.update(gpu(), o->frame, {1, 1}, false, false, true));
    EXPECT_EQ(conversion.texture(), nullptr);
  }
}

// Each parameterised test above runs once per back end listed here.
INSTANTIATE_TEST_SUITE_P(BackEnds, Conversion,
                         ::testing::Values(BackEnd::Gl, BackEnd::RhiGl, BackEnd::RhiVulkan),
                         paramName);

}  // namespace
