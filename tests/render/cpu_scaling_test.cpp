// The CPU's scaled pictures held against the bilinear sums worked out
// sample by sample, as the device's sampler takes them: the frame's planes
// (I420 and NV12, stored either way up) and RGBA pictures drawn smaller,
// at fractional places and larger, whole or a few rows at a time; and a
// frame converted around the pixels a layer covers against its whole
// conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/program_blocks.h"

namespace brv {
namespace {

struct SampleTap {
  int near, far;
  int weight;
};

// Where the sampler reads for output position k along a side of `size`
// samples shown over `length` pixels from `start`.
SampleTap sampleTap(int k, double start, double length, int size) {
  const double at = (k + 0.5 - start) / length * size - 0.5;
  const double below = std::floor(at);
  const int i = static_cast<int>(below);
  return {std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1),
          static_cast<int>(std::lround((at - below) * 256))};
}

// The four samples mixed, in 65536ths of a level.
int bilinear(const std::function<int(int x, int y)>& sample, const SampleTap& across,
             const SampleTap& down) {
  const int top = sample(across.near, down.near) * (256 - across.weight) +
                  sample(across.far, down.near) * across.weight;
  const int bottom = sample(across.near, down.far) * (256 - across.weight) +
                     sample(across.far, down.far) * across.weight;
  return top * (256 - down.weight) + bottom * down.weight;
}

struct Cell {
  const char* what;
  render::ScaledCell cell;
  int first, last;  // rows within the cell
};

const Cell kCells[] = {
    {"a fifth of the size", {3, 2, 12.8, 7.2, 3, 2, 16, 9}, 0, 1000},
    {"half the size at a fractional place", {10.25, 4.5, 32, 18, 10, 5, 42, 23}, 0, 1000},
    {"larger than the frame", {0, 0, 150, 90, 0, 0, 150, 90}, 0, 1000},
    {"a few rows of a cell past the frame's aspect", {7.5, 11, 90, 30, 7, 11, 97, 41}, 3, 9},
};

constexpr int kTargetW = 160, kTargetH = 100;

// Random planes of a w x h frame, both as I420 and as NV12 (the same
// chroma interleaved), and the frame over them either way.
struct RandomPlanes {
  int w, h;
  std::vector<std::uint8_t> y, u, v, uv;
  RandomPlanes(int width, int height, unsigned seed)
      : w(width), h(height), y(w * h), u(w * h / 4), v(w * h / 4), uv(w * h / 2) {
    std::mt19937 random(seed);
    for (auto& b : y) b = static_cast<std::uint8_t>(random());
    for (std::size_t i = 0; i < u.size(); ++i) {
      u[i] = uv[2 * i] = static_cast<std::uint8_t>(random());
      v[i] = uv[2 * i + 1] = static_cast<std::uint8_t>(random());
    }
  }
  VideoFrame frame(bool nv12, bool topDown) {
    VideoFrame f;
    f.format = nv12 ? PixFmt::Nv12 : PixFmt::I420;
    f.width = w;
    f.height = h;
    f.topDown = topDown;
    f.data[0] = y.data();
    f.stride[0] = w;
    f.data[1] = nv12 ? uv.data() : u.data();
    f.stride[1] = nv12 ? w : w / 2;
    f.data[2] = nv12 ? nullptr : v.data();
    f.stride[2] = nv12 ? 0 : w / 2;
    return f;
  }
};

// Red is luma, green the blue-difference chroma, blue the red-difference
// one, each as sampled.
render::PlanesBlock samplesBlock() {
  render::PlanesBlock block;
  block.red = {1, 0, 0, 0};
  block.green = {0, 1, 0, 0};
  block.blue = {0, 0, 1, 0};
  return block;
}

void planesDrawnScaledFrom(int w, int h) {
  SCOPED_TRACE("a frame of " + std::to_string(w) + "x" + std::to_string(h));
  RandomPlanes planes(w, h, 11);
  const auto& y = planes.y;
  const auto& u = planes.u;
  const auto& v = planes.v;
  const render::PlanesBlock block = samplesBlock();
  for (const bool nv12 : {false, true})
    for (const bool topDown : {true, false})
      for (const Cell& c : kCells) {
        SCOPED_TRACE(std::string(c.what) + (nv12 ? ", NV12" : ", I420") +
                     (topDown ? "" : ", bottom row first"));
        const VideoFrame f = planes.frame(nv12, topDown);
        // Samples by their place counted from the picture's top row.
        const auto stored = [&](int row, int rows) { return topDown ? row : rows - 1 - row; };
        const auto luma = [&](int x, int r) { return int(y[std::size_t(stored(r, h) * w + x)]); };
        const auto chroma = [&](int plane, int x, int r) {
          const std::size_t at = std::size_t(stored(r, h / 2) * (w / 2) + x);
          return int(plane == 0 ? u[at] : v[at]);
        };
        std::vector<std::uint8_t> out(kTargetW * kTargetH * 4, 7);
        render::planesToRgbaScaled(f, block, c.cell, kTargetH, c.first, c.last, out.data(),
                                   kTargetW * 4);
        int wrong = 0, untouched = 0;
        for (int r = 0; r < kTargetH; ++r)
          for (int x = 0; x < kTargetW; ++x) {
            const std::uint8_t* p = out.data() + std::size_t((kTargetH - 1 - r) * kTargetW + x) * 4;
            const bool inside = x >= c.cell.left && x < c.cell.right && r >= c.cell.top + c.first &&
                                r < std::min(c.cell.top + c.last, c.cell.bottom);
            if (!inside) {
              untouched += p[0] == 7 && p[1] == 7 && p[2] == 7 && p[3] == 7;
              continue;
            }
            const SampleTap lx = sampleTap(x, c.cell.x, c.cell.width, w);
            const SampleTap ly = sampleTap(r, c.cell.y, c.cell.height, h);
            const SampleTap cx = sampleTap(x, c.cell.x, c.cell.width, w / 2);
            const SampleTap cy = sampleTap(r, c.cell.y, c.cell.height, h / 2);
            const int expectedLuma = (bilinear(luma, lx, ly) + 32768) >> 16;
            // Chroma in sixteenths of a level, then to the nearest level.
            const auto level = [&](int plane) {
              const int sixteenths =
                  (bilinear([&](int px, int py) { return chroma(plane, px, py); }, cx, cy) +
                   2048) >>
                  12;
              return static_cast<int>(std::floor(sixteenths / 16.0 + 0.5));
            };
            wrong += p[0] != expectedLuma || p[1] != level(0) || p[2] != level(1) || p[3] != 255;
          }
        EXPECT_EQ(wrong, 0);
        const int inside = (c.cell.right - c.cell.left) *
                           (std::min(c.cell.top + c.last, c.cell.bottom) - (c.cell.top + c.first));
        EXPECT_EQ(untouched, kTargetW * kTargetH - inside)
            << "pixels outside the cell's rows were written";
      }
}

// Each cell drawn from a small frame and from one three times as wide, where
// the same cells are scaled down more than eight times (a block of eight
// positions then reads further than one reach of samples).
TEST(CpuScaling, PlanesDrawnScaledAreTheSamplersBilinearSums) {
  for (const int w : {64, 192}) planesDrawnScaledFrom(w, w * 9 / 16);
}

TEST(CpuScaling, RgbaDrawnScaledIsTheSamplersBilinearSumsEitherWayUp) {
  constexpr int kW = 48, kH = 30;
  std::mt19937 random(5);
  // Bottom row first, rows padded past the picture.
  constexpr int kFromStride = kW * 4 + 12;
  std::vector<std::uint8_t> from(std::size_t(kFromStride) * kH);
  for (auto& b : from) b = static_cast<std::uint8_t>(random());
  for (const bool topRowFirst : {false, true})
    for (const Cell& c : kCells) {
      SCOPED_TRACE(std::string(c.what) + (topRowFirst ? ", written top row first" : ""));
      std::vector<std::uint8_t> out(kTargetW * kTargetH * 4, 7);
      // Top row first: written from the last row in memory back.
      std::uint8_t* const bottom =
          topRowFirst ? out.data() + std::size_t(kTargetW * 4) * (kTargetH - 1) : out.data();
      render::rgbaScaled(from.data(), kW, kH, kFromStride, c.cell, kTargetH, c.first, c.last,
                         bottom, topRowFirst ? -kTargetW * 4 : kTargetW * 4);
      int wrong = 0;
      for (int r = std::max(c.cell.top + c.first, c.cell.top);
           r < std::min(c.cell.top + c.last, c.cell.bottom); ++r)
        for (int x = c.cell.left; x < c.cell.right; ++x) {
          const int memoryRow = topRowFirst ? r : kTargetH - 1 - r;
          const std::uint8_t* p = out.data() + std::size_t(memoryRow * kTargetW + x) * 4;
          const SampleTap across = sampleTap(x, c.cell.x, c.cell.width, kW);
          const SampleTap down = sampleTap(r, c.cell.y, c.cell.height, kH);
          for (int channel = 0; channel < 4; ++channel) {
            const auto sample = [&](int px, int py) {
              return int(from[std::size_t((kH - 1 - py) * kFromStride + px * 4 + channel)]);
            };
            wrong += p[channel] != (bilinear(sample, across, down) + 32768) >> 16;
          }
        }
      EXPECT_EQ(wrong, 0);
    }
}

// A frame converted around rectangles that a layer covers is, outside
// them, the whole conversion's bytes, and inside them untouched: at edges
// on odd and even columns (a pixel's chroma reads the columns beside its
// own), at the frame's first and last columns, overlapping, partly outside
// the frame or over whole rows, and a few rows at a time.
TEST(CpuScaling, PlanesConvertedAroundCoveredPixelsAreTheWholeConversionsBytes) {
  constexpr int kW = 38, kH = 12;
  RandomPlanes planes(kW, kH, 17);
  const render::PlanesBlock block = samplesBlock();
  struct Case {
    const char* what;
    std::vector<render::PixelRect> covered;
    int first = 0, last = kH;
  };
  const Case cases[] = {
      {"nothing covered", {}},
      {"a quarter, even edges", {{20, 6, 38, 12}}},
      {"odd edges", {{5, 1, 13, 9}}},
      {"from the first column, one wide gap", {{0, 0, 17, 12}, {18, 2, 30, 5}}},
      {"to the last column", {{31, 3, 38, 11}}},
      {"overlapping, partly outside the frame", {{-4, 2, 9, 7}, {6, 4, 21, 10}, {27, -3, 45, 4}}},
      {"whole rows, and all", {{0, 2, 38, 4}, {-1, 8, 40, 9}}, 1, 10},
      {"every pixel", {{0, 0, 38, 12}}},
  };
  for (const bool nv12 : {false, true})
    for (const bool topDown : {true, false})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (nv12 ? ", NV12" : ", I420") +
                     (topDown ? "" : ", bottom row first"));
        const VideoFrame f = planes.frame(nv12, topDown);
        std::vector<std::uint8_t> whole(kW * kH * 4, 7), around(whole.size(), 7);
        render::planesToRgba(f, block, c.first, c.last, whole.data(), kW * 4);
        // Two rows at a time, as the bands' pieces ask.
        for (int r = c.first; r < c.last; r += 2)
          render::planesToRgbaAround(f, block, r, std::min(r + 2, c.last), c.covered, around.data(),
                                     kW * 4);
        int unlike = 0, written = 0;
        for (int r = 0; r < kH; ++r)
          for (int x = 0; x < kW; ++x) {
            const bool hidden = std::any_of(c.covered.begin(), c.covered.end(), [&](auto& rect) {
              return x >= rect.left && x < rect.right && r >= rect.top && r < rect.bottom;
            });
            const std::size_t at = std::size_t(r * kW + x) * 4;
            for (std::size_t channel = 0; channel < 4; ++channel) {
              if (hidden)
                written += around[at + channel] != 7;
              else
                unlike += around[at + channel] != whole[at + channel];
            }
          }
        EXPECT_EQ(unlike, 0) << "bytes unlike the whole conversion's";
        EXPECT_EQ(written, 0) << "covered bytes written";
      }
}

