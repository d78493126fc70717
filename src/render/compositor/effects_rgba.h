// An input's colour table and alpha mask done by the CPU on premultiplied
// RGBA8 rows, as the Lut program draws them: the table looked up
// trilinearly from the texture's 8-bit entries at the picture's colour with
// its alpha taken out, and the mask sampled bilinearly over the frame.
#pragma once

#include <QImage>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/compositor/blur_rgba.h"

namespace brv::render {

struct CubeTable;

// A 3D colour table as the CPU reads it: N x N x N entries, red fastest,
// then green, then blue, each the texture's bytes as 0 to 1 (red, green,
// blue, unused).
struct LutTable {
  using Entry = float __attribute__((vector_size(16)));
  int size = 0;
  std::vector<Entry> entries;
  // The same bytes as 16-bit levels, each entry beside the next one in red:
  // (r, r'), (g, g'), (b, b'), unused; the top one beside itself.
  using Pair = std::int16_t __attribute__((vector_size(16)));
  std::vector<Pair> pairs;
};

// The table of a file read into the texture layout (its entries as the
// device holds them); null when it holds none.
std::shared_ptr<const LutTable> lutTableOf(const CubeTable& table);

// An alpha mask image read as the device reads it: RGBA8888 with straight
// alpha, rows bottom first; null when it cannot be read.
QImage readMaskImage(const std::string& path);

// The mask stretched over a target of width x height as a linear sampler
// reads it there, each pixel's factor (its colour's mean times its alpha,
// as the program weighs it) in 1/65536, rows bottom first.
std::vector<std::uint16_t> maskFactors(const QImage& mask, int width, int height);

// The pixels an effect confined to a crop changes: columns `left` to
// `right` of the rows `first` to `last` in memory order (bottom first).
struct EffectArea {
  int left = 0, right = INT_MAX, first = 0, last = INT_MAX;
};

// One pixel-by-pixel effect: a colour table at a strength, or a mask's
// factors for the target's pixels, over the whole picture or its area.
struct PixelEffect {
  std::shared_ptr<const LutTable> lut;
  float strength = 1;
  std::shared_ptr<const std::vector<std::uint16_t>> mask;
  std::optional<EffectArea> area;
};

// One blur as the CPU does it: across, then down, by whole pixels, over
// the picture itself or, with a divisor of 2 or 4, over a copy of it
// halved that many times and stretched back after; over the whole picture
// or kept only in its area.
struct CpuBlur {
  BlurTaps across, down;
  int divisor = 1;
  std::optional<EffectArea> area;
};

// An input's effects as the CPU does them: the blurs one after the other,
// and the pixel effects in their places between them, `points[i]` before
// blur i and the last group after every blur.
struct CpuEffects {
  std::vector<CpuBlur> blurs;
  std::vector<std::vector<PixelEffect>> points{1};

  bool masks() const;
  bool none() const { return blurs.empty() && points.size() == 1 && points[0].empty(); }
};

// The rows `first` to `last` (in memory order) of a picture `width` pixels
// wide, `stride` bytes apart, taken through `effects` in place.
void pixelEffectRows(const std::vector<PixelEffect>& effects, std::uint8_t* picture, int stride,
                     int width, int first, int last);

// One row of `width` premultiplied pixels through a colour table at
// `strength` (1 the table's colours, 0 the picture's), in place.
void lutRow(const LutTable& table, float strength, std::uint8_t* row, int width);

// One row of `width` pixels times a mask's factors, in place.
void maskRow(const std::uint16_t* factors, std::uint8_t* row, int width);

// The blurs of `effects` from blur `from` on over a whole picture of width
// x height (rows `stride` bytes apart, bottom first), in place, in bands
// over the band threads: each blur but the input's first preceded by its
// pixel effects (`points[i]`); the effects before the first blur and after
// the last are the caller's. With `overBlack` each blur over the whole
// picture ends over opaque black (its colour at full alpha).
void cpuBlurs(const CpuEffects& effects, std::size_t from, std::uint8_t* picture, int stride,
              int width, int height, bool overBlack);

// Row `row` (memory order) of a picture blurred down by `blur` from its
// rows blurred across (`across`, the same size), written into `picture`:
// confined, only its area's pixels, and not over black.
void cpuBlurRowDown(const CpuBlur& blur, const std::uint8_t* across, int stride, int width,
                    int height, int row, bool overBlack, std::uint8_t* picture);

// This thread's scratch picture of at least `bytes`, which the blurs
// blur across into (the band threads reach it through the pointer).
std::uint8_t* cpuBlurScratch(std::size_t bytes);

}  // namespace brv::render
