// The picture operations under the seven-segment reader: Otsu, the
// normalisation's sizes, the reduction of tall pictures, the square
// filters and runs.
#include <gtest/gtest.h>

#include <random>

#include "show/scoreocr/gray.h"

using namespace brv::ocr;

namespace {

// Checks the grey picture operations against small pictures whose results can be worked out by
// hand, then checks the square filters against a slow direct computation on random pictures. The
// hand-made cases sit on boundaries: one grey level, an empty picture, a factor just below two, a
// gap just narrow enough to bridge. This helper supplies the two-level picture for the threshold
// cases, with rows 0 to 4 at the first level and rows 5 to 9 at the second.
Gray halves(int a, int b) {
  Gray g(10, 10, static_cast<std::uint8_t>(a));
  for (int i = 50; i < 100; ++i) g.data[i] = static_cast<std::uint8_t>(b);
  return g;
}

}  // namespace

TEST(OcrGray, OtsuThresholds) {
  // Every threshold from 10 to 199 splits these two levels equally well, so the case pins which
  // one wins: the lowest. The dark half is then at the threshold and the light half above it.
  EXPECT_EQ(otsuThreshold(halves(10, 200), 0, 255), 10);
  EXPECT_EQ(otsuThreshold(Gray(4, 4, 77), 0, 255), 0);      // one level: the range's lowest
  // With nothing to count the result is the middle of the range: (100 + 200) / 2 = 150 here, and
  // 255 / 2 = 127 for the empty picture below.
  EXPECT_EQ(otsuThreshold(Gray(4, 4, 77), 100, 200), 150);  // no pixel in range
  EXPECT_EQ(otsuThreshold(Gray(), 0, 255), 127);
  EXPECT_EQ(otsuThreshold(halves(10, 200), 11, 255), 11);  // only the 200s: one level
}

TEST(OcrGray, NormalisedSizesAndMargins) {
  struct Case {
    int w, h;
    double slant;
    int width, pad;
  };
  // The inner width is w x 96 / h, so 100 x 20 gives 480. A slant adds v = 48 x tan(slant),
  // rounded up, on each side: 48 x tan(10) = 8.46 gives 9. The margin of 2 comes on top, so pad is
  // v + 2 and the whole width is inner + 2v + 4.
  for (const Case c : {Case{100, 20, 0, 484, 2},             // inner 480
                       Case{100, 20, 45, 480 + 82 + 4, 43},  // used as 40: v = 41
                       Case{100, 20, 10, 480 + 18 + 4, 11},  // v = 9
                       Case{2000, 10, 0, 4004, 2}}) {        // inner width limited to 4000
    const Normalised n = normalisePicture(Gray(c.w, c.h, 100), false, c.slant, 0);
    EXPECT_EQ(n.picture.height, 96) << c.w << "x" << c.h;
    EXPECT_EQ(n.picture.width, c.width) << c.w << "x" << c.h << " slant " << c.slant;
    EXPECT_EQ(n.pad, c.pad);
  }
  // With the dark flag a white picture is all 0; without, its inside is 255.
  const Normalised dark = normalisePicture(Gray(30, 20, 255), true, 0, 0);
  EXPECT_TRUE(std::all_of(dark.picture.data.begin(), dark.picture.data.end(),
                          [](auto v) { return v == 0; }));
  const Normalised light = normalisePicture(Gray(30, 20, 255), false, 0, 0);
  EXPECT_EQ(light.picture.at(light.picture.width / 2, 48), 255);
  EXPECT_EQ(light.picture.at(0, 48), 0);  // the margin
}

TEST(OcrGray, TallPicturesAreReducedByBlockMeans) {
  Gray tall(50, 1000);
  // Bands of five rows match the factor of 5, so each block holds one level and its mean is
  // exactly 250 or 0. Another factor or a shifted start would mix the bands.
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 50; ++x) tall.at(x, y) = static_cast<std::uint8_t>(y % 10 < 5 ? 250 : 0);
  const Gray reduced = reduceTall(tall);  // factor 1000 / 192 = 5
  ASSERT_EQ(reduced.height, 200);
  ASSERT_EQ(reduced.width, 10);
  EXPECT_EQ(reduced.at(3, 0), 250);
  EXPECT_EQ(reduced.at(3, 1), 0);
  // 383 / 192 is 1 in whole numbers, so the picture keeps its size; 384 would be the first height
  // to give a factor of 2.
  EXPECT_EQ(reduceTall(Gray(40, 383, 9)).height, 383);
  EXPECT_EQ(normalisePicture(tall, false, 0, 0).picture.width, 5 + 4);  // 96 / 200 x 10 = 4.8 -> 5
}

