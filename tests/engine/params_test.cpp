// How built-in functions read numbers, relative values, times and lists.
#include <gtest/gtest.h>

#include <clocale>

#include "engine/params.h"
#include "state/api_error.h"
#include "state/ascii.h"

namespace brv {
namespace {

// A value reads as a number only when the whole of it does: nothing after
// the number, no other base, nothing beyond a double's range.
TEST(EngineParams, ParseNumberReadsTheWholeText) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"", -7},       {"1,5", 1.5},     {"12abc", -7}, {"abc", -7},   {"  -3.25", -3.25},
      {"+4", 4},      {"1e3", 1000},    {"2E-1x", -7}, {"5e", -7},    {".5", 0.5},
      {"5.", 5},      {".", -7},        {"-", -7},     {"inf", -7},   {"nan", -7},
      {"0x10", -7},   {"\t\n 8", 8},    {"1,5,7", -7}, {"1e999", -7}, {"1e-999", -7},
      {"50dB", -7},   {"500ms", -7},    {"2x", -7},    {"3x0,5", -7}, {" 7 ", 7},
      {"1.5e2", 150}, {"-0,25", -0.25}, {"1 000", -7}, {"1..2", -7},  {"+-1", -7},
      {"5e+2", 500},  {"-1E-2", -0.01}, {"0010", 10},  {"1.5.", -7},  {"e5", -7},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(parseNumber(c.text, -7), c.expected) << c.text;
}

// The reader is the same in a locale whose decimal separator is a comma,
// and a list's reader, which takes no comma, refuses one inside a number.
TEST(EngineParams, NumberReaderIgnoresTheProcessLocaleAndCanRefuseTheComma) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "de_DE.utf8");
  EXPECT_EQ(readNumberValue("0,25"), 0.25);
  EXPECT_EQ(readNumberValue("0.25"), 0.25);
  EXPECT_EQ(readNumberValue("0,25", false), std::nullopt);
  EXPECT_EQ(readNumberValue("0.25", false), 0.25);
  EXPECT_EQ(readNumberValue("1e308"), 1e308);
  std::setlocale(LC_ALL, before.c_str());
  if (!german) GTEST_SKIP() << "no de_DE locale here: read in the C locale only";
}

// A Value that must be a number is refused with the value named; a blank
// one takes the default.
TEST(EngineParams, RequireValueNumberRefusesWhatDoesNotReadWhole) {
  EXPECT_EQ(requireValueNumber(" ", 3), 3);
  EXPECT_EQ(requireValueNumber("2,5", 3), 2.5);
  for (const char* bad : {"0x10", "5abc", "1e999", "500ms"}) {
    try {
      requireValueNumber(bad, 3);
      ADD_FAILURE() << bad << " was read";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), std::string("Value is not a number: ") + bad);
    }
  }
}

