// The seven-segment reader on displays drawn with QPainter, and its glyph
// classifier on hand-made masks.
#include <gtest/gtest.h>

#include "ocr_pictures.h"
#include "show/scoreocr/region_reading.h"
#include "show/scoreocr/seven_segment.h"

using namespace brv::ocr;
using brv::ocr::test::Face;
using brv::ocr::test::grayOf;
using brv::ocr::test::segmentDisplay;

namespace {

// A 40 x 70 mask with the given segments lit.
Gray cellMask(unsigned bits) {
  Gray mask(40, 70);
  for (int s = 0; s < 7; ++s) {
    if (!(bits >> s & 1u)) continue;
    const QRectF r = brv::ocr::test::segmentRect(s);
    for (int y = static_cast<int>(r.top()); y < r.bottom(); ++y)
      for (int x = static_cast<int>(r.left()); x < r.right(); ++x) mask.at(x, y) = 255;
  }
  return mask;
}

}  // namespace

TEST(OcrSegments, PatternTable) {
  EXPECT_EQ(segmentPattern('6'), 0x7Du);
  EXPECT_EQ(segmentPattern('7'), 0x07u);
  EXPECT_EQ(segmentPattern('9'), 0x6Fu);
  EXPECT_EQ(segmentPattern('-'), 0x40u);
  EXPECT_EQ(segmentPattern(':'), 0u);
  EXPECT_EQ(segmentPattern('A'), 0u);
}

TEST(OcrSegments, CellsReadAsTheNearestPattern) {
  struct Case {
    unsigned bits;
    char ch;
  };
  for (const Case c : {Case{0x07, '7'}, Case{0x27, '7'}, Case{0x67, '9'}, Case{0x7C, '6'},
                       Case{0x7F, '8'}, Case{0x3F, '0'}, Case{0x5B, '2'}, Case{0x40, '-'}}) {
    const SegGlyph g = classifyCell(cellMask(c.bits), 0, 39, 0, 69);
    EXPECT_EQ(g.ch, c.ch) << std::hex << c.bits;
  }
  const SegGlyph eight = classifyCell(cellMask(0x7F), 0, 39, 0, 69);
  EXPECT_DOUBLE_EQ(eight.confidence, 1.0);
  EXPECT_EQ(eight.w, 40);
  EXPECT_EQ(eight.h, 70);
  // An empty cell is nearest the one-bar '-' (distance 1; '1' is at 2).
  EXPECT_EQ(classifyCell(Gray(40, 70), 0, 39, 0, 69).ch, '-');

  // A zero with its middle bar half lit is as near '0' as '8': the earlier
  // character, with confidence 0.
  Gray tie = cellMask(0x3F);
  for (int x = 12; x < 20; ++x) tie.at(x, 34) = 255;
  const SegGlyph even = classifyCell(tie, 0, 39, 0, 69);
  EXPECT_EQ(even.ch, '0');
  EXPECT_EQ(even.confidence, 0.0);
  EXPECT_FLOAT_EQ(even.segments[6], 0.5f);
}

TEST(OcrSegments, NarrowStrokesAreOnes) {
  Gray mask(10, 100);
  for (int y = 0; y < 70; ++y) mask.at(4, y) = 255;
  const SegGlyph g = readNarrow(mask, 0, 99, 100, 3, 5);
  EXPECT_EQ(g.ch, '1');
  EXPECT_NEAR(g.confidence, 0.5, 1e-9);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.h, 70);
  for (int y = 0; y < 100; ++y) mask.at(4, y) = y < 50 ? 255 : 0;
  EXPECT_EQ(readNarrow(mask, 0, 99, 100, 3, 5).confidence, 0.0);
}

