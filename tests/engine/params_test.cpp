// How built-in functions read numbers, relative values, times and lists.
#include <gtest/gtest.h>

#include "engine/params.h"
#include "state/ascii.h"

namespace brv {
namespace {

TEST(EngineParams, ParseNumber) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"", -7},    {"1,5", 1.5},  {"12abc", 12},  {"abc", -7},   {"  -3.25", -3.25},
      {"+4", 4},   {"1e3", 1000}, {"2E-1x", 0.2}, {"5e", 5},     {".5", 0.5},
      {"5.", 5},   {".", -7},     {"-", -7},      {"inf", -7},   {"nan", -7},
      {"0x10", 0}, {"\t\n 8", 8}, {"1,5,7", 1.5}, {"1e999", -7},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(parseNumber(c.text, -7), c.expected) << c.text;
}

TEST(EngineParams, ParseRelative) {
  struct Case {
    const char* text;
    double current, min, max, expected;
  };
  const Case cases[] = {
      {"+=10", 50, 0, 100, 60}, {"-5", 50, 0, 100, 45},        {"-=5", 50, 0, 100, 45},
      {"+", 50, 0, 100, 50},    {"+abc", 50, 0, 100, 50},      {"200", 50, 0, 100, 100},
      {"-5", 0, -100, 100, -5}, {"-=5", 0, -100, 100, -5},     {"+5", 98, 0, 100, 100},
      {"-=80", 50, 0, 100, 0},  {"  +=2,5", 50, 0, 100, 52.5}, {"\t30", 50, 0, 100, 30},
      {"abc", 50, 0, 100, 50},  {"", 50, 0, 100, 50},          {"-=x", 50, 0, 100, 50},
      {"+=-3", 50, 0, 100, 47}, {"-30", 50, 0, 100, 20},       {"-300", 0, -100, 100, -100},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(parseRelative(c.text, c.current, c.min, c.max), c.expected)
        << c.text << " from " << c.current;
}

TEST(EngineParams, ParseTime) {
  struct Case {
    const char* text;
    double expectedMs;
  };
  const Case cases[] = {
      {"90", 90000}, {"1:30", 90000}, {"1:02:03.5", 3723500}, {"", 0},
      {"a:10", 0},   {"1::2", 0},     {"-5", -5000},          {"1:", 0},
      {"0.25", 250}, {"1,5", 1000},   {" 2 : 3", 123000},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(parseTime(c.text), c.expectedMs) << c.text;
}

TEST(EngineParams, SplitList) {
  using List = std::vector<std::string>;
  EXPECT_EQ(splitList("a,,b,"), (List{"a", "", "b"}));
  EXPECT_EQ(splitList(""), List{});
  EXPECT_EQ(splitList("one"), (List{"one"}));
  EXPECT_EQ(splitList(" a , b"), (List{" a ", " b"}));
  EXPECT_EQ(splitList(","), (List{""}));
  EXPECT_EQ(splitList(",x"), (List{"", "x"}));
}

TEST(EngineParams, ToLowerTouchesOnlyAsciiLetters) { EXPECT_EQ(asciiLower("CuT 1-Ä"), "cut 1-Ä"); }

}  // namespace
}  // namespace brv