TEST(EngineParams, ParseRelative) {
  struct Case {
    const char* text;
    double current, min, max, expected;
  };
  const Case cases[] = {
      {"+=10", 50, 0, 100, 60},  {"-5", 50, 0, 100, 45},        {"-=5", 50, 0, 100, 45},
      {"+", 50, 0, 100, 50},     {"+abc", 50, 0, 100, 50},      {"200", 50, 0, 100, 100},
      {"-5", 0, -100, 100, -5},  {"-=5", 0, -100, 100, -5},     {"+5", 98, 0, 100, 100},
      {"-=80", 50, 0, 100, 0},   {"  +=2,5", 50, 0, 100, 52.5}, {"\t30", 50, 0, 100, 30},
      {"abc", 50, 0, 100, 50},   {"", 50, 0, 100, 50},          {"-=x", 50, 0, 100, 50},
      {"+=-3", 50, 0, 100, 47},  {"-30", 50, 0, 100, 20},       {"-300", 0, -100, 100, -100},
      {"0x10", 50, 0, 100, 50},  {"5abc", 50, 0, 100, 50},      {"+=5dB", 50, 0, 100, 50},
      {"1e999", 50, 0, 100, 50},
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
      {"90", 90000},
      {"1:30", 90000},
      {"1:02:03.5", 3723500},
      {"", 0},
      {"a:10", 0},
      {"1::2", 0},
      {"-5", 0},
      {"1:", 0},
      {"0.25", 250},
      {"1,5", 1500},
      {" 2 : 3", 123000},
      {"1:30x", 0},
      {"90s", 90000},
      {".5", 500},
      {"1:2:3:4", 0},
      {"+5", 0},
      {"1e3", 0},
      {"0x10", 0},
      {"=0.05", 0},
      {"1e999", 0},
      {"1:xx", 0},
      {"\t1:30\n", 90000},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(parseTime(c.text), c.expectedMs) << c.text;
    // The reader behind it reads the same texts, and nothing for the rest.
    const std::optional<double> read = readTimeValue(c.text);
    if (c.expectedMs > 0) {
      EXPECT_EQ(read, c.expectedMs) << c.text;
    }
  }
  for (const char* text : {"", " ", "-5", "1:", "abc", "1:30x", "1e3"})
    EXPECT_EQ(readTimeValue(text), std::nullopt) << text;
  EXPECT_EQ(readTimeValue("0"), 0);
  EXPECT_EQ(readTimeValue("00:00:00"), 0);
  // Past any show's count is no time, however the digits run.
  EXPECT_EQ(readTimeValue(std::string(400, '9')), std::nullopt);
  EXPECT_EQ(readTimeValue("100000000000:00:00"), std::nullopt);
  EXPECT_EQ(requireValueTime("1:30"), 90000);
  EXPECT_THROW(requireValueTime("soon"), ApiError);
}

// Every form a time is typed in, and the texts near them that are none:
// one reader for the countdown, the clocks, the rundown and the play list.
TEST(EngineParams, TimeFormsReadWholeAndTheirNeighboursDoNot) {
  const struct {
    const char* text;
    std::optional<double> ms;
  } cases[] = {
      // Colons: the parts after the first take one or two digits, the last
      // a fraction after a point or a comma.
      {"1:30,5", 90500},
      {"0:99", 99000},
      {"90:00", 5400000},
      {"25:30:00", 91800000},
      {"1:075", std::nullopt},
      {"1.5:30", std::nullopt},
      {"1:2.5:3", std::nullopt},
      {"1,", std::nullopt},
      {"1.", std::nullopt},
      {"1,5,7", std::nullopt},
      // Marked hours, minutes and seconds, in that order, either case.
      {"1h 30m", 5400000},
      {" 1H 30M ", 5400000},
      {"1h30m", 5400000},
      {"2M", 120000},
      {"2min", 120000},
      {"5 m", 300000},
      {"10sec", 10000},
      {"1.5s", 1500},
      {"1,5 s", 1500},
      {"1h 2m 3.5s", 3723500},
      {"12.5 s", 12500},
      {"1h30", std::nullopt},
      {"h", std::nullopt},
      {"m 5", std::nullopt},
      {"2ms", std::nullopt},
      {"500ms", std::nullopt},
      {"1.5h", std::nullopt},
      {"1m 1h", std::nullopt},
      {"1h 1h", std::nullopt},
      {"1hr", std::nullopt},
      {"2 mins", std::nullopt},
      {"1:30s", std::nullopt},
      {"-1m", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(readTimeValue(c.text), c.ms) << '"' << c.text << '"';

  // A sign where it means something, straight before the time.
  EXPECT_EQ(readSignedTimeValue("-1:30"), -90000);
  EXPECT_EQ(readSignedTimeValue(" +5 "), 5000);
  EXPECT_EQ(readSignedTimeValue("-1h 30m"), -5400000);
  for (const char* text : {"-", "- 5", "--5", "+-5", "5-", ""})
    EXPECT_EQ(readSignedTimeValue(text), std::nullopt) << '"' << text << '"';

  // A time of day lies within its day.
  EXPECT_EQ(readTimeOfDayValue("23:59:59"), 86399000);
  EXPECT_EQ(readTimeOfDayValue("00:00:00"), 0);
  for (const char* text : {"24:00:00", "25:00:00", "-1", "abc", ""})
    EXPECT_EQ(readTimeOfDayValue(text), std::nullopt) << '"' << text << '"';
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
