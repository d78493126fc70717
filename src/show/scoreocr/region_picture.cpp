/*
 * Turns a region's fractions into whole pixels and a colour picture into single grey levels,
 * without any state. regionRect calls span once for each axis, and span has scaled round the start
 * down and the end up, so partly covered pixels belong to the region. regionGray joins the two
 * halves: rectangle, crop, then channelGray.
 */
#include "show/scoreocr/region_picture.h"

#include <algorithm>
#include <cmath>

namespace brv::ocr {

namespace {

// floor or ceil of fraction x size, kept within a range an int holds.
long long scaled(double fraction, int size, bool up) {
  // NaN and minus infinity become 0, plus infinity 2.0, which lies beyond the far edge.
  if (!std::isfinite(fraction)) fraction = fraction > 0 ? 2.0 : 0.0;
  const double v = std::clamp(fraction, -2.0, 2.0) * size;
  // Fractions such as 0.4 + 0.2 land a hair beside the whole pixel they
  // mean; that hair must not add a column.
  constexpr double kHair = 1e-9;
  // In a width of 10, 0.4 + 0.2 comes to slightly over 6, and a bare ceil would give 7; less the
  // hair it gives 6.
  return static_cast<long long>(up ? std::ceil(v - kHair) : std::floor(v + kHair));
}

// Both results are inclusive pixel indexes, and size must be at least 1 for the clamp to be valid.
// In 100 pixels, 0.4 and 0.2 give 40 and 59; a start of 1.5 gives 99 and 99.
void span(double start, double length, int size, int& first, int& last) {
  first = static_cast<int>(std::clamp<long long>(scaled(start, size, false), 0, size - 1));
  double end = start + length;
  // An end that is not finite means the far edge, except that an endless negative length shrinks
  // to the start.
  if (!std::isfinite(end)) end = std::isfinite(start) && length < 0 ? start : 2.0;
  const long long e = scaled(end, size, true);
  last = first < e ? static_cast<int>(std::min<long long>(size, e)) - 1 : first;
}

}  // namespace

QRect regionRect(const OcrRegion& region, int W, int H) {
  if (W < 1 || H < 1) return {};
  int left, right, top, bottom;
  span(region.x, region.w, W, left, right);
  span(region.y, region.h, H, top, bottom);
  // This QRect constructor includes both corners, so columns 40 to 59 make a width of 20.
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

Gray channelGray(const QImage& picture, const std::string& channel) {
  if (picture.isNull() || picture.width() < 1 || picture.height() < 1) return {};
  // Both accepted formats store a pixel as one QRgb, which the row cast below depends on; other
  // formats are converted first.
  const QImage rgb =
      picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
          ? picture
          : picture.convertToFormat(QImage::Format_RGB32);
  enum { Red, Green, Blue, Luma, Brightest } mode = Brightest;
  if (channel == "Red")
    mode = Red;
  else if (channel == "Green")
    mode = Green;
  else if (channel == "Blue")
    mode = Blue;
  else if (channel == "Luma")
    mode = Luma;
  const int w = rgb.width(), h = rgb.height();
  Gray gray(w, h);
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    std::uint8_t* out = gray.data.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
      int v;
      switch (mode) {
        case Red:
          v = r;
          break;
        case Green:
          v = g;
          break;
        case Blue:
          v = b;
          break;
        case Luma:
          // The weights add up to 256, so the shift brings white back to exactly 255.
          v = (19 * b + 183 * g + 54 * r) >> 8;
          break;
        default:
          v = std::max({r, g, b});
          break;
      }
      out[x] = static_cast<std::uint8_t>(v);
    }
  }
  return gray;
}

Gray regionGray(const QImage& picture, const OcrRegion& region) {
  if (picture.isNull()) return {};
  // Cropping comes first, so only the region's own pixels are converted.
  return channelGray(picture.copy(regionRect(region, picture.width(), picture.height())),
                     region.channel);
}

}  // namespace brv::ocr
