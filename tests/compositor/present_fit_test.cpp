// Where a screen shows a picture: letterboxing, centring and box taps.
#include <gtest/gtest.h>

#include "render/gpu/present_fit.h"

namespace brv {
namespace {

TEST(PresentFit, LetterboxAndTaps) {
  struct Case {
    int dw, dh, sw, sh;
    int x, y, w, h, tapsX, tapsY;
  };
  const Case cases[] = {
      {1000, 1000, 1920, 1080, 0, 219, 1000, 563, 2, 2},   // shrunk: 2 x 2 taps, odd row below
      {1920, 1080, 1280, 720, 0, 0, 1920, 1080, 1, 1},     // grown: fills
      {1280, 960, 1920, 1080, 0, 120, 1280, 720, 2, 2},    // bars top and bottom
      {1920, 1080, 1080, 1080, 420, 0, 1080, 1080, 1, 1},  // pillars
      {200, 100, 3840, 2160, 11, 0, 178, 100, 4, 4},       // taps at most 4
      {100, 100, 0, 0, 0, 0, 100, 100, 1, 1},              // no picture size
  };
  for (const Case& c : cases) {
    const PresentFit f = presentFit(c.dw, c.dh, c.sw, c.sh);
    SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh) + " of " +
                 std::to_string(c.sw) + "x" + std::to_string(c.sh));
    EXPECT_EQ(f.x, c.x);
    EXPECT_EQ(f.y, c.y);
    EXPECT_EQ(f.width, c.w);
    EXPECT_EQ(f.height, c.h);
    EXPECT_EQ(f.taps[0], c.tapsX);
    EXPECT_EQ(f.taps[1], c.tapsY);
  }
  const PresentFit f = presentFit(1000, 1000, 1920, 1080);
  EXPECT_FLOAT_EQ(f.texel[0], 1.0f / 1000);
  EXPECT_FLOAT_EQ(f.texel[1], 1.0f / 563);
}

}  // namespace
}  // namespace brv
