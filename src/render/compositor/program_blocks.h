// The fragment uniform blocks of the programs the compositor draws with, laid
// out as the shaders declare them (std140).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace brv::render {

// blit.frag
struct BlitBlock {
  std::array<float, 4> tint{1, 1, 1, 1};
  std::array<float, 4> borderColour{1, 1, 1, 1};
  std::array<float, 4> fill{0, 0, 0, 0};
  std::array<float, 2> sizePx{0, 0};
  float opacity = 1;
  float border = 0;
  float radius = 0;
  std::int32_t noTex = 0;
  std::int32_t swapRB = 0;
  std::int32_t source = 0;  // how to read a frame's own plane: render::PlaneSampling bits
};
static_assert(sizeof(BlitBlock) == 80);

// planes.frag
struct PlanesBlock {
  // RGB = rows . (y, u, v, 1), samples as read from the planes.
  std::array<float, 4> red{1, 0, 0, 0};
  std::array<float, 4> green{1, 0, 0, 0};
  std::array<float, 4> blue{1, 0, 0, 0};
  float opacity = 1;
  float twoPlanes = 0;
};
static_assert(sizeof(PlanesBlock) == 56);

// transition.frag
struct TransitionBlock {
  float t = 0;
  std::int32_t effect = 0;
  float aspect = 16.0f / 9.0f;
};
static_assert(sizeof(TransitionBlock) == 12);

// convert.frag
struct ConvertBlock {
  std::array<float, 4> range{1, 0, 1, 0};  // y scale, y offset, chroma scale, chroma offset
  std::int32_t format = 0;
  std::int32_t colorMatrix = 709;
  std::int32_t flip = 0;
  float width = 0;
};
static_assert(sizeof(ConvertBlock) == 32);

// process.frag; every member starts at zero.
struct ProcessBlock {
  std::array<float, 4> lift{};
  std::array<float, 4> gamma{};
  std::array<float, 4> gain{};
  std::array<float, 4> rgbSat{};
  std::array<float, 4> keyColourTol{};
  std::array<float, 4> keyRGBSoft{};
  std::array<float, 12> match{};  // three rows of four
  std::array<float, 100> curve{};
  std::array<float, 2> stretch{};
  std::array<float, 2> texel{};
  float alpha = 0;
  float hue = 0;
  float ccSat = 0;
  float spill = 0;
  float luma = 0;
  std::int32_t srcPremult = 0;
  std::int32_t mirror = 0;
  std::int32_t ccOn = 0;
  std::int32_t keyOn = 0;
  std::int32_t rec601 = 0;
  std::int32_t sharpen = 0;
  std::int32_t keyFill = 0;
  std::int32_t deint = 0;
  std::int32_t maskShape = 0;
  std::int32_t maskInvert = 0;
  float maskCX = 0;
  float maskCY = 0;
  float maskW = 0;
  float maskH = 0;
  float maskFeather = 0;
  float maskRadius = 0;
  float maskAspect = 0;
  float maskPx = 0;
  float maskAngle = 0;
  std::int32_t matchOn = 0;
  std::int32_t pad0 = 0;
  std::array<float, 2> levels{};
  // With yuv 1 the picture is a frame's YUV planes: RGB = rows . (y, u, v, 1).
  std::array<float, 4> red{};
  std::array<float, 4> green{};
  std::array<float, 4> blue{};
  float twoPlanes = 0;
  std::int32_t yuv = 0;
  std::int32_t pad1 = 0;
  std::int32_t pad2 = 0;
};
static_assert(sizeof(ProcessBlock) == 736);

// blur.frag
struct BlurBlock {
  std::array<float, 2> dir{0, 0};   // one pixel along the blur, in texture coordinates
  std::int32_t fetches = 0;         // texture reads either side of the centre, at most 16
  std::int32_t opaque = 0;          // 1: the result over opaque black (full alpha)
  std::array<float, 20> weights{};  // the centre's, then each read's outwards; they sum to 1
  std::array<float, 16> offsets{};  // each read's distance from the centre in pixels
};
static_assert(sizeof(BlurBlock) == 160);

// One direction of the Gaussian blur of `radius` pixels: taps `step`
// apart (radius / 16, at least one pixel) with sigma radius / 2.5 (at least
// 0.5), leaving out the outer taps whose weights together stay below a
// thousandth, up to `reach` (at most 16) a side. Taps one pixel apart
// are read in pairs: one linearly filtered read between two neighbours,
// placed by their weights, gives both.
BlurBlock blurBlock(std::array<float, 2> dir, double radius, int reach = 16);

// The same blur for the BlurNarrow program: weights[i] the i-th tap's a
// side, the taps one pixel apart and each read alone; none when they lie
// further apart or more than kNarrowBlurTaps a side.
std::optional<BlurBlock> narrowBlurBlock(std::array<float, 2> dir, double radius, int reach = 16);

// How the blur of `radius` pixels over a picture of width x height is
// drawn: over a copy of it 1/divisor the size (1, 2 or 4), at `radius`
// there, its taps reaching no further than `reach`.
struct BlurPlan {
  int divisor = 1;
  double radius = 0;
  int reach = 16;
};
BlurPlan blurPlan(double radius, int width, int height);

// The same blur's weights for the CPU by whole pixels: the centre's, then
// each pixel's a side outwards. A tap further out than a whole number of
// pixels lends its weight to the two pixels either side of it, as the
// linear read between them takes them.
std::vector<double> blurTapWeights(double radius, int reach = 16);

// lut.frag
struct LutBlock {
  float size = 2;
  float strength = 1;
  std::int32_t mode = 0;  // 0 a colour table, 1 an alpha mask
};
static_assert(sizeof(LutBlock) == 12);

}  // namespace brv::render
