#include <gtest/gtest.h>

#include "control/palette/fuzzy.h"

namespace brv {
namespace {

TEST(FuzzyMatch, ScoresAndPositionsOfTheWorkedExamples) {
  struct Case {
    QStringList tokens;
    QString text;
    double score;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {{"ab"}, "ab", 175.7, {0, 1}},                            // whole text, exact case
      {{"AB"}, "ab", 173.7, {0, 1}},                            // no exact-case extras
      {{"fb"}, "FooBar", 45.1, {0, 3}},                         // gap, then a capital after lower case
      {{"osc"}, "OSC Monitor", 120.35, {0, 1, 2}},              // prefix bonus
      {{"osc", "mon"}, "OSC Monitor", 197.7, {0, 1, 2, 4, 5, 6}},  // tokens add up
  };
  for (const Case& c : cases) {
    const FuzzyResult r = c.tokens.size() == 1 ? fuzzyMatch(c.tokens[0], c.text) : fuzzyMatchTokens(c.tokens, c.text);
    EXPECT_TRUE(r.matched) << c.text.toStdString();
    EXPECT_NEAR(r.score, c.score, 1e-9) << c.tokens.join(' ').toStdString();
    EXPECT_EQ(r.positions, c.positions) << c.tokens.join(' ').toStdString();
  }
}

TEST(FuzzyMatch, EmptyAndTooLongQueriesAndTheCutAt160) {
  const FuzzyResult empty = fuzzyMatch("", "anything");
  EXPECT_TRUE(empty.matched);
  EXPECT_EQ(empty.score, 0);
  EXPECT_TRUE(empty.positions.empty());
  // White space only gives no tokens, which match every text.
  EXPECT_TRUE(tokenize(" \t\u00A0 ").isEmpty());
  EXPECT_TRUE(fuzzyMatchTokens(tokenize("   "), "x").matched);
  EXPECT_FALSE(fuzzyMatch("abc", "ab").matched);
  EXPECT_FALSE(fuzzyMatch("ba", "ab").matched);

  // Characters past the 160th never match; the length penalty stops at 160.
  const QString longText = QString(200, 'x') + "q";
  EXPECT_FALSE(fuzzyMatch("q", longText).matched);
  const FuzzyResult x = fuzzyMatch("x", longText);
  ASSERT_TRUE(x.matched);
  EXPECT_NEAR(x.score, (10 + 16 + 1) + 40 - 160 * 0.15, 1e-9);
  // A query far longer than any text is refused at once.
  EXPECT_FALSE(fuzzyMatch(QString(100 * 1024, 'a'), "a").matched);

  // An empty token matches every text and adds no positions.
  const FuzzyResult withEmpty = fuzzyMatchTokens({"", "b"}, "ab");
  EXPECT_TRUE(withEmpty.matched);
  EXPECT_EQ(withEmpty.positions, std::vector<int>{1});
  // The first token that fails ends the match.
  EXPECT_FALSE(fuzzyMatchTokens({"a", "z"}, "ab").matched);
}

TEST(FuzzyMatch, EqualBestEndsGoToTheEarlierPosition) {
  // Past twelve characters the late-start penalty no longer grows, so both
  // a's score the same.
  const FuzzyResult r = fuzzyMatch("a", QString(13, 'z') + "aza");
  ASSERT_TRUE(r.matched);
  EXPECT_EQ(r.positions, std::vector<int>{13});
}

TEST(FuzzyTokenize, QuotesKeepBlanksAndAnEmptyPairIsAToken) {
  const std::pair<QString, QStringList> cases[] = {
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"\"\"", {""}},
      {"cut  3 ", {"cut", "3"}},
      {"x\"y z\"w", {"xy zw"}},   // quotes inside a word join it to the quoted part
      {"\"open end", {"open end"}},  // an unclosed quote runs to the end
      {"", {}},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(tokenize(text), tokens) << text.toStdString();
}

}  // namespace
}  // namespace brv
