/*
 * Runs the chart search on painted pictures whose true patch positions are known. Each picture
 * goes through findChart for the four corners and then findOrientation for which patch lies at
 * which corner; the result is compared with the scene that painted it. Positions are fractions of
 * the picture, so errors are turned into pixels and then into pitches, which lets one limit serve
 * every chart size. Further tests cover pictures where nothing may be found, and the small solver
 * and fit score on their own.
 */
#include <cmath>

#include "chart_still.h"
#include "workspace/colourmatch/detect.h"

using namespace brv::cm;
using brv::test::ChartScene;

namespace {

// Where each found corner lies against the patch that the found
// orientation puts there, in pitches.
double worstCornerError(const Chart& chart, const ChartScene& scene, const Corners& corners, Orientation o) {
  double worst = 0.0;
  // The four corner patches by number, worked out from the column count: 0, 5, 23 and 18 with six
  // columns. As they are compared by number, a wrong orientation also fails, since patch 0 would
  // then be measured against another corner, several pitches away.
  for (int patch : {0, chart.columns - 1, 23, 24 - chart.columns}) {
    const Point found = patchCentre(chart, corners, o, patch);
    const Point truth = brv::test::scenePatchCentre(chart, scene, patch);
    worst = std::max(worst, std::hypot((found.x - truth.x) * scene.width, (found.y - truth.y) * scene.height) /
                                scene.pitch);
  }
  return worst;
}

}  // namespace

