// The title drawing kit: colour and weight texts, text styles, field text
// boxes and the ticker.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "state/input_records.h"
#include "titles/colour_parse.h"
#include "titles/field_text.h"
#include "titles/kit_test_support.h"

namespace brv::titles {
namespace {

// The fallback (1, 2, 3) matches no colour named in the table, so getting it back shows that the
// text was rejected. In "#FF000080" the last pair is the alpha: red 255 with alpha 0x80 = 128.
// Qt's own eight-digit form puts alpha first and would give an opaque dark blue instead.
TEST(TitleKit, ColourTexts) {
  const QColor fb(1, 2, 3);
  struct Case {
    const char* text;
    QColor expected;
  } cases[] = {
      {"#FF000080", QColor(255, 0, 0, 128)},  // alpha last
      {"#00ff00", QColor(0, 255, 0)},
      {"red", QColor(255, 0, 0)},
      {"  Transparent ", QColor(0, 0, 0, 0)},
      {"rgb(10, 20, 30)", QColor(10, 20, 30)},
      {"RGBA(255,0,0,0.5)", QColor(255, 0, 0, 128)},
      {"rgba(255,0,0,7)", QColor(255, 0, 0, 255)},  // alpha clamped
      {"", fb},
      {"#12345", fb},
      {"rgb(1,2)", fb},
      {"nonsense", fb},
  };
  for (const Case& c : cases) {
    const QColor got = parseColour(c.text, fb);
    // rgba() compares the packed 8-bit channels, because QColor's own == also compares the colour
    // spec and its wider channel values. An alpha of 0.5 has to arrive as 128, that is 127.5
    // rounded up.
    EXPECT_EQ(got.rgba(), c.expected.rgba()) << c.text;
  }
  // Out of range is an invalid colour, not the fallback.
  EXPECT_FALSE(parseColour("rgb(300, 0, 0)", fb).isValid());
}

TEST(TitleKit, WeightTexts) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"Bold", 700}, {"bolder", 700}, {"600", 600}, {" 650px", 650}, {"Regular", 400},
               {"lighter", 300}, {"semibold", 555}, {"0", 555}, {"-200", 555}, {"", 555}};
  // 555 is the fallback, chosen apart from the other expected weights. Unknown words, the empty
  // text, zero and negative numbers all have to return it.
  for (const Case& c : cases) EXPECT_EQ(parseWeight(c.text, 555), c.expected) << c.text;
}

TEST(TitleKit, StyleTakesFieldOverrides) {
  TitleField field;
  field.name = "A";
  field.font = "";
  field.fontStyle = "italic";  // not "Italic": upright
  field.fontSize = 20;
  field.colour = "#00FF00";
  field.fontWeight = "Bold";
  DrawCtx ctx;
  std::map<std::string, TitleTextDefaults> seen;
  ctx.defaults = &seen;
  // The context keeps a pointer to the map and a lambda that refers to the field, so both have to
  // outlive the textStyle calls.
  ctx.field = [&](const std::string& n) { return n == "A" ? &field : nullptr; };
  TitleTextDefaults d;
  d.font = "DejaVu Sans";
  d.italic = true;
  d.size = 40;
  const TextStyle s = textStyle(ctx, "A", d, 2.0);
  EXPECT_EQ(s.font.families().front(), "DejaVu Sans");
  EXPECT_EQ(s.font.families().size(), 4);
  EXPECT_EQ(s.font.style(), QFont::StyleNormal);
  // The field's size 20 replaces the default 40 and is then scaled by 2.0, giving 40.
  EXPECT_DOUBLE_EQ(s.size, 40);
  EXPECT_EQ(s.font.weight(), 700);
  EXPECT_EQ(s.colour, QColor(0, 255, 0));
  // Checked before the lookup below, since operator[] would insert an entry of its own. The
  // recorded size is the default's unscaled 40; scaling it would have given 80.
  ASSERT_EQ(seen.count("A"), 1u);
  EXPECT_DOUBLE_EQ(seen["A"].size, 40);
  // The lookup returns null for "B", so the style comes from the defaults alone, and an empty
  // default font leaves just the three fallback families.
  const TextStyle plain = textStyle(ctx, "B", TitleTextDefaults{}, 1.0);
  EXPECT_EQ(plain.font.families(), QStringList({"Segoe UI", "Helvetica Neue", "Arial"}));
}

