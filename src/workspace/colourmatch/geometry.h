// A chart placed on a still: four corner points and an orientation give
// every patch's position; the patches are measured robustly and the corners
// can be nudged onto the patch centres.
#pragma once

#include <array>
#include <vector>

#include "charts.h"

namespace brv::cm {

// A still as video RGB, row by row from the top, three floats per pixel.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<float> pixels;

  // Bilinear sample at pixel coordinates (pixel i covers i..i+1), clamped
  // to the picture; (0, 0, 0) for an empty picture.
  Rgb at(double x, double y) const;
};

// Which corner slot holds which corner patch.
struct Orientation {
  int rotation = 0;  // 0..3
  bool mirrored = false;
};

// Four (x, y) points, fractions of the picture, y downwards: the centres of
// the chart's corner patches in slots 0..3 going round the chart.
using Corners = std::array<double, 8>;
struct Point {
  double x = 0.0;
  double y = 0.0;
};

struct Patch {
  Rgb rgb{0.0, 0.0, 0.0};  // median of the samples
  double spread = 0.0;     // largest half 16th-84th percentile range
  bool clipped = false;    // unusable: outside the picture or at the range's ends
  bool noisy = false;      // spread above 0.08
  double size = 0.0;       // about the patch edge in pixels
};

// Projective map from chart coordinates (0..1 between the corner patch
// centres) to picture fractions: a..h.
std::array<double, 8> homography(const Corners& corners, Orientation orientation);
Point mapPoint(const std::array<double, 8>& h, double u, double v);
Point patchCentre(const Chart& chart, const Corners& corners, Orientation orientation, int i);
// The area of patch i that sample() reads: four points top-left, top-right,
// bottom-right, bottom-left of the chart's own layout.
std::array<Point, 4> patchSampleArea(const Chart& chart, const Corners& corners, Orientation orientation,
                                     int i);

std::vector<Patch> sample(const Image& image, const Chart& chart, const Corners& corners,
                          Orientation orientation);
// 0 for clipped, 0.25 for noisy, else 1.
std::vector<double> weights(const std::vector<Patch>& patches);
std::vector<Rgb> values(const std::vector<Patch>& patches);

// Moves the corners onto the patch centres (at most 0.35 patch pitch each);
// returns the farthest move in pitches, 0 when nothing was done.
double snapCorners(const Image& image, const Chart& chart, Corners& corners, Orientation orientation);
// How uneven the patches are at these corners; lower is better placed.
double alignmentCost(const Image& image, const Chart& chart, const Corners& corners, Orientation orientation);

}  // namespace brv::cm
