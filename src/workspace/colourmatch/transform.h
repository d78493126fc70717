// The colour transform of a chart match: per-channel tone curves on video
// values, then a 3x3 matrix in linear light; and its .cube 3D LUT text.
#pragma once

#include <array>
#include <string>

#include "charts.h"

namespace brv::cm {

struct Transform {
  std::array<double, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row, on linear RGB
  std::array<std::array<float, 33>, 3> curves{};             // point k: output for input k/32

  Transform();
  // The transformed video RGB of one video RGB triple, clamped to 0..1.
  Rgb apply(const Rgb& rgb) const;
  // True when the transform leaves every colour unchanged (matrix within
  // 1e-9, curve points within 1e-6).
  bool identity() const;
};

// The whole .cube file for an n-point grid: five header lines, then n^3
// lines, red fastest. Numbers use a point whatever the locale; the title
// keeps to one line (CR and LF are dropped, double quotes become single).
std::string cubeLut(const Transform& transform, int n, const std::string& title);

}  // namespace brv::cm