TEST(OcrSegments, DrawnDisplaysRead) {
  struct Case {
    const char* drawn;
    Face face;
    int digits;
    const char* text;
  };
  for (const Case c :
       {Case{"12:34", Face::Led, 0, "12:34"}, Case{"12:34", Face::LedDots, 0, "12:34"},
        Case{"12:34", Face::Lcd, 0, "12:34"}, Case{"12:34", Face::Led, 2, "34"},
        Case{"12:34", Face::Led, 3, "2:34"}, Case{"-5", Face::Led, 0, "-5"},
        Case{"1.5", Face::Led, 0, "1.5"}, Case{"-5", Face::Led, 2, "-5"},  // a leading minus stays
        Case{"1.5", Face::Led, 1, "5"},                                    // a leading point goes
        Case{"908", Face::Lcd, 0, "908"},
        Case{"36~7", Face::Led, 0, "367"}}) {  // the last two touch
    SegSettings settings;
    settings.digits = c.digits;
    settings.dark = c.face == Face::Lcd;
    const SegReading r = readSevenSegment(grayOf(segmentDisplay(c.drawn, c.face)), settings);
    EXPECT_EQ(r.text, c.text) << c.drawn << " face " << static_cast<int>(c.face) << " digits "
                              << c.digits;
    EXPECT_FALSE(r.blank);
    EXPECT_GT(r.confidence, 0.3) << c.drawn;
  }
  const SegReading clock = readSevenSegment(grayOf(segmentDisplay("12:34", Face::Led)), {});
  int colons = 0;
  for (const SegGlyph& g : clock.glyphs) {
    if (g.ch != ':') continue;
    ++colons;
    EXPECT_EQ(g.confidence, 1.0);
  }
  EXPECT_EQ(colons, 1);
  EXPECT_DOUBLE_EQ(clock.scale, 96.0 / 130);
  // Light-on-dark digits read as dark ones show nothing useful.
  SegSettings dark;
  dark.dark = true;
  EXPECT_NE(readSevenSegment(grayOf(segmentDisplay("12:34", Face::Led)), dark).text, "12:34");
}

TEST(OcrSegments, SlantAndTiltAreTakenOut) {
  SegSettings settings;
  settings.skew = 12;
  const Gray slanted = grayOf(segmentDisplay("2048", Face::Led, 12));
  EXPECT_EQ(readSevenSegment(slanted, settings).text, "2048");
  EXPECT_NEAR(detectSkew(slanted, {}), 12, 1.5);

  const SegReading tilted = readSevenSegment(grayOf(segmentDisplay("2345", Face::Led, 0, 5)), {});
  EXPECT_EQ(tilted.text, "2345");
  EXPECT_NEAR(tilted.angle, 5, 1.5);
  // A line of ones is never tilt-corrected; a tilt below 1 degree neither.
  EXPECT_EQ(readSevenSegment(grayOf(segmentDisplay("111", Face::Led, 0, 5)), {}).angle, 0);
  EXPECT_EQ(readSevenSegment(grayOf(segmentDisplay("2345", Face::Led, 0, 0.5)), {}).angle, 0);
}

TEST(OcrSegments, BlankAndFlatPictures) {
  const SegReading empty = readSevenSegment(Gray(), {});
  EXPECT_TRUE(empty.blank);
  EXPECT_EQ(empty.confidence, 0);
  EXPECT_EQ(empty.scale, 1);
  EXPECT_EQ(empty.angle, 0);
  EXPECT_TRUE(empty.mask.empty());

  Gray flat(80, 40, 120);
  for (int x = 0; x < 40; ++x) flat.at(x, 20) = 159;  // 39 levels of contrast at most
  const SegReading r = readSevenSegment(flat, {});
  EXPECT_TRUE(r.blank);
  EXPECT_EQ(r.threshold, 255);
  EXPECT_EQ(r.maskHeight, 96);
  EXPECT_EQ(static_cast<int>(r.mask.size()), r.maskWidth * 96);
  EXPECT_TRUE(std::all_of(r.mask.begin(), r.mask.end(), [](auto v) { return v == 0; }));

  // No ink at any trial slant: no slant stands out, so none is reported.
  EXPECT_EQ(detectSkew(Gray(60, 30, 0), {}), 0);
  EXPECT_EQ(detectSkew(Gray(), {}), 0);
}

TEST(OcrSegments, FixedThresholdReadsOnce) {
  SegSettings settings;
  settings.threshold = 128;
  const SegReading r = readSevenSegment(grayOf(segmentDisplay("47", Face::Led)), settings);
  EXPECT_EQ(r.text, "47");
  EXPECT_EQ(r.threshold, 128);
  settings.threshold = 900;  // used as 254
  EXPECT_EQ(readSevenSegment(grayOf(segmentDisplay("47", Face::Led)), settings).threshold, 254);
}

