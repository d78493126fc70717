/*
 * Works out how a frame's samples lie in textures and how to read them back as colour. planeSpecs
 * turns format, size and chroma shifts into plane textures, and framePlanesUsable checks a frame
 * against that same list. programFormat picks the format code, from which planeSampling derives
 * its bits. sampleRange has to agree with planeSpecs on texel depth, since its scale undoes the
 * texture's normalisation.
 */
#include "render/compositor/conversion_plan.h"

#include <algorithm>
#include <cmath>

namespace brv::render {

namespace {

bool deep(const VideoFrame& f) {
  return (f.format == PixFmt::PlanarYuv || f.format == PixFmt::SemiPlanarYuv) && f.bitDepth >= 9;
}

}  // namespace

std::vector<PlaneSpec> planeSpecs(const VideoFrame& f) {
  const int w = f.width, h = f.height;
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  const int sx = std::clamp(f.chromaShiftX, 0, 4), sy = std::clamp(f.chromaShiftY, 0, 4);
  // Rounded up so a partial last chroma sample keeps its texel: width 1921 with shift 2 gives
  // (1921 + 3) >> 2 = 481.
  const int sw = (w + (1 << sx) - 1) >> sx, sh = (h + (1 << sy) - 1) >> sy;
  const TexFormat one = deep(f) ? TexFormat::R16 : TexFormat::R8;
  switch (f.format) {
    case PixFmt::Nv12:
      return {{w, h, TexFormat::R8}, {cw, ch, TexFormat::RG8}};
    case PixFmt::I420:
      return {{w, h, TexFormat::R8}, {cw, ch, TexFormat::R8}, {cw, ch, TexFormat::R8}};
    case PixFmt::Uyvy:
    case PixFmt::Yuyv:
      // One RGBA texel carries two neighbouring pixels, hence half the width and no filtering,
      // which would mix bytes of separate pairs.
      return {{cw, h, TexFormat::RGBA8, true}};
    case PixFmt::UyvyAlpha:
      return {{cw, h, TexFormat::RGBA8, true}, {w, h, TexFormat::R8}};
    case PixFmt::PlanarYuv:
      return {{w, h, one}, {sw, sh, one}, {sw, sh, one}};
    case PixFmt::SemiPlanarYuv:
      return {{w, h, one}, {sw, sh, deep(f) ? TexFormat::RG16 : TexFormat::RG8}};
    default:
      return {{w, h, TexFormat::RGBA8}};
  }
}

int programFormat(PixFmt format, bool premultiplied, bool opaque) {
  const int code = static_cast<int>(format);
  // Tested first, so padding wins over `premultiplied`; formats without a padded code fall through
  // to the choice below.
  if (opaque) {
    switch (format) {
      case PixFmt::Bgra:
      case PixFmt::BgraPremultiplied:
        return 12;
      case PixFmt::Rgba:
      case PixFmt::RgbaPremultiplied:
        return 13;
      default:
        break;
    }
  }
  if (!premultiplied) return code;
  switch (format) {
    case PixFmt::Rgba:
      return 1;
    case PixFmt::Bgra:
      return 7;
    case PixFmt::UyvyAlpha:
      return 11;
    default:
      return code;
  }
}

int planeSampling(PixFmt format, bool premultiplied, bool opaque) {
  switch (programFormat(format, premultiplied, opaque)) {
    case 0:
      return kStraightAlpha;
    case 1:
      return 0;
    case 2:
      return kStraightAlpha | kBgraOrder;
    case 7:
      return kBgraOrder;
    case 12:
      return kBgraOrder | kPaddedAlpha;
    case 13:
      return kPaddedAlpha;
    default:
      return -1;
  }
}

std::array<float, 4> sampleRange(const VideoFrame& f, bool convertYuvRange) {
  const bool planar = f.format == PixFmt::PlanarYuv || f.format == PixFmt::SemiPlanarYuv;
  const int bits = planar ? std::clamp(f.bitDepth, 8, 16) : 8;
  // The 9-bit threshold matches deep(): below it texels are 8-bit. Ten bits stored in the high
  // bits give 65535 / 64, which cancels the shift by 6.
  const double peak = bits < 9        ? 255.0
                      : f.msbAligned ? 65535.0 / std::ldexp(1.0, 16 - bits)
                                     : 65535.0;
  const double max = std::ldexp(1.0, bits) - 1;
  if (f.fullRange || !convertYuvRange) {
    const auto s = static_cast<float>(peak / max);
    return {s, 0.0f, s, static_cast<float>(-std::ldexp(1.0, bits - 1) / max)};
  }
  // Limited-range levels grow with depth: at 10 bits the unit is 4, so low-aligned black, 64,
  // scales to 64 / (4 * 219) = 16 / 219 and the offset brings it to 0.
  const double unit = std::ldexp(1.0, bits - 8);
  return {static_cast<float>(peak / (unit * 219)), static_cast<float>(-16.0 / 219),
          static_cast<float>(peak / (unit * 224)), static_cast<float>(-128.0 / 224)};
}

bool framePlanesUsable(const VideoFrame& f, int maxTextureSize) {
  const std::vector<PlaneSpec> layouts = planeSpecs(f);
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const PlaneSpec& s = layouts[i];
    if (s.width > maxTextureSize || s.height > maxTextureSize) return false;
    // Skips only the pointer and stride checks; the size limit above still applies.
    if (f.pixelBuffer || f.cudaContext) continue;
    if (!f.data[i]) return false;
    if (f.stride[i] < s.width * bytesPerPixel(s.format)) return false;
  }
  return true;
}

}  // namespace brv::render
