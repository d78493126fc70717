/*
 * Checks the colour arithmetic that the chart matcher rests on: the table of charts, the transfer
 * curve between video and linear light, the reference colour of a patch, and the step to Lab with
 * its two-colour difference. Most expected values are fixed numbers or are worked out in the test,
 * so a slip in a constant or a branch shows up here and not as a poor match later. Lab values
 * travel in the same three-number type as RGB, so only the function called tells which one is
 * meant.
 */
#include <cmath>

#include "workspace/colourmatch/charts.h"

using namespace brv::cm;

TEST(ColourCharts, LookUpByExactIdOnly) {
  ASSERT_EQ(charts().size(), 3u);
  const Chart* passport = chart("ColorCheckerPassportVideo");
  ASSERT_NE(passport, nullptr);
  // The pointer must lead into the table itself, not to a copy, so it can be compared by address.
  EXPECT_EQ(passport, &charts()[1]);
  EXPECT_EQ(passport->patchSet, "cc24");
  EXPECT_EQ(chart("colorcheckerclassic"), nullptr);
  EXPECT_EQ(chart(""), nullptr);
  for (const Chart& c : charts()) EXPECT_EQ(c.columns * c.rows, 24) << c.id;
  EXPECT_EQ(charts()[2].greys, (std::vector<int>{0, 4, 8, 12, 16, 20}));
}

TEST(ColourMaths, TransferBranchesAndEnds) {
  // 0.081 is where the branches meet, and it belongs to the power branch: (0.081 + 0.099) / 1.099
  // to the power 1 / 0.45 gives about 0.01794, while the straight branch would give 0.081 / 4.5 =
  // 0.018.
  EXPECT_NEAR(toLinear(0.081), std::pow(0.18 / 1.099, 1 / 0.45), 1e-12);  // power branch
  EXPECT_NE(toLinear(0.081), 0.081 / 4.5);
  // The straight branch would give 4.5 * 0.018 = 0.081, which is 0.00025 from the power result and
  // so outside this tolerance.
  EXPECT_NEAR(toVideo(0.018), 0.0812, 1e-4);
  EXPECT_NEAR(toVideo(0.018), 1.099 * std::pow(0.018, 0.45) - 0.099, 1e-12);
  EXPECT_NEAR(toLinear(1.0), 1.0, 1e-12);
  EXPECT_NEAR(toVideo(1.0), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(toLinear(-0.09), -0.02);  // no clamping
  EXPECT_NEAR(toVideo(toLinear(0.5)), 0.5, 1e-12);
}

TEST(ColourMaths, ReferenceColoursAsVideo) {
  struct Case {
    const char* chart;
    int patch;
    Rgb want;
    double tol;
  };
  const Case cases[] = {
      {"ColorCheckerClassic", 0, {0.4009, 0.2512, 0.1937}, 6e-4},
      {"ColorCheckerClassic", 18, {0.9384, 0.9412, 0.9139}, 6e-4},
      {"ColorCheckerClassic", 23, {0.1324, 0.1328, 0.1356}, 6e-4},
      {"ColorCheckerClassic", 17, {0.0, 0.4723, 0.6097}, 6e-4},
  };
  for (const Case& c : cases) {
    const Rgb v = referenceVideo(*chart(c.chart), c.patch);
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(v[q], c.want[q], c.tol) << c.chart << " " << c.patch << " ch " << q;
  }
  // Exactly zero, with no tolerance: a channel clamped before the transfer curve comes out as a
  // true 0.
  EXPECT_EQ(referenceVideo(*chart("ColorCheckerClassic"), 17)[0], 0.0);  // clamped in linear light
  EXPECT_EQ(referenceVideo(*chart("SpyderCheckr24"), 1)[0], 0.0);
  EXPECT_EQ(referenceVideo(*chart("SpyderCheckr24"), 9)[2], 0.0);
  EXPECT_EQ(chartTarget(charts()[0]).size(), 24u);
}

TEST(ColourMaths, LabOfWhiteAndBlack) {
  const Rgb white = labOfVideo({1, 1, 1});
  EXPECT_NEAR(white[0], 100.0, 1e-4);
  EXPECT_NEAR(white[1], 0.0, 1e-4);
  EXPECT_NEAR(white[2], 0.0, 1e-4);
  const Rgb black = labOfVideo({0, 0, 0});
  for (double v : black) EXPECT_NEAR(v, 0.0, 1e-12);
}

// The published CIEDE2000 test pairs (Sharma, Wu and Dalal 2005).
TEST(ColourMaths, DeltaE2000PublishedPairs) {
  struct Pair {
    Rgb a, b;
    double want;
  };
  // The two pairs with 2.49 and -0.001 straddle a hue difference of 180 degrees: moving b from
  // 0.0009 to 0.0011 crosses it, and the result jumps from 7.1792 to 7.2195. The pair with {50, 0,
  // 0} stands in both orders to show that the difference is symmetric.
  const Pair pairs[] = {
      {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
      {{50.0, 3.1571, -77.2803}, {50.0, 0.0, -82.7485}, 2.8615},
      {{50.0, 2.8361, -74.0200}, {50.0, 0.0, -82.7485}, 3.4412},
      {{50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 1.0000},
      {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
      {{50.0, -1.0, 2.0}, {50.0, 0.0, 0.0}, 2.3669},
      {{50.0, 2.49, -0.001}, {50.0, -2.49, 0.0009}, 7.1792},
      {{50.0, 2.49, -0.001}, {50.0, -2.49, 0.0011}, 7.2195},
      {{50.0, 2.5, 0.0}, {50.0, 0.0, -2.5}, 4.3065},
      {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
      {{50.0, 2.5, 0.0}, {56.0, -27.0, -3.0}, 31.9030},
      {{50.0, 2.5, 0.0}, {58.0, 24.0, 15.0}, 19.4535},
      {{50.0, 2.5, 0.0}, {50.0, 3.1736, 0.5854}, 1.0000},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Pair& p : pairs) EXPECT_NEAR(deltaE2000(p.a, p.b), p.want, 1e-4);
  EXPECT_EQ(deltaE2000({40, 10, -5}, {40, 10, -5}), 0.0);
  // Greys leave just the lightness term. The mean lightness is 55, so (55 - 50) squared is 25, the
  // divisor is 1 + 0.375 / 6.7082 = 1.0559, and 10 / 1.0559 = 9.4706.
  EXPECT_NEAR(deltaE2000({50, 0, 0}, {60, 0, 0}), 10.0 / (1 + 0.015 * 25 / std::sqrt(45.0)), 1e-9);
  EXPECT_NEAR(deltaE2000({50, 0, 0}, {60, 0, 0}), 9.4706, 1e-4);
}
