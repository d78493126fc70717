// Ink components of a mask and the judgement of each: frame part, noise,
// solid block or ink worth reading. Pure functions on the caller's data.
#pragma once

#include <cstdint>
#include <vector>

namespace brv::ocr {

enum ComponentVerdict : std::int32_t { Small = 0, Kept = 1, Rejected = 2, Solid = 3 };

// One 4-connected component; the box is inclusive.
struct Component {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::int64_t pixels = 0;
  bool touchesLeft = false, touchesRight = false, touchesTop = false, touchesBottom = false;
  std::int32_t verdict = Small;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

struct Labelled {
  std::vector<Component> components;  // in raster order of their first pixel
  std::vector<std::int32_t> labels;   // per pixel: 0 background, k + 1 for component k
};

// The mask is one byte per pixel, row-major, non-zero for ink.
Labelled labelComponents(const std::vector<std::uint8_t>& mask, int width, int height);
// Sets the verdict of every component.
void judgeComponents(std::vector<Component>& components, const std::vector<std::int32_t>& labels,
                     int width, int height);

}  // namespace brv::ocr
