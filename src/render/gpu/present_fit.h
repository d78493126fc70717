// Where a picture goes on a screen: letterboxed to keep its aspect, centred,
// with the box filter's taps when it is shown smaller than it was drawn.
#pragma once

#include <array>

namespace brv {

struct PresentFit {
  int x = 0, y = 0;            // viewport origin in drawable pixels
  int width = 0, height = 0;   // viewport size
  std::array<float, 2> texel{0, 0};  // one drawable pixel in texture coordinates
  std::array<int, 2> taps{1, 1};     // box-filter samples per axis, 1 to 4
};

PresentFit presentFit(int drawableWidth, int drawableHeight, int sourceWidth, int sourceHeight);

}  // namespace brv
