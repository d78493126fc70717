/*
 * Pins the exact text produced by the helpers that put strings and numbers into XML: escaping,
 * whole attributes and number formatting. Each test compares literal strings, so a change of one
 * character in the output fails it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "net/xml_text.h"

using namespace brv::net;

// A hex escape takes in every hex digit after it, so the literals are split before "b" and "c".
// The text with a NUL passes its length, as it would otherwise end at the NUL.
TEST(XmlEscape, EscapesMarkupDropsControlBytesAndKeepsUtf8) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a & b", "a &amp; b"},
      {"<x y=\"1\">", "&lt;x y=&quot;1&quot;&gt;"},
      {"it's", "it's"},
      {std::string("a\x0c"
                   "b\x1b"
                   "c",
                   5),
       "abc"},
      {std::string("n\0ul", 4), "nul"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"del\x7f", "del\x7f"},
      {"Привет ✓ 🎥", "Привет ✓ 🎥"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlEscape(c.in), c.out) << c.in;
}

TEST(XmlEscape, InvalidUtf8BecomesReplacementCharacter) {
  // The UTF-8 bytes of U+FFFD. One stands for each rejected byte, not for each bad sequence: the
  // three bytes of a surrogate half give three.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\xff"
       "b",
       "a" + r + "b"},                      // never valid
      {"\x80", r},                          // stray continuation byte
      {"\xC0\xAF", r + r},                  // overlong "/"
      {"\xED\xA0\x80", r + r + r},          // surrogate half
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"cut \xE2\x9C", "cut " + r + r},     // sequence cut short
      {"ok \xC3\xA9 \xE2\x9C\x93", "ok \xC3\xA9 \xE2\x9C\x93"},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlEscape(c.in), c.out);
}

TEST(XmlAttr, WritesBlankNameAndQuotedEscapedValue) {
  // The blank in front lets an attribute follow an element's name or another attribute directly.
  EXPECT_EQ(xmlAttr("title", "A \"B\" & C"), " title=\"A &quot;B&quot; &amp; C\"");
  EXPECT_EQ(xmlAttr("empty", ""), " empty=\"\"");
}

TEST(XmlNumber, FormatsLikeTheDocument) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    // Counts significant digits, not decimals. 1e15 needs 16, so at 15 it turns to an exponent,
    // while 999999999999999 still fits. Negative zero, infinities and NaN are all written as 0.
    int digits;
    const char* text;
  } cases[] = {
      {0.0, 7, "0"},
      {-0.0, 7, "0"},
      {inf, 7, "0"},
      {-inf, 15, "0"},
      {std::nan(""), 15, "0"},
      {500, 15, "500"},
      {-3, 15, "-3"},
      {1500.5, 15, "1500.5"},
      {6.25, 7, "6.25"},
      {0.0625, 7, "0.0625"},
      {0.000025, 7, "2.5E-05"},
      {1e15, 15, "1E+15"},
      {999999999999999.0, 15, "999999999999999"},
      {1.0 / 3.0, 7, "0.3333333"},
      {1.0 / 3.0, 15, "0.333333333333333"},
      {0.1, 15, "0.1"},
      {-0.25, 15, "-0.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(xmlNumber(c.value, c.digits), c.text) << c.value;
}