TEST(OcrSegments, GappedSegmentsReadAtEverySize) {
  // Segment displays leave face between neighbouring bars; where the gaps
  // are wide a "1" is two short bars that must not read as a colon, and a
  // digit falls apart into its left bars, its horizontal bars and its right
  // bars. Light digits on a dark face and dark LCD digits on a light face,
  // both read under "Auto", read right and sure enough to be published.
  struct Size {
    int height, widestGap;
  };
  const char* const texts[] = {"12", "38", "10", "47", "61", "90", "25", "11", "74",
                               "83", "56", "1",  "8",  "88", "2051", "1:23", "12:05", "9.5", "-3"};
  for (const bool lcd : {false, true})
    for (const Size size : {Size{40, 6}, Size{80, 6}, Size{120, 6}})
      for (int gap = 0; gap <= size.widestGap; ++gap)
        for (const char* text : texts) {
          OcrRegion region;
          region.x = region.y = 0;
          region.w = region.h = 1;
          const RegionReading r = readRegionNow(
              brv::ocr::test::gappedDigits(text, size.height, gap, lcd), region);
          EXPECT_EQ(r.raw, text) << (lcd ? "dark" : "light") << " height " << size.height
                                 << " gap " << gap;
          EXPECT_GE(r.confidence, region.minConfidence)
              << text << (lcd ? " dark" : " light") << " height " << size.height << " gap " << gap;
        }
}

TEST(OcrSegments, LitBlocksAreNoDigitsUnderAuto) {
  // Lit blocks on a dark bezel (a blank backlit panel, white cards): every
  // segment of every cell is lit, and read the other way the bezel around
  // them is a frame. Neither is published.
  for (const int blocks : {1, 2, 4}) {
    QImage picture(60 + blocks * 40, 100, QImage::Format_RGB32);
    picture.fill(QColor(20, 20, 20));
    QPainter p(&picture);
    for (int i = 0; i < blocks; ++i) p.fillRect(QRect(30 + i * 40, 20, 30, 60), QColor(240, 240, 240));
    p.end();
    OcrRegion region;
    region.x = region.y = 0;
    region.w = region.h = 1;
    const RegionReading r = readRegionNow(picture, region);
    EXPECT_LT(r.confidence, region.minConfidence) << blocks << " read " << r.raw;
  }
}

TEST(OcrSegments, StackedBarsJoinAndDotsStayApart) {
  // Two upright bars in the same columns with a gap about their length
  // between them become one; square dots the same distance apart do not.
  Gray mask(40, 60);
  const auto fill = [&mask](int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) mask.at(x, y) = 255;
  };
  fill(2, 5, 7, 20);    // upper bar
  fill(2, 34, 7, 49);   // lower bar, 13 rows below
  fill(20, 5, 27, 12);  // upper dot
  fill(20, 34, 27, 41); // lower dot
  const Gray joined = joinStackedBars(mask);
  for (int y = 21; y < 34; ++y) {
    EXPECT_EQ(joined.at(4, y), 255) << y;
    EXPECT_EQ(joined.at(23, y), 0) << y;
  }
}

TEST(OcrSegments, ASolidBlockIsNoDigit) {
  // Dark LCD digits read as light ones: every cell is the lit face around
  // the strokes, every segment zone full. No such read passes.
  for (const int height : {40, 80, 120}) {
    const SegReading r =
        readSevenSegment(grayOf(brv::ocr::test::gappedDigits("2051", height, 2, true)), {});
    EXPECT_LT(r.confidence, 0.5) << height << " read " << r.text;
    SegSettings dark;
    dark.dark = true;
    const SegReading right =
        readSevenSegment(grayOf(brv::ocr::test::gappedDigits("2051", height, 2, true)), dark);
    EXPECT_EQ(right.text, "2051") << height;
    EXPECT_GE(right.confidence, 0.5) << height;
  }
}

TEST(OcrSegments, EveryDigitPairReadsRightOrIsNotPublished) {
  // A score on air that is wrong is worse than a late one: every pair of
  // digits, bars 0.12 of the height thick with pointed or square ends, light
  // digits on a dark face and dark LCD digits on a light one, at three sizes
  // and every segment gap a display shows, either reads right or is not
  // published.
  OcrRegion region;
  region.x = region.y = 0;
  region.w = region.h = 1;
  for (const bool square : {false, true}) {
    int right = 0, held = 0;
    std::vector<std::string> wrong;
    brv::ocr::test::SegmentLook look;
    look.squareEnds = square;
    for (const bool lcd : {false, true})
      for (const int height : {40, 80, 120})
        for (int gap = 0; gap <= 6; ++gap)
          for (int pair = 0; pair < 100; ++pair) {
            const std::string text{static_cast<char>('0' + pair / 10),
                                   static_cast<char>('0' + pair % 10)};
            RegionReading r = readRegionNow(
                brv::ocr::test::gappedDigits(text, height, gap, lcd, 0.12, look), region);
            if (r.raw == text && !r.blank)
              ++right;
            else if (!publishable(region, r))
              ++held;
            else
              wrong.push_back(text + " read \"" + r.raw + "\" at " + std::to_string(r.confidence) +
                              (r.blank ? " (blank)" : "") + (lcd ? ", dark" : ", light") +
                              " height " + std::to_string(height) + " gap " + std::to_string(gap));
          }
    const char* bars = square ? "square" : "pointed";
    std::string list;
    for (std::size_t i = 0; i < wrong.size() && i < 40; ++i) list += "\n  " + wrong[i];
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong values published, " << bars
                               << " bars:" << list;
    std::printf(
        "info %s bars: %d of 4200 pictures read right, %d not published, %zu published wrong\n",
        bars, right, held, wrong.size());
  }
}