TEST(TitleKit, FieldTextBoxes) {
  // Three lines anchored Middle are centred on y; a trailing line break adds
  // an empty line that counts.
  struct Case {
    const char* text;
    int lines;
  } cases[] = {{"Ag\nAg\nAg", 3}, {"Ag\nAg\n", 3}};
  for (const Case& c : cases) {
    Canvas canvas(800, 600);
    DrawCtx ctx = canvas.ctx();
    ctx.ha = Centre;
    ctx.vb = Middle;
    TitleTextDefaults d;
    d.size = 40;
    d.colour = "#FF0000";
    drawFieldText(ctx, "T", c.text, 400, 300, d, 1.0, TextFx{});
    canvas.end();
    const QRect box = canvas.inkBox();
    ASSERT_FALSE(box.isEmpty()) << c.text;
    // A line is 40 * 1.15 = 46 high, so the first of three lines is centred at 300 - 46 = 254 and
    // its top lies near 234. Dropping the empty last line would move that to 257, outside the
    // tolerance of 12.
    const double u = 40 * 1.15;
    // Ink spans from about the first line's top to the last drawn line.
    const double top = 300 - (c.lines - 1) * u / 2 - 20;
    EXPECT_NEAR(box.top(), top, 12) << c.text;
    EXPECT_NEAR(box.center().x(), 400, 6) << c.text;
  }
}

TEST(TitleKit, WrapKeepsLongWords) {
  QFont f;
  f.setPixelSize(20);
  const QFontMetricsF fm(f);
  // The limit is one pixel more than "a b" needs, so that line fits without depending on exact
  // equality. The long word is wider than the limit and stays whole on its own line.
  const QStringList out = wrapText({"a b", "Supercalifragilistic x", ""}, fm, fm.horizontalAdvance("a b") + 1);
  EXPECT_EQ(out, QStringList({"a b", "Supercalifragilistic", "x", ""}));
}

TEST(TitleKit, ShadowAlphaZeroAndSharpBlur) {
  for (int alpha : {0, 255}) {
    Canvas canvas(400, 200);
    DrawCtx ctx = canvas.ctx();
    ctx.vb = Top;
    TitleTextDefaults d;
    d.size = 60;
    d.colour = "transparent";  // only the shadow shows
    TextFx fx;
    fx.shadowColour = QColor(0, 0, 255, alpha);
    fx.shadowBlur = 0.8;  // sigma 0.4: sharp
    fx.shadowDx = 5;
    drawFieldText(ctx, "T", "HH", 20, 20, d, 1.0, fx);
    canvas.end();
    EXPECT_EQ(canvas.inkBox().isEmpty(), alpha == 0);
    if (alpha) {
      EXPECT_GT(canvas.countColour(qRgba(0, 0, 255, 255)), 50);
    }
  }
}

TEST(TitleKit, TickerEntersFromTheRight) {
  for (double seconds : {0.0, -1.0, 1.0}) {
    Canvas canvas(400, 100);
    DrawCtx ctx = canvas.ctx();
    ctx.seconds = seconds;
    TitleTextDefaults d;
    d.size = 30;
    drawTicker(ctx, "T", "NEWS", 0, 50, 400, 100, 50, d, 1.0);
    canvas.end();
    if (seconds <= 0) {
      EXPECT_TRUE(canvas.inkBox().isEmpty()) << seconds;
    } else {
      // After one second the text has moved 100 pixels in from the right edge at 400, so its ink
      // starts near 300.
      EXPECT_NEAR(canvas.inkBox().left(), 300, 6);
    }
  }
}

}  // namespace
}  // namespace brv::titles
