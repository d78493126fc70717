// The CPU's Gaussian blur rows held against the weighted sums worked out
// exactly: its 16-bit sums must neither wrap on the brightest pictures nor
// drift on flat ones, across and down, at the edges and at every width of
// blur the CPU takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "render/compositor/blur_rgba.h"
#include "render/compositor/program_blocks.h"

namespace brv {
namespace {

using CpuBlurBytes = std::vector<std::uint8_t>;

// The picture's byte at (x, y) blurred one way, in doubles and rounded.
int cpuBlurExact(const CpuBlurBytes& picture, int width, int height, int x, int y, int channel,
                 bool down, const std::vector<double>& weights) {
  double sum = 0;
  const int taps = static_cast<int>(weights.size()) - 1;
  for (int k = -taps; k <= taps; ++k) {
    const int px = down ? x : std::clamp(x + k, 0, width - 1);
    const int py = down ? std::clamp(y + k, 0, height - 1) : y;
    sum += weights[static_cast<std::size_t>(std::abs(k))] *
           picture[static_cast<std::size_t>((py * width + px) * 4 + channel)];
  }
  return static_cast<int>(std::floor(sum + 0.5));
}

TEST(CpuBlur, EveryByteIsWithinALevelOfTheExactSum) {
  constexpr int kW = 41, kH = 23;
  std::mt19937 random(7);
  struct Picture {
    const char* what;
    std::function<std::uint8_t(int x, int y, int c)> byte;
  };
  const Picture pictures[] = {
      {"white", [](int, int, int) { return std::uint8_t{255}; }},
      {"flat grey", [](int, int, int) { return std::uint8_t{131}; }},
      {"checks of black and white",
       [](int x, int y, int) { return std::uint8_t((x + y) % 2 ? 255 : 0); }},
      {"a white stripe on black at the edge",
       [](int x, int, int) { return std::uint8_t(x < 2 ? 255 : 0); }},
      {"noise", [&](int, int, int) { return std::uint8_t(random() % 256); }},
  };
  // The narrowest blur, the show's, the widest of taps a pixel apart, and
  // two whose taps lie further apart (more than 16 pixels a side, summed
  // by the loop for any number of taps), one reaching past the picture.
  for (const double radius : {0.5, 3.2, 8.0, 14.0, 25.0, 60.0}) {
    const std::vector<double> weights = render::blurTapWeights(radius);
    ASSERT_FALSE(weights.empty());
    const render::BlurTaps taps = render::blurTaps(weights);
    for (const Picture& p : pictures) {
      SCOPED_TRACE(std::string(p.what) + " at radius " + std::to_string(radius));
      CpuBlurBytes in(kW * kH * 4), across(in.size()), down(in.size());
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          for (int c = 0; c < 4; ++c) in[(y * kW + x) * 4 + c] = p.byte(x, y, c);
      for (int y = 0; y < kH; ++y) {
        render::blurRowAcross(in.data() + y * kW * 4, kW, taps, across.data() + y * kW * 4);
        render::blurRowDown(in.data(), kW * 4, kW, kH, y, taps, false, down.data() + y * kW * 4);
      }
      int worst = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          for (int c = 0; c < 4; ++c) {
            const std::size_t at = static_cast<std::size_t>((y * kW + x) * 4 + c);
            worst = std::max(
                {worst, std::abs(across[at] - cpuBlurExact(in, kW, kH, x, y, c, false, weights)),
                 std::abs(down[at] - cpuBlurExact(in, kW, kH, x, y, c, true, weights))});
          }
      EXPECT_LE(worst, 1);
      if (std::string(p.what) == "white" || std::string(p.what) == "flat grey") {
        EXPECT_TRUE(across == in && down == in) << "a flat picture changed";
      }
    }
  }
}

TEST(CpuBlur, DownOverBlackLeavesEveryPixelOpaque) {
  constexpr int kW = 5, kH = 4;
  CpuBlurBytes in(kW * kH * 4, 0), out(in.size());
  in[2 * kW * 4 + 1] = 200;  // one green half-lit pixel, transparent
  const render::BlurTaps taps = render::blurTaps(render::blurTapWeights(3.2));
  for (int y = 0; y < kH; ++y)
    render::blurRowDown(in.data(), kW * 4, kW, kH, y, taps, true, out.data() + y * kW * 4);
  for (int i = 0; i < kW * kH; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i) * 4 + 3], 255);
  EXPECT_GT(out[1], 0);  // the green reached the first row
}

}  // namespace
}  // namespace brv
