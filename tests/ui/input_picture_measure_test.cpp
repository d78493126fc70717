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
