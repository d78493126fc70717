// Fitting a colour transform to the measured patches of a chart: a
// 21-parameter model (per channel gain, power and offset, a shared grey
// correction, a grey-preserving matrix) fitted over CIE Lab differences by
// Levenberg-Marquardt with robust reweighting, then sampled into curves.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "transform.h"

namespace brv::cm {

struct SolveOptions {
  bool exposure = true;          // correct brightness too
  bool targetFromInput = false;  // the target is another input's picture
};

struct SolveResult {
  bool ok = false;
  std::string message;
  Transform transform;
  std::vector<Rgb> targetValues;
  std::vector<Rgb> corrected;
  std::vector<double> before;
  std::vector<double> after;
  std::vector<bool> used;
  double meanBefore = 0.0;
  double meanAfter = 0.0;
  double maxAfter = 0.0;
  double noiseGain = 1.0;
  double maxSlope = 1.0;
  double exposureStops = 0.0;
  std::array<bool, 3> whiteKept{false, false, false};
};

SolveResult solve(const Chart& chart, const std::vector<Rgb>& measured, const std::vector<Rgb>& target,
                  const std::vector<double>& weights, const SolveOptions& options);

}  // namespace brv::cm
