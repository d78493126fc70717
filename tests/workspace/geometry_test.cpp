#include <cmath>

#include "chart_still.h"
#include "workspace/colourmatch/geometry.h"

using namespace brv::cm;

namespace {

const Chart& classic() { return *chart("ColorCheckerClassic"); }
const Corners kBox{0.2, 0.2, 0.8, 0.2, 0.8, 0.7, 0.2, 0.7};

Image flat(int w, int h, Rgb c) {
  Image img{w, h, {}};
  img.pixels.resize(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<float>(c[i % 3]);
  return img;
}

}  // namespace

TEST(ChartGeometry, OrientationPutsCornerPatchesInTheirSlots) {
  // slot k holds the point (k, k) so a patch centre names its slot.
  const Corners slots{0, 0, 1, 1, 2, 2, 3, 3};
  struct Case {
    Orientation o;
    int patch0, topRight, patch23, bottomLeft;
  };
  const Case cases[] = {
      {{0, false}, 0, 1, 2, 3}, {{1, false}, 1, 2, 3, 0}, {{2, false}, 2, 3, 0, 1},
      {{3, false}, 3, 0, 1, 2}, {{0, true}, 0, 3, 2, 1},  {{1, true}, 1, 0, 3, 2},
  };
  for (const Case& c : cases) {
    // A parallelogram of slots is not needed: the homography's corners are exact.
    const Corners quad{0.1, 0.1, 0.9, 0.15, 0.85, 0.8, 0.05, 0.9};
    const auto slotOf = [&](int patch) {
      const Point p = patchCentre(classic(), quad, c.o, patch);
      for (int s = 0; s < 4; ++s)
        if (std::fabs(p.x - quad[2 * s]) < 1e-9 && std::fabs(p.y - quad[2 * s + 1]) < 1e-9) return s;
      return -1;
    };
    EXPECT_EQ(slotOf(0), c.patch0) << c.o.rotation << c.o.mirrored;
    EXPECT_EQ(slotOf(5), c.topRight) << c.o.rotation << c.o.mirrored;
    EXPECT_EQ(slotOf(23), c.patch23) << c.o.rotation << c.o.mirrored;
    EXPECT_EQ(slotOf(18), c.bottomLeft) << c.o.rotation << c.o.mirrored;
  }
  (void)slots;
}

TEST(ChartGeometry, ParallelogramIsAffineAndEvenlySpaced) {
  const Corners para{0.1, 0.2, 0.7, 0.3, 0.8, 0.8, 0.2, 0.7};
  const auto h = homography(para, {});
  EXPECT_EQ(h[6], 0.0);
  EXPECT_EQ(h[7], 0.0);
  const Point a = patchCentre(classic(), para, {}, 0), b = patchCentre(classic(), para, {}, 1),
              c = patchCentre(classic(), para, {}, 2);
  EXPECT_NEAR(b.x - a.x, c.x - b.x, 1e-12);
  EXPECT_NEAR(b.y - a.y, c.y - b.y, 1e-12);
}

TEST(PatchSampling, GridSizeClipsAndOutside) {
  // A tiny chart still samples 5 x 5; a clean flat picture is one colour.
  const Image grey = flat(400, 300, {0.5, 0.4, 0.3});
  const Corners tiny{0.5, 0.5, 0.52, 0.5, 0.52, 0.51, 0.5, 0.51};
  const auto small = sample(grey, classic(), tiny, {});
  ASSERT_EQ(small.size(), 24u);
  EXPECT_LT(small[0].size, 5.0);
  EXPECT_NEAR(small[0].rgb[0], 0.5, 1e-6);
  EXPECT_EQ(small[0].spread, 0.0);
  EXPECT_EQ(weights(small)[0], 1.0);

  // Half outside the picture: patches there are clipped, weight 0, size kept.
  const Corners off{-2.0, 0.2, -1.0, 0.2, -1.0, 0.8, -2.0, 0.8};
  const auto outside = sample(grey, classic(), off, {});
  EXPECT_TRUE(outside[0].clipped);
  EXPECT_EQ(outside[0].rgb, (Rgb{0, 0, 0}));
  EXPECT_GT(outside[0].size, 0.0);
  EXPECT_EQ(weights(outside)[0], 0.0);

  // An empty picture: 24 zero patches, not clipped.
  const auto none = sample(Image{}, classic(), kBox, {});
  ASSERT_EQ(none.size(), 24u);
  EXPECT_FALSE(none[5].clipped);
  EXPECT_EQ(Image{}.at(3, 4), (Rgb{0, 0, 0}));
}

// Patch 0 centred on the first pixel's centre with a sampled area 5 px
// across: 3 x 3 of its 5 x 5 samples fall inside, each on a pixel centre.
// A third of them high is still usable; more is clipped.
TEST(PatchSampling, HighSamplesClipAboveAThird) {
  const double hu = classic().patchSize * 0.25 / 5, hv = classic().patchSize * 0.25 / 3;
  const double spanX = 2.5 / hu, spanY = 2.5 / hv;  // chart corner distances in px
  const Corners c{0.5 / 100, 0.5 / 100, (0.5 + spanX) / 100, 0.5 / 100, (0.5 + spanX) / 100, (0.5 + spanY) / 100,
                  0.5 / 100, (0.5 + spanY) / 100};
  for (int high : {3, 4}) {
    Image img = flat(100, 100, {0.5, 0.5, 0.5});
    for (int n = 0; n < high; ++n) img.pixels[(static_cast<size_t>(n / 3) * 100 + n % 3) * 3] = 1.0f;
    const auto patches = sample(img, classic(), c, {});
    EXPECT_NEAR(patches[0].size, 10.0, 1e-6);
    EXPECT_EQ(patches[0].clipped, high == 4) << high << " high of 9";
    EXPECT_EQ(weights(patches)[0], high == 4 ? 0.0 : 0.25);  // a third high is also not one colour
  }
}

TEST(PatchSampling, NoisyPatchWeighsAQuarter) {
  Image img = flat(600, 400, {0.5, 0.5, 0.5});
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> spread(0.2, 0.8);
  for (size_t i = 0; i < img.pixels.size(); i += 3) img.pixels[i] = static_cast<float>(spread(rng));
  const auto patches = sample(img, classic(), kBox, {});
  EXPECT_TRUE(patches[3].noisy);
  EXPECT_FALSE(patches[3].clipped);
  EXPECT_GT(patches[3].spread, 0.08);
  EXPECT_EQ(weights(patches)[3], 0.25);
}

TEST(SnapCorners, MovesOntoPatchesWithinTheLimit) {
  brv::test::ChartScene scene;
  scene.pitch = 100;
  const Image img = brv::test::paintChart(classic(), scene);
  Corners exact;
  for (int s = 0; s < 4; ++s) {
    const int patch[4] = {0, 5, 23, 18};
    const Point p = brv::test::scenePatchCentre(classic(), scene, patch[s]);
    exact[2 * s] = p.x;
    exact[2 * s + 1] = p.y;
  }
  Corners nudged = exact;
  nudged[0] += 20.0 / 1920;  // 0.2 pitch off
  nudged[5] -= 15.0 / 1080;
  const double before = alignmentCost(img, classic(), nudged, {});
  const double moved = snapCorners(img, classic(), nudged, {});
  EXPECT_GT(moved, 0.0);
  EXPECT_LE(moved, 0.35 + 1e-9);
  EXPECT_LT(alignmentCost(img, classic(), nudged, {}), before);
  EXPECT_NEAR(nudged[0] * 1920, exact[0] * 1920, 6.0);
  EXPECT_NEAR(nudged[5] * 1080, exact[5] * 1080, 6.0);

  // Far off: no corner ends farther than 0.35 pitch from its start.
  Corners far = exact;
  far[2] += 60.0 / 1920;
  const Corners start = far;
  const auto px = [](Point p) { return Point{p.x * 1920, p.y * 1080}; };
  const Point p0 = px(patchCentre(classic(), far, {}, 0));
  const Point p1 = px(patchCentre(classic(), far, {}, 1)), p6 = px(patchCentre(classic(), far, {}, 6));
  const double pitch = std::min(std::hypot(p1.x - p0.x, p1.y - p0.y), std::hypot(p6.x - p0.x, p6.y - p0.y));
  EXPECT_LE(snapCorners(img, classic(), far, {}), 0.35 + 1e-9);
  EXPECT_LE(std::hypot((far[2] - start[2]) * 1920, (far[3] - start[3]) * 1080), 0.35 * pitch + 1e-6);

  // A pitch under 6 pixels is left alone.
  Corners tiny{0.5, 0.5, 0.5 + 20.0 / 1920, 0.5, 0.5 + 20.0 / 1920, 0.5 + 12.0 / 1080, 0.5, 0.5 + 12.0 / 1080};
  const Corners tinyStart = tiny;
  EXPECT_EQ(snapCorners(img, classic(), tiny, {}), 0.0);
  EXPECT_EQ(tiny, tinyStart);
  EXPECT_EQ(snapCorners(Image{}, classic(), tiny, {}), 0.0);
}

// A handle a tenth of a pitch off its patch, in any direction and at any
// corner, ends nearer its patch than it started, never farther.
TEST(SnapCorners, AHandleATenthOffComesBack) {
  brv::test::ChartScene scene;
  scene.pitch = 90;
  const Image img = brv::test::paintChart(classic(), scene);
  Corners exact;
  const int patch[4] = {0, 5, 23, 18};
  for (int s = 0; s < 4; ++s) {
    const Point p = brv::test::scenePatchCentre(classic(), scene, patch[s]);
    exact[2 * s] = p.x;
    exact[2 * s + 1] = p.y;
  }
  const std::pair<double, double> offsets[] = {{0.1, 0}, {-0.1, 0}, {0, 0.1}, {0, -0.1},
                                               {0.07, 0.07}, {-0.07, 0.07}, {0.07, -0.07}, {-0.07, -0.07}};
  for (int slot = 0; slot < 4; ++slot)
    for (const auto& [dx, dy] : offsets) {
      Corners c = exact;
      c[static_cast<size_t>(2 * slot)] += dx * scene.pitch / scene.width;
      c[static_cast<size_t>(2 * slot + 1)] += dy * scene.pitch / scene.height;
      snapCorners(img, classic(), c, {});
      const double after = std::hypot((c[static_cast<size_t>(2 * slot)] - exact[static_cast<size_t>(2 * slot)]) * scene.width,
                                      (c[static_cast<size_t>(2 * slot + 1)] - exact[static_cast<size_t>(2 * slot + 1)]) * scene.height);
      EXPECT_LT(after, 0.05 * scene.pitch) << "slot " << slot << " off " << dx << ", " << dy << ": " << after << " px";
    }
}
