// zAro value conversions, effect codes, attribute writers and the report.
#include "interop/zaro/conversions.h"
#include "interop/zaro/effects.h"
#include "interop/zaro/report.h"

#include "zaro_fixture.h"

namespace brv::zaro {
namespace {

// Pins conversions between zAro's values and the application's own to exact results, including
// what comes back for empty, unknown or out-of-range input. The value conversions are plain calls
// checked through their results. The child and attribute writers change an XNode in place, so
// their tests compare the whole node afterwards to show that equivalent text stays as zAro wrote
// it. The effect table is walked in both directions, and the report is checked through its
// one-line summary.
TEST(ZaroConversions, AudioLevels) {
  // The fader follows the fourth root of the amplitude, times 100: 16 has the fourth root 2 and
  // gives 200. The way back is (50 / 100)^4 = 0.0625.
  EXPECT_DOUBLE_EQ(faderFromAmp(1), 100);
  EXPECT_DOUBLE_EQ(faderFromAmp(0), 0);
  EXPECT_DOUBLE_EQ(faderFromAmp(-0.5), 0);
  EXPECT_DOUBLE_EQ(faderFromAmp(16), 200);
  EXPECT_DOUBLE_EQ(ampFromFader(100), 1);
  EXPECT_DOUBLE_EQ(ampFromFader(50), 0.0625);
  EXPECT_DOUBLE_EQ(ampFromFader(-5), 0);
  // NaN counts as silence, so a broken number cannot spread into the mix.
  EXPECT_DOUBLE_EQ(ampFromFader(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(dbFromAmp(1, -100), 0);
  EXPECT_DOUBLE_EQ(dbFromAmp(0, -60), -60);
  // The second argument is the floor: 0.00001 is -100 dB, which is raised to -60.
  EXPECT_DOUBLE_EQ(dbFromAmp(0.00001, -60), -60);
  // -100 dB is exact silence, although the plain formula 10^(-100/20) would still give 0.00001.
  EXPECT_DOUBLE_EQ(ampFromDb(-100), 0);
  EXPECT_DOUBLE_EQ(ampFromDb(-100.5), 0);
  EXPECT_DOUBLE_EQ(ampFromDb(0), 1);
  EXPECT_NEAR(ampFromDb(-6), 0.50119, 1e-5);
}

TEST(ZaroConversions, TicksToRates) {
  // Ticks are ten-millionths of a second per frame: 10,000,000 / 400,000 = 25. Inexact ticks go to
  // a near rate, and text that is no positive number gives NTSC 29.97p even with the interlaced
  // flag set. The flag has no effect at 200000, which stays PAL 50p.
  struct Case {
    const char* ticks;
    bool interlaced;
    const char* rate;
  } const cases[] = {
      {"333667", false, "NTSC 29.97p"}, {"333667", true, "NTSC 59.94i"},
      {"333700", false, "NTSC 29.97p"}, {"200000", true, "PAL 50p"},
      {"0", false, "NTSC 29.97p"},      {"", true, "NTSC 29.97p"},
      {"word", false, "NTSC 29.97p"},   {"400100", false, "PAL 25p"},
      {"400100", true, "PAL 50i"},      {"416900", true, "FILM 23.98psf"},
      {"10000", false, "240p"},         {" 417083 ", true, "FILM 23.976psf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ticks) + (c.interlaced ? " i" : " p"));
    EXPECT_EQ(rateFromTicks(c.ticks, c.interlaced), c.rate);
  }
}

TEST(ZaroConversions, RatesToTicks) {
  // A 50i name counts fields, so its ticks are those of 25 frames. Unknown names fall back to
  // 333667 ticks, yet the flag still depends on the name's ending.
  struct Case {
    const char* rate;
    const char* ticks;
    bool interlaced;
  } const cases[] = {
      {"PAL 50i", "400000", true},
      {"NTSC 59.94p", "166833", false},
      {"FILM 23.98psf", "417083", true},
      {"FILM 23.98p", "417083", false},
      {"Unknown 9x", "333667", true},
      {"Unknown 9p", "333667", false},
      {"", "333667", false},
      {"240p", "41667", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // Starts with the opposite of the expected flag, so the check fails if the function leaves it
    // untouched.
    bool interlaced = !c.interlaced;
    EXPECT_EQ(ticksFromRate(c.rate, &interlaced), c.ticks);
    EXPECT_EQ(interlaced, c.interlaced);
  }
  EXPECT_EQ(ticksFromRate("PAL 25p", nullptr), "400000");
}

TEST(ZaroConversions, Colours) {
  // The cast through 32 bits makes the value negative, as a signed ARGB number with full alpha is:
  // 0xFF102030 becomes -15720400.
  const std::int64_t opaque = static_cast<std::int32_t>(0xFF102030u);
  int alpha = 0;
  EXPECT_EQ(hexFromArgb(opaque, &alpha), "#102030");
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(hexFromArgb(opaque | (std::int64_t{1} << 40), nullptr), "#102030");
  EXPECT_EQ(argbFromHex("#102030", 255), opaque);
  EXPECT_EQ(argbFromHex("#102030", 0), 0x102030);
  // Text that is no colour becomes black with the given alpha, 0xFF000000 as a signed number,
  // while hexFromHtml below falls back to white.
  EXPECT_EQ(argbFromHex("no colour", 255), -16777216);
  EXPECT_EQ(hexFromHtml("  red "), "#FF0000");
  EXPECT_EQ(hexFromHtml("White"), "#FFFFFF");
  EXPECT_EQ(hexFromHtml("#80ff0000"), "#FF0000");
  EXPECT_EQ(hexFromHtml(""), "#FFFFFF");
  EXPECT_EQ(hexFromHtml("nocolour"), "#FFFFFF");
}

TEST(ZaroConversions, Paths) {
  EXPECT_TRUE(isUrl("rtmp://example.org/live"));
  EXPECT_FALSE(isUrl("C:\\Media\\a.mp4"));
  EXPECT_FALSE(isUrl("/home/a.mp4"));
  EXPECT_EQ(fileName("C:\\Media\\a.mp4"), "a.mp4");
  EXPECT_EQ(fileName("/home/b.mov"), "b.mov");
  // Both separators count on every path, and the last one of either kind ends the folder part.
  EXPECT_EQ(fileName("a/b\\c"), "c");
  EXPECT_EQ(fileName("name"), "name");
  EXPECT_EQ(fileName("C:\\Media\\"), "");
  EXPECT_EQ(zaroNativePath("/x/y"), "/x/y");
}

TEST(ZaroConversions, ChildWritersChangeOnlyRealChanges) {
  XNode node;
  ASSERT_TRUE(
      parseXml("<N><Half>0.5</Half><One>1.0</One><Word>abc</Word><T>same<X/></T></N>", node));
  // Numbers are compared by value with a small tolerance, so 0.5 and 1.0 keep their text. "abc" is
  // no number and is replaced, and a missing child is added at the end.
  putTextF(node, "Half", 0.5000001);
  putTextF(node, "One", 1);
  putTextF(node, "Word", 2);
  putTextF(node, "New", 0.25);
  putText(node, "T", "same");
  EXPECT_EQ(test::writeAlone(node),
            "<N><Half>0.5</Half><One>1.0</One><Word>2</Word><T>same</T><New>0.25</New></N>");
}

TEST(ZaroEffects, CodesAndNames) {
  EXPECT_EQ(effectName(100), "Cut");
  for (int code : {9, -1, 101}) EXPECT_EQ(effectName(code), "");
  EXPECT_EQ(effectCode("Cut"), 100);
  // Names must match exactly, including case and blanks. Unknown names give 0, so a result of 0
  // alone does not prove that the name was known.
  for (const char* name : {"fade", "", "Stinger1", " Fade"}) EXPECT_EQ(effectCode(name), 0);
  int rows = 0;
  // The range reaches past the known codes on both sides. The round trip also shows that no two
  // codes in it share a name; a new effect in this range needs the row count below raised.
  for (int code = -5; code <= 200; ++code) {
    const std::string name = effectName(code);
    if (name.empty()) continue;
    ++rows;
    EXPECT_EQ(effectCode(name), code);
    EXPECT_EQ(effectName(effectCode(name)), name);
  }
  EXPECT_EQ(rows, 20);
}

TEST(ZaroEffects, AttributeWritersKeepZarosText) {
  XNode n;
  n.attributes = {{"One", "1"},         {"Spaced", " TRUE "}, {"Yes", "yes"}, {"Half", "0.5"},
                  {"Two", "2.0000019"}, {"Far", "2.01"},      {"Abc", "abc"}, {"Caps", "ABC"}};
  // " TRUE " already means true and stays, while "yes" is not accepted as a boolean and gives way
  // to "False".
  putAttrB(n, "One", true);
  putAttrB(n, "Spaced", true);
  putAttrB(n, "Yes", false);
  putAttrF(n, "Half", 0.5000001);
  // A difference of 0.0000019 is within the tolerance, but 2.01 against 2 is a real change.
  putAttrF(n, "Two", 2);
  putAttrF(n, "Far", 2);
  putAttrF(n, "Abc", 1);
  putAttr(n, "Caps", "abc");
  putAttr(n, "Added", "z");
  const QList<QPair<QString, QString>> expected{
      {"One", "1"}, {"Spaced", " TRUE "}, {"Yes", "False"}, {"Half", "0.5"}, {"Two", "2.0000019"},
      {"Far", "2"}, {"Abc", "1"},         {"Caps", "abc"},  {"Added", "z"}};
  // The list comparison also checks order: changed attributes keep their place and a new one goes
  // last.
  EXPECT_EQ(n.attributes, expected);
  putAttrB(n, "Yes", true);
  EXPECT_EQ(n.attr("Yes"), "True");
}

TEST(ZaroReport, Summaries) {
  EXPECT_EQ(Report().summary(), "0 inputs");
  Report r;
  r.inputs = 3;
  // Found files appear in the summary as a count, missing ones by name.
  r.found = {"a → b", "c → d"};
  r.missing = {"a.mp4", "b.png"};
  EXPECT_EQ(r.summary(), "3 inputs; 2 media files found next to the preset; missing: a.mp4, b.png");
  Report two;
  two.inputs = 2;
  two.missing = {"x.mov"};
  two.notes = {"ignored in the summary"};
  EXPECT_EQ(two.summary(), "2 inputs; missing: x.mov");
}

}  // namespace
}  // namespace brv::zaro
