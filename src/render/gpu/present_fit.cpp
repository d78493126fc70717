#include "render/gpu/present_fit.h"

#include <algorithm>
#include <cmath>

namespace brv {

PresentFit presentFit(int dw, int dh, int srcW, int srcH) {
  const double sw = std::max(srcW, 1), sh = std::max(srcH, 1);
  const double a = sw / sh;
  const int fh = static_cast<int>(std::lround(dw / a));
  const int fw = static_cast<int>(std::lround(a * dh));
  PresentFit f;
  if (fh > dh) {
    f.width = fw;
    f.height = dh;
  } else {
    f.width = dw;
    f.height = fh;
  }
  // Viewport rows count from the bottom: an odd row of bar goes below the
  // picture and an odd column to its right, as on the monitors.
  f.x = (dw - f.width) / 2;
  f.y = dh - f.height - (dh - f.height) / 2;
  const double vw = std::max(f.width, 1), vh = std::max(f.height, 1);
  f.texel = {static_cast<float>(srcW / vw / sw), static_cast<float>(srcH / vh / sh)};
  f.taps = {std::clamp(static_cast<int>(std::ceil(srcW / vw - 0.01)), 1, 4),
            std::clamp(static_cast<int>(std::ceil(srcH / vh - 0.01)), 1, 4)};
  return f;
}

}  // namespace brv
