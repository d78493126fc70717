// Finding a chart in a still without help, settling which way round it is
// held, and grading a placement by how well an affine colour map brings its
// patches onto the reference.
#pragma once

#include <vector>

#include "geometry.h"

namespace brv::cm {

// Searches the still for the chart. `corners` is written whenever a
// candidate was refined, `score` whenever the final pass ran; true when the
// chart was found (final score below 15).
bool findChart(const Image& image, const Chart& chart, Corners& corners, double* score = nullptr);
// The orientation whose patches match the reference best; `score` gets its
// mean difference (1e30 when none could be scored).
Orientation findOrientation(const Image& image, const Chart& chart, const Corners& corners,
                            double* score = nullptr);
// Mean CIE76 difference after the best affine colour map from measured to
// target; 1e9 when the map cannot be solved.
double fitScore(const std::vector<Rgb>& measured, const std::vector<Rgb>& target);
// Solves the n x n system A x = b (A row by row) by Gaussian elimination
// with partial pivoting; false when singular.
bool solveLinear(std::vector<double> A, std::vector<double> b, int n, std::vector<double>& x);

}  // namespace brv::cm
