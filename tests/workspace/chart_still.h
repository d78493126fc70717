// Paints synthetic stills of a colour chart for the chart-matching tests and
// benchmark: the chart's patches on a dark card over a grey background (of
// any level),
// turned, laid a quarter turn or mirrored, with seeded noise.
#pragma once

#include <cmath>
#include <functional>
#include <random>

#include "workspace/colourmatch/geometry.h"

namespace brv::test {

struct ChartScene {
  int width = 1920;
  int height = 1080;
  double centreX = 960, centreY = 540;  // pixels
  double pitch = 90;                    // pixels between patch centres
  double angle = 0;                     // radians, clockwise on screen
  bool quarterTurn = false;             // chart held upright
  bool mirrored = false;                // seen through a mirror
  double noise = 0;                     // standard deviation of added noise
  float background = 0.45f;             // the grey around the card
  unsigned seed = 1;
  // The colour each patch shows (defaults to the chart's reference).
  std::function<cm::Rgb(int)> colour;
};

// The picture cell (row i, column k) of the grid as painted -> patch index.
inline int sceneCell(const cm::Chart& chart, const ChartScene& s, int i, int k) {
  int row = i, col = k;
  if (s.quarterTurn) {  // turned a quarter clockwise: chart row r appears at column rows-1-r
    row = chart.rows - 1 - k;
    col = i;
  }
  if (s.mirrored) col = chart.columns - 1 - col;
  return row * chart.columns + col;
}

inline cm::Image paintChart(const cm::Chart& chart, const ChartScene& s) {
  cm::Image img;
  img.width = s.width;
  img.height = s.height;
  img.pixels.assign(static_cast<size_t>(s.width) * s.height * 3, s.background);
  const int countX = s.quarterTurn ? chart.rows : chart.columns;
  const int countY = s.quarterTurn ? chart.columns : chart.rows;
  const double cs = std::cos(s.angle), sn = std::sin(s.angle);
  std::mt19937 rng(s.seed);
  std::normal_distribution<double> gauss(0.0, s.noise > 0 ? s.noise : 1.0);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const double dx = x + 0.5 - s.centreX, dy = y + 0.5 - s.centreY;
      // Into the chart's own frame (undo the turn).
      const double X = dx * cs + dy * sn, Y = -dx * sn + dy * cs;
      const double gx = X / s.pitch + (countX - 1) / 2.0, gy = Y / s.pitch + (countY - 1) / 2.0;
      float* p = &img.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
      if (gx > -0.6 && gx < countX - 0.4 && gy > -0.6 && gy < countY - 0.4) {
        const int k = static_cast<int>(std::lround(gx)), i = static_cast<int>(std::lround(gy));
        cm::Rgb c{0.06, 0.06, 0.06};  // the card
        if (k >= 0 && k < countX && i >= 0 && i < countY && std::fabs(gx - k) < chart.patchSize / 2 &&
            std::fabs(gy - i) < chart.patchSize / 2) {
          const int patch = sceneCell(chart, s, i, k);
          c = s.colour ? s.colour(patch) : cm::referenceVideo(chart, patch);
        }
        for (int q = 0; q < 3; ++q) p[q] = static_cast<float>(c[static_cast<size_t>(q)]);
      }
      if (s.noise > 0)
        for (int q = 0; q < 3; ++q) p[q] = static_cast<float>(std::clamp(p[q] + gauss(rng), 0.0, 1.0));
    }
  return img;
}

// Where patch i's centre lies in the painted still, as picture fractions.
inline cm::Point scenePatchCentre(const cm::Chart& chart, const ChartScene& s, int patch) {
  const int countX = s.quarterTurn ? chart.rows : chart.columns;
  const int countY = s.quarterTurn ? chart.columns : chart.rows;
  for (int i = 0; i < countY; ++i)
    for (int k = 0; k < countX; ++k)
      if (sceneCell(chart, s, i, k) == patch) {
        const double X = (k - (countX - 1) / 2.0) * s.pitch, Y = (i - (countY - 1) / 2.0) * s.pitch;
        const double cs = std::cos(s.angle), sn = std::sin(s.angle);
        return {(s.centreX + X * cs - Y * sn) / s.width, (s.centreY + X * sn + Y * cs) / s.height};
      }
  return {};
}

}  // namespace brv::test
