// Text preparation, the pictures made for the recogniser, and the folds.
#include <gtest/gtest.h>

#include <QPainter>

#include "ocr_pictures.h"
#include "show/scoreocr/text_fold.h"
#include "show/scoreocr/text_pictures.h"
#include "show/scoreocr/text_prep.h"

using namespace brv::ocr;

namespace {

// The defaults leave both choices to prepareText: "Auto" polarity and threshold 0. Tests that need
// a fixed ground or hard levels pass their own, such as "Dark" or 120.
OcrRegion textRegion(const char* polarity = "Auto", int threshold = 0) {
  OcrRegion r;
  r.kind = "Text";
  r.polarity = polarity;
  r.threshold = threshold;
  return r;
}

// Black bars on white, `n` of them.
QImage bars(int n, int height = 40) {
  // Each bar is 8 wide on a pitch of 14, so 6 white columns part neighbours and every bar counts
  // as a figure of its own. With n = 2 the picture is 48 wide and the bars start at x = 10 and x =
  // 24. Five rows stay white above and below, so a height of 40 gives bars 30 tall.
  QImage image(20 + n * 14, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int i = 0; i < n; ++i) p.fillRect(10 + i * 14, 5, 8, height - 10, Qt::black);
  return image;
}

int grey(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

}  // namespace

TEST(OcrText, PolarityAndTheCleanPicture) {
  const QImage whiteOnBlack = brv::ocr::test::printedText("HOME", "DejaVu Sans", 40, true, true);
  const PreparedText automatic = prepareText(whiteOnBlack, textRegion());
  EXPECT_TRUE(automatic.light);
  EXPECT_FALSE(automatic.blank);
  EXPECT_EQ(automatic.line.figures.size(), 4u);
  // Dark characters on a light ground: the corner is the light background.
  EXPECT_GT(grey(automatic.picture, 1, 1), 200);
  // The same picture with the polarity forced: the region's setting wins over what "Auto" found
  // above.
  const PreparedText dark = prepareText(whiteOnBlack, textRegion("Dark"));
  EXPECT_FALSE(dark.light);

  // One flat grey has no contrast to split into ink and ground, so it is reported as blank. A
  // picture one column wide gives no picture at all.
  QImage uniform(60, 30, QImage::Format_RGB32);
  uniform.fill(QColor(90, 90, 90));
  EXPECT_TRUE(prepareText(uniform, textRegion()).blank);
  EXPECT_TRUE(prepareText(QImage(1, 30, QImage::Format_RGB32), textRegion()).picture.isNull());
}

TEST(OcrText, DotsNearTheLineAndNoiseAway) {
  QImage image = bars(2, 60);
  QPainter p(&image);
  p.fillRect(3, 40, 3, 3, Qt::black);  // left of the figures, inside the band
  // The painter must let go of the image before prepareText reads it.
  p.end();
  EXPECT_EQ(prepareText(image, textRegion()).line.dots.size(), 1u);
  QImage tall(60, 200, QImage::Format_RGB32);
  tall.fill(Qt::white);
  QPainter q(&tall);
  // The figures fill rows 150 to 189 and the speck rows 20 to 22. It is as large as the dot kept
  // above, so only its distance from the line drops it.
  q.fillRect(10, 150, 8, 40, Qt::black);
  q.fillRect(24, 150, 8, 40, Qt::black);
  q.fillRect(12, 20, 3, 3, Qt::black);  // far above the line
  q.end();
  EXPECT_TRUE(prepareText(tall, textRegion()).line.dots.empty());
}

TEST(OcrText, ScaleAndPadding) {
  struct Case {
    int height, scaled, pad;
  };
  // The whole picture's height is scaled, not that of the bars, and a quarter of the result is
  // added above and below. Height 30 becomes 64 + 2 * 16 = 96, 500 comes down to 400 + 2 * 100 =
  // 600, and 100 stays and gives 150.
  for (const Case c : {Case{30, 64, 16}, Case{500, 400, 100}, Case{100, 100, 25}}) {
    const PreparedText t = prepareText(bars(3, c.height), textRegion());
    EXPECT_EQ(t.picture.height(), c.scaled + 2 * c.pad) << c.height;
  }
  // 100 rows are not scaled, so nothing smooths the hard levels.
  const PreparedText hard = prepareText(bars(3, 100), textRegion("Auto", 120));
  for (int y = 0; y < hard.picture.height(); ++y)
    for (int x = 0; x < hard.picture.width(); ++x) {
      const int v = grey(hard.picture, x, y);
      ASSERT_TRUE(v == 0 || v == 255) << v;
    }
  EXPECT_EQ(grey(hard.picture, 0, 0), 255);
}

TEST(OcrText, StripsAndRespacedPictures) {
  const QImage two = bars(2);
  // The same second argument, 3, is refused for two bars but accepted for a single one below, so
  // the limit depends on the number of figures found.
  EXPECT_TRUE(letterStrip(two, 3).isNull());
  const QImage strip = letterStrip(two, 1);
  ASSERT_FALSE(strip.isNull());
  EXPECT_GT(strip.width(), two.width());
  EXPECT_FALSE(letterStrip(bars(1), 3).isNull());
  QImage blank(30, 30, QImage::Format_RGB32);
  blank.fill(Qt::white);
  EXPECT_TRUE(letterStrip(blank, 1).isNull());
  // A single figure has no gap to set, and 41 are too many; both give a null picture.
  EXPECT_TRUE(respace(bars(1), 0.25).isNull());
  EXPECT_TRUE(respace(bars(41), 0.25).isNull());
  const QImage spaced = respace(bars(3), 0.25);
  ASSERT_FALSE(spaced.isNull());
  EXPECT_EQ(spaced.width(), 2 * 15 + 3 * 8 + 2 * 8);  // H 30: margin 15, gap max(8, 3)
  const Bgra b = toBgra(bars(2));
  EXPECT_EQ(b.width, 48);
  // Four bytes a pixel and no padding between rows: 48 * 40 * 4 = 7680. Byte 3 is the first
  // pixel's alpha, opaque for an RGB32 source.
  EXPECT_EQ(static_cast<int>(b.data.size()), 48 * 40 * 4);
  EXPECT_EQ(b.data[3], 255);
}

TEST(OcrText, DigitFold) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In "1O:3S" the O becomes 0 and the S becomes 5, but "OO" holds no real digit and folds to
  // nothing. One letter without a digit shape is dropped, as the a of "12 ab", whose b becomes 6;
  // two of them, as in "12 xy", void the whole reading.
  for (const Case c : {Case{"1O:3S", "10:35"}, Case{"OO", ""}, Case{"12 xy", ""},
                       Case{"12 ab", "126"}, Case{"7 a", "7"}, Case{":", ":"}, Case{"٣٤", "34"},
                       Case{"—5", "-5"}, Case{"З0", "30"}, Case{"", ""}}) {
    EXPECT_EQ(foldDigits(c.in), c.out) << c.in;
  }
}

TEST(OcrText, LookalikeFold) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each word is judged alone, by its letters that exist in one alphabet only. HOME consists of
  // look-alikes, so it stays Latin even beside ЦСКА.
  for (const Case c : {Case{"ДИНAМО", "ДИНАМО"},            // a Latin A among Cyrillic letters
                       Case{"GОAL", "GOAL"},                // a Cyrillic О between Latin G and L
                       Case{"CO", "CO"}, Case{"СО", "СО"},  // look-alikes only: unchanged
                       Case{"ЦСКА 2:1 HOME", "ЦСКА 2:1 HOME"}}) {
    EXPECT_EQ(foldLookalikes(c.in), c.out) << c.in;
  }
}