TEST(OcrGray, DilateErodeAndBlur) {
  Gray dot(9, 9);
  dot.at(4, 4) = 255;
  const Gray square = dilate(dot, 2);
  int lit = 0;
  for (const auto v : square.data) lit += v ? 1 : 0;
  EXPECT_EQ(lit, 25);
  EXPECT_EQ(square.at(2, 2), 255);
  EXPECT_EQ(square.at(1, 2), 0);
  // Of all the 5 x 5 windows only the one centred on (4, 4) lies wholly inside the lit square, so
  // eroding brings back the single dot.
  EXPECT_EQ(erode(square, 2).data, dot.data);
  Gray corner(9, 9);
  corner.at(0, 0) = 255;
  lit = 0;
  for (const auto v : dilate(corner, 2).data) lit += v ? 1 : 0;
  EXPECT_EQ(lit, 9);  // clipped at the borders
  EXPECT_EQ(dilate(dot, 0).data, dot.data);
  Gray row(3, 1);
  row.data = {0, 90, 0};
  // The end pixels also give 30, not 45, so the sum is still divided by three where the window
  // hangs over the border.
  EXPECT_EQ(boxBlur(row).data, (std::vector<std::uint8_t>{30, 30, 30}));
}

TEST(OcrGray, RunsOfAProfile) {
  // Each run is first index, last index and sum. The gap of two zeros is bridged, giving 3 + 4 = 7
  // over 0 to 3, while the gap of three starts a new run.
  EXPECT_EQ(findRuns({3, 0, 0, 4, 0, 0, 0, 5}, 1, 2),
            (std::vector<brv::ocr::Run>{{0, 3, 7}, {7, 7, 5}}));
  EXPECT_EQ(findRuns({1, 5, 1}, 2, 0), (std::vector<brv::ocr::Run>{{1, 1, 5}}));
  EXPECT_TRUE(findRuns({}, 1, 2).empty());
  Gray column(1, 10);
  for (const int y : {2, 3, 6}) column.at(0, y) = 255;
  // Positions count from the first row asked for: rows 2, 3 and 6 become 1, 2 and 5, and the sum
  // is the three lit pixels.
  EXPECT_EQ(columnRuns(column, 0, 1, 9),
            (std::vector<brv::ocr::Run>{{1, 5, 3}}));  // rows from 1, gap of 2 bridged
}

TEST(OcrGray, SquareFiltersMatchTheirDefinition) {
  std::mt19937 random(7);
  // Radii up to 13 on sides from 1 upwards include windows larger than the whole picture.
  std::uniform_int_distribution<int> level(0, 255), side(1, 40), radius(1, 13);
  for (int round = 0; round < 60; ++round) {
    Gray g(side(random), side(random));
    for (auto& v : g.data) v = static_cast<std::uint8_t>(level(random) < 200 ? 0 : level(random));
    const int r = radius(random);
    const Gray d = dilate(g, r), e = erode(g, r);
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        int hi = 0, lo = 255;
        // The window is cut to the picture, so pixels outside count neither as 0 for the erosion
        // nor as 255 for the dilation.
        for (int yy = std::max(y - r, 0); yy <= std::min(y + r, g.height - 1); ++yy)
          for (int xx = std::max(x - r, 0); xx <= std::min(x + r, g.width - 1); ++xx) {
            hi = std::max<int>(hi, g.at(xx, yy));
            lo = std::min<int>(lo, g.at(xx, yy));
          }
        ASSERT_EQ(d.at(x, y), hi) << g.width << "x" << g.height << " r " << r;
        ASSERT_EQ(e.at(x, y), lo) << g.width << "x" << g.height << " r " << r;
      }
    }
    // A 0/255 mask's closing by window counts is the same.
    Gray mask = g;
    for (auto& v : mask.data) v = v ? 255 : 0;
    ASSERT_EQ(closeMask(mask, r).data, erode(dilate(mask, r), r).data) << r;
  }
}
