// The measurements of the picture tabs on synthetic 160 x 90 pictures.
#include <gtest/gtest.h>

#include "ui/inputsettings/picture_measure.h"

namespace brv::test {
namespace {

SmallPicture filled(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  SmallPicture p;
  p.width = 160;
  p.height = 90;
  p.rgba.resize(160 * 90 * 4);
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = r;
    p.rgba[i + 1] = g;
    p.rgba[i + 2] = b;
    p.rgba[i + 3] = a;
  }
  return p;
}

TEST(PictureMeasure, NoVideoInBlackTransparentOrEmptyReads) {
  EXPECT_FALSE(hasVideo(SmallPicture{}));
  EXPECT_FALSE(hasVideo(filled(0, 0, 0)));
  EXPECT_FALSE(hasVideo(filled(3, 3, 3)));
  EXPECT_FALSE(hasVideo(filled(200, 200, 200, 0)));
  EXPECT_TRUE(hasVideo(filled(4, 4, 4)));
  EXPECT_TRUE(hasVideo(filled(255, 0, 0)));
}

TEST(PictureMeasure, WhiteBalanceBringsTheAveragesToGrey) {
  const auto gains = autoWhiteBalance(filled(200, 100, 100), {0, 0, 0});
  ASSERT_TRUE(gains);
  EXPECT_NEAR((*gains)[0], -1.0 / 3, 1e-9);
  EXPECT_NEAR((*gains)[1], 1.0 / 3, 1e-9);
  EXPECT_NEAR((*gains)[2], 1.0 / 3, 1e-9);
  const auto clamped = autoWhiteBalance(filled(255, 0, 0), {0.5, 0, 0});
  EXPECT_DOUBLE_EQ((*clamped)[1], 1.0);  // a black channel divides by 1, clamped
}

TEST(PictureMeasure, StretchFromTheOuterLumasIsIdempotent) {
  // Half the pixels at luma 20, half at 220 (grey levels).
  SmallPicture p = filled(20, 20, 20);
  for (std::size_t i = p.rgba.size() / 2; i < p.rgba.size(); i += 4)
    p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = 220;
  const auto first = autoStretch(p, 0, 255);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, 20);
  EXPECT_EQ(first->second, 220);
  // Measured again on the stretched picture (0 and 255): the same values.
  SmallPicture stretched = filled(0, 0, 0);
  for (std::size_t i = stretched.rgba.size() / 2; i < stretched.rgba.size(); i += 4)
    stretched.rgba[i] = stretched.rgba[i + 1] = stretched.rgba[i + 2] = 255;
  const auto again = autoStretch(stretched, 20, 220);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->first, 20);
  EXPECT_EQ(again->second, 220);
  EXPECT_FALSE(autoStretch(filled(100, 100, 100), 0, 255));  // no spread
}

}  // namespace
}  // namespace brv::test

namespace brv::test {
namespace {

// Paints `count` pixels of one colour from pixel `from` on.
void paint(SmallPicture& p, int from, int count, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int i = from; i < from + count; ++i) {
    p.rgba[i * 4] = r;
    p.rgba[i * 4 + 1] = g;
    p.rgba[i * 4 + 2] = b;
  }
}

TEST(PictureMeasure, KeyColourIsTheMeanOfTheWinningHueBin) {
  // Grey: no colour. 20 pure green pixels: too few; 21: found.
  SmallPicture p = filled(128, 128, 128);
  EXPECT_FALSE(dominantKeyColour(p));
  paint(p, 0, 20, 0, 255, 0);
  EXPECT_FALSE(dominantKeyColour(p));
  paint(p, 20, 1, 0, 255, 0);
  EXPECT_EQ(dominantKeyColour(p), "#00FF00");
  // Equal scores far apart: the lower bin (green, 120 degrees, before blue).
  SmallPicture tie = filled(128, 128, 128);
  paint(tie, 0, 30, 0, 0, 255);
  paint(tie, 100, 30, 0, 255, 0);
  EXPECT_EQ(dominantKeyColour(tie), "#00FF00");
  // Reds on both sides of 0 degrees are neighbours: bin 0's 25 pixels win
  // with the 24 of bin 35 beside them over 30 lone blue ones.
  SmallPicture red = filled(128, 128, 128);
  paint(red, 0, 25, 255, 10, 0);    // hue about 2 degrees: bin 0
  paint(red, 100, 24, 255, 0, 40);  // hue about 351 degrees: bin 35
  paint(red, 200, 30, 0, 0, 255);
  EXPECT_EQ(dominantKeyColour(red), "#FF0A00");
}

TEST(PictureMeasure, LevelsComposeOntoTheCurrentCorrection) {
  // Red 1 % and 99 % samples at 26 and 204 of 255 (about 0.1 and 0.8):
  // black (0 - lo) / range, white that plus 1 / range.
  SmallPicture p = filled(0, 128, 128);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 160; ++x) p.rgba[(y * 160 + x) * 4] = x < 80 ? 26 : 204;
  const auto levels = autoLevels(p, {0, 0, 0}, 0, {1, 1, 1}, 1);
  ASSERT_TRUE(levels);
  EXPECT_DOUBLE_EQ(levels->lift[0], -0.146);  // -26 / 178
  EXPECT_DOUBLE_EQ(levels->gain[0], 1.287);   // (255 - 26) / 178
  // Green and blue all at 0.5: lo clamped to 0.25, hi to 0.6.
  EXPECT_DOUBLE_EQ(levels->lift[1], round3(-0.25 / 0.35));
  EXPECT_DOUBLE_EQ(levels->gain[1], round3(-0.25 / 0.35 + 1 / 0.35));
  // gainY 0 divides by 1.
  const auto zero = autoLevels(p, {0, 0, 0}, 0, {1, 1, 1}, 0);
  EXPECT_DOUBLE_EQ(zero->gain[1], round3(-0.25 / 0.35 + (0 - 0) / 0.35));
  EXPECT_FALSE(autoLevels(SmallPicture{}, {0, 0, 0}, 0, {1, 1, 1}, 1));
}

}  // namespace
}  // namespace brv::test
