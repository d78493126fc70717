// The printed-figure library: components, reference glyphs from the
// installed faces, line reading and learning.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include <QFontInfo>

#include "ocr_pictures.h"
#include "show/scoreocr/components.h"
#include "show/scoreocr/figures.h"
#include "show/scoreocr/text_prep.h"

using namespace brv::ocr;
using namespace brv::ocr::figs;

namespace {

// A figure line of boxes (x0, y0, x1, y1) with no features.
FigureLine lineOf(std::vector<Box> boxes, int top, int bottom) {
  FigureLine line;
  for (const Box& b : boxes) line.figures.push_back({b, {}});
  line.top = top;
  line.bottom = bottom;
  return line;
}

// The figures of a region that shows `text` in `family`.
FigureLine printedLine(const QString& text, const QString& family, bool bold) {
  OcrRegion region;
  region.kind = "Number";
  return prepareText(brv::ocr::test::printedText(text, family, 60, bold), region).line;
}

}  // namespace

TEST(OcrFigures, ComponentsAreFourConnectedAndJudged) {
  // Two diagonal pixels are two components; a bar across the picture is a
  // frame part; a small speck is noise; a figure in the middle is kept.
  const int w = 40, h = 30;
  std::vector<std::uint8_t> mask(w * h, 0);
  const auto set = [&](int x, int y) { mask[y * w + x] = 1; };
  set(1, 1);
  set(2, 2);
  for (int x = 0; x < w; ++x) set(x, h - 1);
  for (int y = 8; y < 22; ++y)
    for (int x = 15; x < 22; ++x) set(x, y);
  set(30, 12);
  Labelled l = labelComponents(mask, w, h);
  ASSERT_EQ(l.components.size(), 5u);
  EXPECT_EQ(l.labels[1 * w + 1], 1);
  EXPECT_EQ(l.labels[2 * w + 2], 2);
  judgeComponents(l.components, l.labels, w, h);
  EXPECT_EQ(l.components[0].verdict, Small);
  EXPECT_EQ(l.components[2].verdict, Kept);      // the figure (raster order: row 8)
  EXPECT_EQ(l.components[3].verdict, Small);     // the speck
  EXPECT_EQ(l.components[4].verdict, Rejected);  // the bottom bar, left to right
  EXPECT_TRUE(l.components[4].touchesLeft && l.components[4].touchesRight);
}

TEST(OcrFigures, LabelsMatchAFloodFill) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    const int w = 1 + static_cast<int>(random() % 60), h = 1 + static_cast<int>(random() % 40);
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h);
    for (auto& v : mask) v = random() % 100 < 45;
    const Labelled l = labelComponents(mask, w, h);
    // Flood fill from each unlabelled ink pixel in raster order.
    std::vector<std::int32_t> ref(mask.size(), 0);
    std::vector<std::int64_t> sizes;
    for (int start = 0; start < w * h; ++start) {
      if (!mask[start] || ref[start]) continue;
      sizes.push_back(0);
      const std::int32_t label = static_cast<std::int32_t>(sizes.size());
      std::vector<int> todo{start};
      ref[start] = label;
      while (!todo.empty()) {
        const int p = todo.back();
        todo.pop_back();
        ++sizes.back();
        const int px = p % w, py = p / w;
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
          const int qx = px + dx, qy = py + dy;
          if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
          const int q = qy * w + qx;
          if (mask[q] && !ref[q]) {
            ref[q] = label;
            todo.push_back(q);
          }
        }
      }
    }
    ASSERT_EQ(l.labels, ref) << w << "x" << h;
    ASSERT_EQ(l.components.size(), sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) ASSERT_EQ(l.components[k].pixels, sizes[k]);
  }
}

