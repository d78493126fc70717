// Colour, colour bars, transparent, black and message pictures.
#include <gtest/gtest.h>

#include "sources/still/black_source.h"
#include "sources/still/colour_source.h"
#include "sources/still/message_source.h"
#include "sources_test_support.h"

namespace brv {
namespace {

using test::currentPixel;
using test::inputOfType;

std::array<int, 4> px(int r, int g, int b, int a = 255) { return {r, g, b, a}; }

InputState colourInput(std::optional<std::string> colour, std::optional<std::string> mode = {}) {
  InputState in = inputOfType("Colour");
  in.source.colour = std::move(colour);
  in.source.colourMode = std::move(mode);
  return in;
}

TEST(ColourSource, PictureOfEachMode) {
  struct Case {
    InputState input;
    int width;
    std::array<int, 4> pixel;
  };
  const Case cases[] = {
      {colourInput("#FF0000"), 64, px(255, 0, 0)},
      {colourInput("#80FF0000"), 64, px(128, 0, 0, 128)},  // ARGB, premultiplied
      {colourInput(std::nullopt), 64, px(0, 0, 0)},
      {colourInput("#00FF00", "Transparent"), 64, px(0, 0, 0, 0)},
      {colourInput("#00FF00", "Gradient"), 64, px(0, 0, 0, 0)},  // any other mode
      {colourInput("#00FF00", "ColourBars"), 1920, px(102, 102, 102)},
      {inputOfType("Blank"), 64, px(0, 0, 0, 0)},
      {inputOfType("ColourBars"), 1920, px(102, 102, 102)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.type + " " + c.input.source.colour.value_or("-") + " " +
                 c.input.source.colourMode.value_or("-"));
    ColourSource source(c.input);
    source.apply(c.input);
    ASSERT_TRUE(source.feed->current());
    EXPECT_EQ(source.feed->current()->width, c.width);
    EXPECT_EQ(source.feed->current()->height, c.width == 64 ? 36 : 1080);
    EXPECT_EQ(source.feed->current()->format, PixFmt::RgbaPremultiplied);
    EXPECT_EQ(currentPixel(source, 5, 5), c.pixel);
  }
}

TEST(ColourSource, RepublishesOnlyWhenModeOrColourChange) {
  InputState in = colourInput("#FF0000");
  ColourSource source(in);
  source.apply(in);
  EXPECT_EQ(source.feed->counter, 1);
  in.title = "renamed";
  source.apply(in);  // the same settings
  EXPECT_EQ(source.feed->counter, 1);
  in.source.colour = "#0000FF";
  source.apply(in);
  EXPECT_EQ(source.feed->counter, 2);
  EXPECT_EQ(currentPixel(source, 0, 0), px(0, 0, 255));
  in.source.colourMode = "Transparent";
  source.apply(in);
  EXPECT_EQ(source.feed->counter, 3);
}

TEST(ColourBars, BandsAndEdgesAt1080p) {
  const QImage bars = drawColourBars(1920, 1080);
  auto at = [&bars](int x, int y) { return test::rgba(bars.pixelColor(x, y)); };
  // The top band is 630 rows high; its first bar starts at pixel 265.
  EXPECT_EQ(at(264, 0), px(102, 102, 102));
  EXPECT_EQ(at(265, 0), px(191, 191, 191));
  EXPECT_EQ(at(400, 629), px(191, 191, 191));
  EXPECT_EQ(at(400, 630), px(0, 32, 95));  // second band, under the first bar
  EXPECT_EQ(at(1910, 10), px(102, 102, 102));
  EXPECT_EQ(at(1500, 100), px(0, 0, 191));   // the last bar
  EXPECT_EQ(at(100, 700), px(0, 255, 255));  // second band
  EXPECT_EQ(at(1800, 675), px(0, 0, 255));
  EXPECT_EQ(at(100, 750), px(255, 255, 0));  // third band
  EXPECT_EQ(at(1800, 750), px(255, 0, 0));
  EXPECT_LT(at(500, 750)[0], 20);  // the ramp starts dark
  EXPECT_GT(at(1670, 750)[0], 235);
  EXPECT_EQ(at(100, 1000), px(38, 38, 38));  // bottom band
  EXPECT_EQ(at(300, 1000), px(0, 0, 0));
  EXPECT_EQ(at(600, 1000), px(255, 255, 255));
  EXPECT_EQ(at(1160, 1000), px(5, 5, 5));  // the near-black strips
  EXPECT_EQ(at(1220, 1000), px(0, 0, 0));
  EXPECT_EQ(at(1360, 1000), px(15, 15, 15));
  EXPECT_EQ(at(1500, 1000), px(38, 38, 38));
}

TEST(BlackSource, OneThirtiethOfTheSizeAtLeast16By9) {
  struct Case {
    int w, h, expectedW, expectedH;
  };
  for (const Case c : {Case{1920, 1080, 64, 36}, Case{320, 180, 16, 9}, Case{0, 0, 16, 9}}) {
    BlackSource source(inputOfType("VideoCall"), c.w, c.h);
    ASSERT_TRUE(source.feed->current());
    EXPECT_EQ(source.feed->current()->width, c.expectedW);
    EXPECT_EQ(source.feed->current()->height, c.expectedH);
    EXPECT_EQ(currentPixel(source, 0, 0), px(0, 0, 0));
  }
}

TEST(MessageSource, BackgroundRedBarAndOptionalTitle) {
  MessageSource source(inputOfType("Video"), "Video", "No file selected");
  ASSERT_TRUE(source.feed->current());
  EXPECT_EQ(source.feed->current()->width, 1280);
  EXPECT_EQ(source.feed->current()->height, 720);
  EXPECT_EQ(source.feed->counter, 1);
  EXPECT_EQ(currentPixel(source, 5, 5), px(0x11, 0x14, 0x18));
  EXPECT_EQ(currentPixel(source, 130, 305), px(0x8B, 0, 0));  // the bar's corner

  // The title's band holds text only when there is a title.
  auto titleInk = [](const QImage& card) {
    int lit = 0;
    for (int y = 180; y < 260; ++y)
      for (int x = 0; x < 1280; ++x) lit += card.pixelColor(x, y).red() > 0x40;
    return lit;
  };
  EXPECT_GT(titleInk(drawMessageCard("Video", "No file selected")), 100);
  EXPECT_EQ(titleInk(drawMessageCard("", "No file selected")), 0);
  // The message is drawn in white on the bar.
  const QImage card = drawMessageCard("", "No file selected");
  int white = 0;
  for (int y = 302; y < 418; ++y)
    for (int x = 140; x < 1140; ++x) white += card.pixelColor(x, y) == QColor(Qt::white);
  EXPECT_GT(white, 50);
}

// Inputs that cannot run show their card from one shared picture: a
// production of hundreds of them holds one picture a card, and the picture
// goes with the last source that shows it.
TEST(MessageSource, SourcesOfOneCardShareItsPicture) {
  std::weak_ptr<const VideoFrame> shared;
  {
    MessageSource first(inputOfType("Video"), "Video", "No file selected");
    MessageSource second(inputOfType("Video"), "Video", "No file selected");
    MessageSource other(inputOfType("Stream"), "Stream", "No stream URL configured");
    ASSERT_TRUE(first.feed->current());
    EXPECT_EQ(first.feed->current(), second.feed->current());
    EXPECT_NE(first.feed->current(), other.feed->current());
    EXPECT_EQ(currentPixel(other, 5, 5), px(0x11, 0x14, 0x18));
    shared = first.feed->current();
  }
  EXPECT_TRUE(shared.expired());
}

}  // namespace
}  // namespace brv
