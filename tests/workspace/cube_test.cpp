/*
 * Checks the colour transform, a 3 x 3 matrix with a curve for each channel, and the text of the
 * cube table written from it. The table is compared byte for byte, because other programs read it
 * and a changed separator, order or line break would alter its meaning. One test switches the
 * locale of the whole process and has to put it back before it ends.
 */
#include <clocale>
#include <cmath>

#include "workspace/colourmatch/transform.h"

using namespace brv::cm;

TEST(ColourTransform, IdentityTolerances) {
  Transform t;
  EXPECT_TRUE(t.identity());
  Transform m;
  // The matrix is held far tighter than the curves: 2e-9 off is already a change here, while a
  // curve point may be 5e-7 off below.
  m.matrix[0] = 1.0 + 2e-9;
  EXPECT_FALSE(m.identity());
  Transform c;
  c.curves[1][7] = static_cast<float>(7 / 32.0 + 5e-7);
  EXPECT_TRUE(c.identity());
  Transform far;
  far.curves[2][30] += 1e-4f;
  EXPECT_FALSE(far.identity());
}

TEST(ColourTransform, ApplyClampsAndReadsTheEnds) {
  Transform t;
  // A curve has points 0 to 32, with point i at i / 32, so only the two ends are moved here.
  t.curves[0][0] = 0.2f;
  t.curves[0][32] = 0.6f;
  const Rgb low = t.apply({-0.5, 0.5, 0.5});
  EXPECT_NEAR(low[0], 0.2, 1e-5);  // below 0 reads point 0
  const Rgb high = t.apply({1.0, 0.5, 0.5});
  EXPECT_NEAR(high[0], 0.6, 1e-5);  // exactly 1 reads point 32
  EXPECT_NEAR(t.apply({7.0, 0.5, 0.5})[0], 0.6, 1e-5);
  Transform neg;
  neg.matrix = {-1, 0, 0, 0, 1, 0, 0, 0, 2};
  const Rgb out = neg.apply({0.5, 0.5, 0.9});
  EXPECT_EQ(out[0], 0.0);
  // -0.0 compares equal to 0.0, so the check above can't see it, yet printed as text it would
  // carry a minus sign.
  EXPECT_FALSE(std::signbit(out[0]));
  EXPECT_EQ(out[2], 1.0);
  const Rgb same = Transform().apply({0.3, 0.6, 0.9});
  EXPECT_NEAR(same[0], 0.3, 1e-5);
  EXPECT_NEAR(same[1], 0.6, 1e-5);
  EXPECT_NEAR(same[2], 0.9, 1e-5);
}

TEST(CubeLut, GoldenTwoPointGridAndHeaderOnly) {
  // Red changes fastest, then green, then blue: the second row is pure red, the third pure green
  // and the fifth pure blue.
  const std::string text = cubeLut(Transform(), 2, "X");
  EXPECT_EQ(text,
            "TITLE \"X\"\n# Brivane colour chart match\nLUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
            "0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n0.000000 1.000000 0.000000\n"
            "1.000000 1.000000 0.000000\n0.000000 0.000000 1.000000\n1.000000 0.000000 1.000000\n"
            "0.000000 1.000000 1.000000\n1.000000 1.000000 1.000000\n");
  // A size of zero or less still gets its header, with the number as passed, but no rows.
  for (int n : {0, -3})
    EXPECT_EQ(cubeLut(Transform(), n, "X"),
              "TITLE \"X\"\n# Brivane colour chart match\nLUT_3D_SIZE " + std::to_string(n) +
                  "\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n");
}

TEST(CubeLut, SameBytesUnderACommaLocale) {
  Transform t;
  t.matrix = {0.9, 0.1, 0, 0.05, 0.9, 0.05, 0, 0.2, 0.8};
  const std::string plain = cubeLut(t, 5, "Cam");
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer leads to.
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  char probe[32];
  // Must run while the other locale is set; without this proof the comparison could pass with no
  // comma ever at stake.
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  const std::string localised = cubeLut(t, 5, "Cam");
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_STREQ(probe, "0,5");  // the locale really writes commas
  EXPECT_EQ(localised, plain);
  EXPECT_EQ(plain.find(','), std::string::npos);
  EXPECT_EQ(plain.find('\r'), std::string::npos);
}

TEST(CubeLut, TitleStaysOnOneLine) {
  const std::string nasty = "Cam\r\nLUT_3D_SIZE 2\n\"quoted\"" + std::string(10000, 'x');
  const std::string text = cubeLut(Transform(), 2, nasty);
  const size_t firstBreak = text.find('\n');
  const std::string first = text.substr(0, firstBreak);
  EXPECT_EQ(first.rfind("TITLE \"Cam", 0), 0u);
  EXPECT_EQ(first.back(), '"');
  EXPECT_NE(first.find("'quoted'"), std::string::npos);
  EXPECT_EQ(text.compare(firstBreak + 1, 28, "# Brivane colour chart match"), 0);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // Five header lines and 2 x 2 x 2 = 8 rows; a line break let through from the title would add to
  // the 13.
  EXPECT_EQ(lines, 5u + 8u);
}