// A thread keeps the columns' taps of the cells it scaled lately: a frame
// whose luma is as wide as a picture scaled into the same cell before finds
// that picture's taps, and its chroma's, new, must not take their place.
TEST(CpuScaling, APictureScaledOnAThreadIsTheSameWhateverTheThreadScaledBefore) {
  constexpr int kW = 64, kH = 36;
  std::mt19937 random(3);
  std::vector<std::uint8_t> y(kW * kH), u(kW * kH / 4), v(kW * kH / 4);
  for (auto& b : y) b = static_cast<std::uint8_t>(random());
  for (auto& b : u) b = static_cast<std::uint8_t>(random());
  for (auto& b : v) b = static_cast<std::uint8_t>(random());
  VideoFrame f;
  f.format = PixFmt::I420;
  f.width = kW;
  f.height = kH;
  f.topDown = true;
  f.data[0] = y.data();
  f.stride[0] = kW;
  f.data[1] = u.data();
  f.stride[1] = kW / 2;
  f.data[2] = v.data();
  f.stride[2] = kW / 2;
  render::PlanesBlock block;
  block.red = {1, 0, 0, 0};
  block.green = {0, 1, 0, 0};
  block.blue = {0, 0, 1, 0};
  const render::ScaledCell cell = kCells[0].cell;
  const auto planes = [&] {
    std::vector<std::uint8_t> out(kTargetW * kTargetH * 4, 7);
    render::planesToRgbaScaled(f, block, cell, kTargetH, 0, 1000, out.data(), kTargetW * 4);
    return out;
  };
  // Each on a thread of its own, which has kept no taps yet.
  std::vector<std::uint8_t> alone, after;
  std::thread([&] { alone = planes(); }).join();
  std::thread([&] {
    // RGBA pictures into the same cell: the first as wide as the frame's
    // luma, then as many others as the thread keeps taps for.
    constexpr int kWidest = kW + 32;
    const std::vector<std::uint8_t> from(std::size_t(kWidest) * 4 * 4, 128);
    std::vector<std::uint8_t> scratch(kTargetW * kTargetH * 4);
    for (int width = kW; width < kWidest; ++width)
      render::rgbaScaled(from.data(), width, 4, kWidest * 4, cell, kTargetH, 0, 1000,
                         scratch.data(), kTargetW * 4);
    after = planes();
  }).join();
  EXPECT_TRUE(after == alone);
}

}  // namespace
}  // namespace brv
