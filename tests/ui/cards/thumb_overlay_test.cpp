/*
 * Checks the marks drawn over a card's thumbnail by painting them into an image and reading single
 * pixels, so no widget is needed. The functions behind them, for the remaining time, the slide
 * index and the level colour, are also called directly. Each paint() starts from a black picture
 * and the present store, so a test can change a field, paint again and compare.
 */
#include <QImage>
#include <QPainter>

#include "app/registries/tile_badges.h"
#include "cards_support.h"
#include "engine/engine.h"
#include "ui/cards/thumb_overlay.h"

namespace brv {

namespace {

class OverlayTest : public test::CardsFixture {
 protected:
  // The badge hook is global and would otherwise add its badge to the pictures of later tests.
  void TearDown() override {
    InputTileBadges::get() = {};
    CardsFixture::TearDown();
  }
  // The marks of input "m" over a black 208 x 117 picture.
  QImage paint(int w = 208, int h = 117) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    paintThumbOverlay(Engine::get(), p, w, h, "m");
    return image;
  }
  // Compares channel by channel, limits included, and ignores alpha. The callers pass 2 where a
  // flat colour or bare black is expected.
  static bool near(QRgb c, QColor want, int tolerance = 40) {
    return std::abs(qRed(c) - want.red()) <= tolerance &&
           std::abs(qGreen(c) - want.green()) <= tolerance &&
           std::abs(qBlue(c) - want.blue()) <= tolerance;
  }
};

}  // namespace

// Times are in milliseconds, and a mark-out of -1 means none. The end is the earlier of mark-out
// and duration: 30000 - 15000 leaves 15 s, while a mark-out of 90000 on a 60000 clip still leaves
// one minute. A position past the end gives zero, not a negative time.
TEST_F(OverlayTest, RemainingTimeTexts) {
  struct Case {
    double position, duration, markOut;
    const char* text;
  };
  const Case cases[] = {
      {15000, 60000, -1, "00:00:45"}, {15000, 60000, 30000, "00:00:15"},
      {70000, 60000, -1, "00:00:00"}, {0, 3723000, -1, "01:02:03"},
      {0, 60000, 90000, "00:01:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(remainingTimeText(c.position, c.duration, c.markOut).toStdString(), c.text);
}

// Indexes wrap both ways: -1 of 5 becomes 4, shown as slide 5, and 7 becomes 2, shown as slide 3.
// A count of 0 has to return 0, as a remainder by zero is undefined.
TEST_F(OverlayTest, SlideIndexWrapsIntoRange) {
  EXPECT_EQ(slideIndex(-1, 5) + 1, 5);
  EXPECT_EQ(slideIndex(7, 5) + 1, 3);
  EXPECT_EQ(slideIndex(0, 5) + 1, 1);
  EXPECT_EQ(slideIndex(3, 0), 0);
}

TEST_F(OverlayTest, SlideCounterBars) {
  struct Case {
    int selected, barEnd;
  };
  // 5 slides on 200 pixels: slide 5 fills the bar, slide 3 three fifths.
  for (const Case c : {Case{-1, 199}, Case{7, 119}}) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      // The inner block ends the painter before the pixels are read.
      QPainter p(&image);
      paintSlideCounter(p, 200, 100, c.selected, 5);
    }
    EXPECT_TRUE(near(image.pixel(c.barEnd, 98), QColor("#2E9BFF"), 2)) << c.selected;
    // A full bar ends at the last column, 199, so there is no pixel beyond it to read.
    if (c.barEnd < 199) {
      EXPECT_TRUE(near(image.pixel(c.barEnd + 1, 98), Qt::black, 2));
    }
    // Searching for one bright pixel avoids depending on the font. The blue of the bar has a red
    // part of only 46, so it cannot pass for text.
    bool text = false;
    for (int x = 4; x < 40; ++x)
      for (int y = 82; y <= 95; ++y) text |= qRed(image.pixel(x, y)) > 200;
    EXPECT_TRUE(text) << "the white count in its box";
  }
}