TEST(OcrSegments, APointBetweenDigitsIsReadOrNothingIsPublished) {
  // A shot clock with tenths: the point sits a few pixels after the digit
  // before it, in the space between two digits. Dropped, "5.3" would go to
  // air as 53.
  OcrRegion region;
  region.x = region.y = 0;
  region.w = region.h = 1;
  std::vector<std::string> wrong;
  for (const bool square : {false, true})
    for (const bool lcd : {false, true})
      for (const int height : {40, 80, 110})
        for (const double after : {0.055, 0.1})
          for (const char* text : {"5.3", "24.3", "9.5", "0.8", "10.0", "12.5"}) {
            brv::ocr::test::SegmentLook look;
            look.squareEnds = square;
            look.pointAfter = after * height;  // 6 px after a 110 px digit
            const RegionReading r = readRegionNow(
                brv::ocr::test::gappedDigits(text, height, 2, lcd, 0.12, look), region);
            if (r.raw != text && publishable(region, r))
              wrong.push_back(std::string(text) + " read \"" + r.raw + "\" at " +
                              std::to_string(r.confidence) + (square ? ", square" : ", pointed") +
                              (lcd ? ", dark" : ", light") + " height " + std::to_string(height) +
                              " point after " + std::to_string(look.pointAfter));
          }
  std::string list;
  for (std::size_t i = 0; i < wrong.size() && i < 40; ++i) list += "\n  " + wrong[i];
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong values published:" << list;
}

TEST(OcrSegments, APointCentredBetweenDigitsReadsRight) {
  // As real displays place it: a square dot of a bar's thickness in the
  // middle of the space between two digits, 0.2 or 0.3 of the height wide.
  // Closing the gaps of the segments joined such a point to the digits
  // beside it: "1.8" went to air as 8, "10.0" as 100.
  OcrRegion region;
  region.x = region.y = 0;
  region.w = region.h = 1;
  std::vector<std::string> wrong, missed;
  int pictures = 0;
  for (const double space : {0.2, 0.3})
    for (const bool square : {false, true})
      for (const bool lcd : {false, true})
        for (const int height : {40, 80, 110})
          for (const int gap : {0, 2, 4, 6})
            for (const char* text :
                 {"1.8", "8.8", "10.0", "0.8", "1.1", "50.0", "5.3", "24.3", "9.5", "12.5"}) {
              brv::ocr::test::SegmentLook look;
              look.squareEnds = square;
              look.space = space;
              look.pointAfter = (space - 0.12) / 2 * height;
              const RegionReading r = readRegionNow(
                  brv::ocr::test::gappedDigits(text, height, gap, lcd, 0.12, look), region);
              ++pictures;
              const std::string where =
                  std::string(text) + " read \"" + r.raw + "\" at " + std::to_string(r.confidence) +
                  (square ? ", square" : ", pointed") + (lcd ? ", dark" : ", light") + " height " +
                  std::to_string(height) + " gap " + std::to_string(gap) + " space " +
                  std::to_string(space);
              if (r.raw == text && publishable(region, r)) continue;
              // The widest gaps on the smallest digits may leave a reading
              // too unsure to publish, never a wrong one.
              if (publishable(region, r))
                wrong.push_back(where);
              else if (gap < 6 || height > 40)
                missed.push_back(where);
            }
  std::string list;
  for (std::size_t i = 0; i < wrong.size() && i < 40; ++i) list += "\n  " + wrong[i];
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << pictures << " published wrong:" << list;
  list.clear();
  for (std::size_t i = 0; i < missed.size() && i < 40; ++i) list += "\n  " + missed[i];
  EXPECT_TRUE(missed.empty()) << missed.size() << " of " << pictures << " not published:" << list;
}