// Each painted chart and each background is a test of its own: a search
// takes seconds of processor time, so ctest spreads them over the cores and
// none comes near its time limit on a busy machine.
struct PaintedChartCase {
  const char* name;
  const char* chart;
  double cx, cy, pitch, angle;
  bool quarter, mirrored;
  double noise;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the type.
// Without it a parameter is printed as raw bytes, which say nothing to a reader.
void PrintTo(const PaintedChartCase& c, std::ostream* os) { *os << c.name << " " << c.chart; }

class ChartDetectionPainted : public ::testing::TestWithParam<PaintedChartCase> {};

TEST_P(ChartDetectionPainted, FoundEveryWayRound) {
  const PaintedChartCase& c = GetParam();
  // The full name is needed: the new reference is already in scope in its own initialiser and
  // hides the function. An unknown id would give a null pointer here, so the cases must use ids
  // from the table.
  const Chart& chart = *brv::cm::chart(c.chart);
  ChartScene scene;
  scene.centreX = c.cx;
  scene.centreY = c.cy;
  scene.pitch = c.pitch;
  scene.angle = c.angle;
  scene.quarterTurn = c.quarter;
  scene.mirrored = c.mirrored;
  scene.noise = c.noise;
  scene.seed = 11;
  const Image img = brv::test::paintChart(chart, scene);
  Corners corners{};
  // Starts at a value that shows in the failure message if the search gives up before it writes a
  // score.
  double score = -1;
  // Has to stop the test on failure, as everything below reads the corners.
  ASSERT_TRUE(findChart(img, chart, corners, &score)) << c.name << " score " << score;
  EXPECT_LT(score, 15.0) << c.name;
  double orientationScore = 0;
  const Orientation o = findOrientation(img, chart, corners, &orientationScore);
  EXPECT_LT(worstCornerError(chart, scene, corners, o), 0.15) << c.name;
  // The rotation is not compared, because it counts from whichever corner the search lists first;
  // the corner error above already covers it.
  EXPECT_EQ(o.mirrored, c.mirrored) << c.name;
  const auto patches = sample(img, chart, corners, o);
  // Sampling follows the orientation, so patch i is checked against its own reference colour and
  // not just against any patch of the chart.
  for (int i = 0; i < 24; ++i)
    EXPECT_LT(deltaE76(labOfVideo(patches[i].rgb), labOfVideo(referenceVideo(chart, i))), 3.0)
        << c.name << " patch " << i;
}

INSTANTIATE_TEST_SUITE_P(
    ChartDetection, ChartDetectionPainted,
    ::testing::Values(
        PaintedChartCase{"upright", "ColorCheckerClassic", 900, 520, 90, 0.0, false, false, 0.0},
        PaintedChartCase{"quarterTurned", "ColorCheckerClassic", 1000, 560, 80, 0.0, true, false,
                         0.0},
        PaintedChartCase{"mirrored", "ColorCheckerPassportVideo", 800, 500, 100, 0.0, false, true,
                         0.0},
        PaintedChartCase{"turnedPlus", "ColorCheckerClassic", 960, 540, 85, 0.1, false, false, 0.0},
        PaintedChartCase{"turnedMinus", "SpyderCheckr24", 1100, 500, 95, -0.1, false, false, 0.0},
        PaintedChartCase{"noisy", "ColorCheckerClassic", 700, 600, 70, 0.05, false, false, 0.02}),
    [](const ::testing::TestParamInfo<PaintedChartCase>& info) {
      // The name becomes part of the test's name, so it must be unique in the list and hold only
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

// A clean chart is found on any background, dark, mid or light, at the
// pitches a camera shows it and turned a little.
struct ChartBackgroundCase {
  float background;
  double pitch, angle;
};

void PrintTo(const ChartBackgroundCase& c, std::ostream* os) {
  *os << "background " << c.background << ", pitch " << c.pitch << ", angle " << c.angle;
}

class ChartDetectionBackground : public ::testing::TestWithParam<ChartBackgroundCase> {};

TEST_P(ChartDetectionBackground, Found) {
  const Chart& chart = *brv::cm::chart("ColorCheckerClassic");
  const ChartBackgroundCase& c = GetParam();
  ChartScene scene;
  scene.background = c.background;
  scene.pitch = c.pitch;
  scene.angle = c.angle;
  scene.centreX = 1000;
  scene.centreY = 520;
  const Image img = brv::test::paintChart(chart, scene);
  Corners corners{};
  double score = -1;
  const bool found = findChart(img, chart, corners, &score);
  // Runs even when the search failed; the orientation then goes unused, because the error is set
  // to 99 and the check below fails. The score pointer may be null.
  const Orientation o = findOrientation(img, chart, corners, nullptr);
  const double error = found ? worstCornerError(chart, scene, corners, o) : 99;
  EXPECT_TRUE(found && error < 0.15)
      << "background " << c.background << " pitch " << c.pitch << " angle " << c.angle << ": score "
      << score << ", corners off by " << error << " pitch";
}

std::vector<ChartBackgroundCase> chartBackgroundCases() {
  std::vector<ChartBackgroundCase> cases;
  for (const float background : {0.0f, 0.1f, 0.45f, 1.0f})
    for (const auto& [pitch, angle] : {std::pair{90.0, 0.0}, {125.0, 0.06}, {160.0, -0.1}})
      cases.push_back({background, pitch, angle});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ChartDetection, ChartDetectionBackground,
                         ::testing::ValuesIn(chartBackgroundCases()),
                         [](const ::testing::TestParamInfo<ChartBackgroundCase>& info) {
                           // Whole numbers keep the decimal point out of the name: 0.45 and 125
                           // become background45pitch125. The angle can be left out as long as no
                           // two cases share both background and pitch.
                           return "background" +
                                  std::to_string(static_cast<int>(info.param.background * 100)) +
                                  "pitch" + std::to_string(static_cast<int>(info.param.pitch));
                         });

TEST(ChartDetection, NothingToFind) {
  const Chart& chart = *brv::cm::chart("ColorCheckerClassic");
  // Odd starting values, so that any write by a failed search shows, even a write of zeros.
  Corners corners{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  const Corners start = corners;
  double score = -7;
  // Too narrow: nothing is written.
  Image narrow{31, 200, std::vector<float>(31 * 200 * 3, 0.5f)};
  EXPECT_FALSE(findChart(narrow, chart, corners, &score));
  EXPECT_EQ(corners, start);
  EXPECT_EQ(score, -7);
  // Uniform grey: no candidate, nothing written.
  Image grey{1920, 1080, std::vector<float>(1920 * 1080 * 3, 0.5f)};
  EXPECT_FALSE(findChart(grey, chart, corners, &score));
  EXPECT_EQ(corners, start);
  EXPECT_EQ(score, -7);
  // Patches 31 px apart on a 1920 still are under 7 working pixels apart.
  ChartScene scene;
  scene.pitch = 31;
  EXPECT_FALSE(findChart(brv::test::paintChart(chart, scene), chart, corners, &score));
  // No usable orientation.
  double oScore = 0;
  // All four corners lie beyond 1, outside the picture, so no orientation has a patch to read. The
  // score must then be exactly 1e30 and the orientation the default one.
  const Corners away{2.0, 2.0, 3.0, 2.0, 3.0, 3.0, 2.0, 3.0};
  const Orientation o = findOrientation(grey, chart, away, &oScore);
  EXPECT_EQ(oScore, 1e30);
  EXPECT_EQ(o.rotation, 0);
  EXPECT_FALSE(o.mirrored);
}

TEST(ChartDetection, FitScoreAndSolveLinear) {
  const Chart& chart = *brv::cm::chart("ColorCheckerClassic");
  const auto target = chartTarget(chart);
  EXPECT_LT(fitScore(target, target), 0.01);
  const std::vector<Rgb> flat(24, Rgb{0.4, 0.4, 0.4});
  EXPECT_LT(fitScore(flat, target), 1e8);  // solvable thanks to the regularisation
  std::vector<double> x;
  // The rows are 2x + y = 3 and x + 3y = 5, solved by x = 0.8 and y = 1.4.
  EXPECT_TRUE(solveLinear({2, 1, 1, 3}, {3, 5}, 2, x));
  EXPECT_NEAR(x[0], 0.8, 1e-12);
  EXPECT_NEAR(x[1], 1.4, 1e-12);
  // The second row is twice the first, so the determinant 1 * 4 - 2 * 2 is 0 and the solver must
  // refuse, although the two equations agree.
  EXPECT_FALSE(solveLinear({1, 2, 2, 4}, {1, 2}, 2, x));
}