TEST_F(OverlayTest, ProgressBarCoversTheQuarterPlayed) {
  InputState& in = addTypedInput("m", "Video", "Clip");
  in.duration = 60000;
  in.position = 15000;
  const QImage image = paint();
  EXPECT_TRUE(near(image.pixel(10, 115), QColor("#FF8C00"), 2));
  EXPECT_TRUE(near(image.pixel(50, 115), QColor("#FF8C00"), 2));  // int(0.25 * 208) - 1 = 51
  EXPECT_TRUE(near(image.pixel(53, 115), Qt::black, 2));
  // The white time text sits bottom right, in the box (150, 99)-(203, 112).
  bool text = false;
  // The orange bar would pass this red test as well, but it ends near x = 51, far left of the box.
  for (int x = 150; x <= 203; ++x)
    for (int y = 99; y <= 112; ++y) text |= qRed(image.pixel(x, y)) > 200;
  EXPECT_TRUE(text);
}

// The badge shows even when its one trigger is off. Grey and green differ by 67 in the green
// channel, more than the tolerance of 40, so the plain grey cannot pass for the green.
TEST_F(OverlayTest, TriggersBadgeGreyOrGreen) {
  InputState& in = addTypedInput("m", "Colour", "Red");
  in.triggers.resize(1);
  in.triggers[0].enabled = false;
  EXPECT_TRUE(near(paint().pixel(4, 9), QColor(70, 76, 84)));
  Store::get().input("m")->triggers[0].enabled = true;
  EXPECT_TRUE(near(paint().pixel(4, 9), QColor("#0A8F2F")));
}

TEST_F(OverlayTest, LongTimecodeMovesToTheSecondLine) {
  InputState& in = addTypedInput("m", "Colour", "Red");
  in.triggers.resize(1);
  // The hook answers for whatever key it is asked about and stays set until TearDown.
  InputTileBadges::get() = [](const std::string&, InputTileBadges::Info& info) {
    info.rec = true;
    info.recActive = true;
    info.timecode = "01:02:03:04";
    return true;
  };
  // A narrow card: neither label fits beside the timecode.
  const QImage narrow = paint(90, 51);
  EXPECT_TRUE(near(narrow.pixel(24, 9), QColor("#E0141E")));  // the REC badge
  // The label became "REC": line one is empty right of the short badge.
  for (int x = 60; x < 90; ++x) EXPECT_TRUE(near(narrow.pixel(x, 9), Qt::black, 2)) << x;
  bool secondLine = false;
  for (int x = 0; x < 90; ++x) secondLine |= !near(narrow.pixel(x, 25), Qt::black, 2);
  EXPECT_TRUE(secondLine) << "timecode text drawn on the second line";
}

TEST_F(OverlayTest, ErrorBoxAndMutedLevelBars) {
  InputState& in = addTypedInput("m", "Colour", "Red");
  in.error = std::string("Device not found");
  in.hasAudio = true;
  in.audio.muted = true;
  RunTimeStatus status;
  status.meters.inputs["m"] = {0.9f, 0.5f};
  publishStatus(status);
  const QImage image = paint();
  // Half of 117 is 58 in whole pixels, so this reads row 46, inside the box around the middle of
  // the picture.
  EXPECT_TRUE(near(image.pixel(6, 117 / 2 - 12), QColor(139, 0, 0), 30));
  // Muting turns both bars cyan whatever their levels. Once unmuted, the bottom pixel of the first
  // bar is red, so its colour follows the level of 0.9 and does not run up from green.
  EXPECT_TRUE(near(image.pixel(208 - 7, 116), QColor("#00C0C0"), 2));
  EXPECT_TRUE(near(image.pixel(208 - 3, 116), QColor("#00C0C0"), 2));
  Store::get().input("m")->audio.muted = false;
  EXPECT_TRUE(near(paint().pixel(208 - 7, 116), QColor("#FF0000"), 2));
}

// The samples fix one colour for each range of levels, not the exact limits between them. Very low
// levels such as 0.001 look the same as silence.
TEST_F(OverlayTest, LevelColours) {
  EXPECT_EQ(levelColour(0), QColor("#008000"));
  EXPECT_EQ(levelColour(0.95), QColor("#FF0000"));
  EXPECT_EQ(levelColour(0.6), QColor("#FFFF00"));
  EXPECT_EQ(levelColour(0.2), QColor("#00FF00"));
  EXPECT_EQ(levelColour(0.05), QColor("#00C000"));
  EXPECT_EQ(levelColour(0.001), QColor("#008000"));
}

}  // namespace brv