TEST(OcrFigures, ReferenceGlyphsComeFromInstalledFaces) {
  const std::vector<Glyph> glyphs = Library::instance().glyphs();
  // Roboto, DejaVu Sans and Liberation Sans in two weights at least; faces
  // the font engine substitutes are skipped, so never all 160.
  EXPECT_GE(glyphs.size(), 60u);
  EXPECT_LT(glyphs.size(), 160u);
  std::set<char> digits;
  for (const Glyph& g : glyphs) digits.insert(g.ch);
  EXPECT_EQ(digits.size(), 10u);
  EXPECT_TRUE(QFontInfo(QFont("Roboto")).family().contains("Robo"));
}

TEST(OcrFigures, PrintedFiguresRead) {
  for (const QString& family : {QStringLiteral("Roboto"), QStringLiteral("DejaVu Sans")}) {
    for (const bool bold : {true, false}) {
      const FigureLine line = printedLine("2047", family, bold);
      const LineReading r = Library::instance().readLine(line, false);
      EXPECT_EQ(r.text, "2047") << family.toStdString() << " bold " << bold;
      EXPECT_GT(r.confidence, 0.5);
    }
  }
  EXPECT_EQ(Library::instance().readLine(printedLine("93", "DejaVu Sans", true), true).text, "93");
}

TEST(OcrFigures, LineLayoutRules) {
  Library& lib = Library::instance();
  std::vector<Box> many;
  for (int i = 0; i < 13; ++i) many.push_back({i * 20, 0, i * 20 + 10, 40});
  EXPECT_EQ(lib.readLine(lineOf(many, 0, 40), false).text, "");
  EXPECT_EQ(lib.readLine(lineOf({}, 0, 40), false).text, "");
  // A lone dash-shaped item reads "-" with confidence 1.
  const LineReading dash = lib.readLine(lineOf({{0, 18, 30, 25}}, 0, 40), false);
  EXPECT_EQ(dash.text, "-");
  EXPECT_EQ(dash.confidence, 1.0);
  // An item neither dash-shaped nor tall enough makes the whole read fail.
  EXPECT_EQ(lib.readLine(lineOf({{0, 18, 30, 25}, {40, 10, 52, 30}}, 0, 40), false).text, "");
}

TEST(OcrFigures, SeparatorsBetweenFigures) {
  // 1, 2, a colon, 3, 4 drawn as real figures, then the dots' rules.
  FigureLine line = printedLine("12:34", "DejaVu Sans", true);
  EXPECT_EQ(Library::instance().readLine(line, false).text, "12:34");
  FigureLine digits = printedLine("1234", "DejaVu Sans", true);
  ASSERT_EQ(digits.figures.size(), 4u);
  const int low = digits.bottom - 2,
            gapX = (digits.figures[1].box.x1 + digits.figures[2].box.x0) / 2;
  FigureLine one = digits;
  one.dots = {{gapX, low}};
  EXPECT_EQ(Library::instance().readLine(one, false).text, "12.34");
  FigureLine two = digits;
  two.dots = {{gapX, low}, {gapX + 1, low}};
  EXPECT_EQ(Library::instance().readLine(two, false).text, "1234");
  FigureLine before = digits;
  before.dots = {{digits.figures[0].box.x0 - 5, low}};
  EXPECT_EQ(Library::instance().readLine(before, false).text, "1234");
}

TEST(OcrFigures, LearningKeepsTheNewestEight) {
  Library& lib = Library::instance();
  // The library is the process's: a run again in it starts from what the
  // last one learnt, so the lines that pair up with nothing add nothing.
  const std::size_t fives = lib.learnedCount('5'), ones = lib.learnedCount('1');
  const FigureLine three = printedLine("580", "DejaVu Sans", true);
  lib.learn(three, "7");
  lib.learn(three, "12");
  EXPECT_EQ(lib.learnedCount('5'), fives);
  lib.learn(printedLine("5806", "DejaVu Sans", true), "123");  // four tall figures
  EXPECT_EQ(lib.learnedCount('1'), ones);
  for (int i = 0; i < 9; ++i) lib.learn(three, "580");
  EXPECT_EQ(lib.learnedCount('5'), 8u);
  EXPECT_EQ(lib.learnedCount('0'), 8u);
}
