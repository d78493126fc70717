/*
 * Checks the fit of a colour transform, a matrix with three curves, that takes measured chart
 * patches to their targets. The tests start from the chart's own target and pass it as the
 * measurement too, unchanged or with a few values altered, so the right answer is known
 * beforehand. Weights tell solve how far to trust each patch, and an empty list lets all of them
 * take part. A result carries its outcome in ok and its message, which can also hold notes on a
 * successful fit.
 */
#include <cmath>

#include "workspace/colourmatch/solve.h"

using namespace brv::cm;

namespace {

const Chart& classicChart() { return *chart("ColorCheckerClassic"); }

// The factor applies to light, not to video values: each channel is decoded, multiplied and
// encoded again. A q of 0.5 is therefore exactly one stop darker.
std::vector<Rgb> scaledLinear(const std::vector<Rgb>& list, double q) {
  std::vector<Rgb> out;
  for (const Rgb& c : list) out.push_back(toVideo(Rgb{q * toLinear(c[0]), q * toLinear(c[1]), q * toLinear(c[2])}));
  return out;
}

}  // namespace

TEST(TransformFitting, IdentityStaysIdentity) {
  const auto target = chartTarget(classicChart());
  const SolveResult r = solve(classicChart(), target, target, std::vector<double>(24, 1.0), {});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "");
  // Indexes 0, 4 and 8 are the diagonal of the 3x3 matrix, the ones of an identity.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.transform.matrix[i], i % 4 == 0 ? 1.0 : 0.0, 1e-4);
  // Each curve has 33 points spaced 1/32 apart, and on an identity every point equals its own
  // position.
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k <= 32; ++k) EXPECT_NEAR(r.transform.curves[c][k], k / 32.0, 2e-3) << c << " " << k;
  EXPECT_NEAR(r.noiseGain, 1.0, 1e-3);
  EXPECT_LT(r.meanAfter, 0.2);
  EXPECT_LT(r.maxAfter, 0.6);
  EXPECT_EQ(r.corrected.size(), 24u);
  EXPECT_NEAR(r.exposureStops, 0.0, 0.02);
}

TEST(TransformFitting, ExposureScalingOrGain) {
  const auto target = chartTarget(classicChart());
  const auto half = scaledLinear(target, 0.5);
  SolveOptions keep;
  keep.exposure = false;
  const SolveResult kept = solve(classicChart(), half, target, {}, keep);
  ASSERT_TRUE(kept.ok) << kept.message;
  // With exposure correction off, the darker picture is accepted as it is and no stops are
  // reported.
  EXPECT_NEAR(kept.exposureStops, 0.0, 0.1);
  SolveOptions correct;
  correct.exposure = true;
  const SolveResult fixed = solve(classicChart(), half, target, {}, correct);
  ASSERT_TRUE(fixed.ok) << fixed.message;
  // Half the light needs a gain of 2, which is log2(2) = 1 stop.
  EXPECT_NEAR(fixed.exposureStops, 1.0, 0.15);
  EXPECT_LT(fixed.meanAfter, fixed.meanBefore);
}

TEST(TransformFitting, FailuresAndNotes) {
  const auto target = chartTarget(classicChart());
  {
    // One patch short of the chart's 24. This is refused before any work, so the result still
    // holds its neutral defaults.
    const std::vector<Rgb> short23(target.begin(), target.begin() + 23);
    const SolveResult r = solve(classicChart(), short23, target, {}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Not every patch was measured");
    EXPECT_TRUE(r.transform.identity());
    EXPECT_TRUE(r.targetValues.empty());
    EXPECT_EQ(r.noiseGain, 1.0);
    EXPECT_EQ(r.maxSlope, 1.0);
  }
  {
    // A copy, so that the shared chart keeps its greys for the other tests.
    Chart noGreys = classicChart();
    noGreys.greys.clear();
    const SolveResult r = solve(noGreys, target, target, {}, {});
    EXPECT_EQ(r.message, "Fewer than two grey patches can be used (clipped or out of the picture)");
    // This failure comes later than the missing patch: targets and used flags are already filled
    // in for all 24.
    EXPECT_EQ(r.targetValues.size(), 24u);
    EXPECT_EQ(r.used.size(), 24u);
  }
  // Ten usable patches (two of them greys) fit, nine do not. Patch 18
  // (white) is left out by its target anyway, so greys 19 and 20 are used.
  for (int usable : {9, 10}) {
    std::vector<double> w(24, 0.0);
    w[19] = w[20] = 1.0;
    // Fills up from patch 0 beside the two greys: for nine usable patches 0 to 6, for ten 0 to 7.
    for (int i = 0; i < usable - 2; ++i) w[i] = 1.0;
    const SolveResult r = solve(classicChart(), target, target, w, {});
    EXPECT_EQ(r.ok, usable == 10) << usable << ": " << r.message;
    if (usable == 9) {
      EXPECT_EQ(r.message, "Fewer than ten patches can be used");
    }
  }
  {
    std::vector<double> w(24, 1.0);
    // A weight of 0 is reported as clipped, 0.25 as a patch of uneven colour. The notes are joined
    // by a semicolon and each has its own singular and plural.
    w[0] = w[1] = 0.0;
    w[2] = 0.25;
    const SolveResult r = solve(classicChart(), target, target, w, {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, "2 patches are clipped and left out; 1 patch is not one colour \u2014 check the handles");
    std::vector<double> one(24, 1.0);
    one[5] = 0.25;
    EXPECT_EQ(solve(classicChart(), target, target, one, {}).message, "1 patch is not one colour \u2014 check the handles");
  }
}

TEST(TransformFitting, WhiteHeadroomAndLeftOutTargets) {
  const auto target = chartTarget(classicChart());
  // The white patch (0.938 target, over 0.995 nowhere) is used; a target
  // pushed to 0.996 is left out without a note.
  auto bright = target;
  bright[6][0] = 0.996;
  const SolveResult r = solve(classicChart(), target, bright, {}, {});
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.used[6]);
  EXPECT_EQ(r.message, "");
  // Brightest measured red 0.9384 + 0.005 rounds up to 31/32: kept.
  EXPECT_TRUE(r.whiteKept[0]);
  // With the headroom kept, the last point of the curve stays at 1, so full white remains white.
  EXPECT_NEAR(r.transform.curves[0][32], 1.0, 1e-5);
  // A crushed target from another input is left out too.
  auto crushed = target;
  crushed[12] = {0.0005, 0.2, 0.3};
  SolveOptions fromInput;
  // The check for crushed targets is tried with the option that says the target was measured from
  // another input.
  fromInput.targetFromInput = true;
  EXPECT_FALSE(solve(classicChart(), target, crushed, {}, fromInput).used[12]);
  // Measured values above 0.96375 in a channel lose the headroom.
  auto hot = target;
  // 0.97 + 0.005 = 0.975 lies above 31/32 = 0.96875 and rounds up to the last curve point, which
  // leaves no point free for white.
  hot[18][1] = 0.97;
  EXPECT_FALSE(solve(classicChart(), hot, target, {}, {}).whiteKept[1]);
}

TEST(TransformFitting, NonFiniteInputsTakeNoPart) {
  const auto target = chartTarget(classicChart());
  auto measured = target;
  // One NaN channel takes the whole patch out, even though the other two are usable.
  measured[3] = {std::nan(""), 0.2, 0.2};
  const SolveResult r = solve(classicChart(), measured, target, {}, {});
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.used[3]);
  // A single NaN in the sum would make the mean NaN, so the patch must be missing from the
  // statistics as well as from the fit.
  EXPECT_TRUE(std::isfinite(r.meanAfter));
}
