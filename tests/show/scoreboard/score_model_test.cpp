// The scoreboard record: reading its JSON leniently, writing it whole, the
// sport presets and the clock values at the bounds of a period.
#include <gtest/gtest.h>

#include <cmath>

#include "show/scoreboard/score_params.h"
#include "show/scoreboard/score_store.h"
#include "state/api_error.h"

namespace brv::scoreboard {
namespace {

TEST(ScoreModel, ReadingIsLenientKeyByKey) {
  ScoreParams base;
  base.history = {{25, 20}};
  // Mistyped keys keep their values; null teams and string histories too.
  ScoreParams p = base;
  from_json(json::parse(R"({"home": {"score": "7", "name": "REDS"}, "away": null,
                            "history": "x", "period": 2.9, "scale": "big", "sport": 5})"),
            p);
  EXPECT_EQ(p.home.score, 0);
  EXPECT_EQ(p.home.name, "REDS");
  EXPECT_EQ(p.away.name, "HOME");  // both sides default to the same Team
  ASSERT_EQ(p.history.size(), 1u);
  EXPECT_EQ(p.period, 2);  // fractions truncate
  EXPECT_EQ(p.scale, 1.0);
  EXPECT_EQ(p.sport, "Basketball");
  // An array replaces the history; a non-object element is 0-0.
  from_json(json::parse(R"({"history": [1, {"home": 6}]})"), p);
  ASSERT_EQ(p.history.size(), 2u);
  EXPECT_EQ(p.history[0].home, 0);
  EXPECT_EQ(p.history[1].home, 6);
  EXPECT_EQ(p.history[1].away, 0);
  // Not an object at all: the defaults.
  for (const char* text : {"[1,2]", "\"x\"", "null", "3"})
    EXPECT_EQ(json(readScoreParams(json::parse(text))), json(ScoreParams{})) << text;
  // Values beyond an int keep the default.
  EXPECT_EQ(readScoreParams(json::parse(R"({"timeouts": 1e30})")).timeouts, 5);
}

TEST(ScoreModel, WritesEveryKeyInRecordOrder) {
  const json j = ScoreParams{};
  EXPECT_EQ(j.size(), 39u);
  EXPECT_EQ(j["home"].size(), 12u);
  EXPECT_TRUE(j["clockMs"].is_number_float());
  EXPECT_TRUE(j["period"].is_number_integer());
  EXPECT_TRUE(j["history"].is_array());
  // A record survives its JSON.
  ScoreParams p = defaultScoreParams("Tennis");
  p.history = {{6, 4}, {3, 6}};
  p.home.points = 4;
  EXPECT_EQ(json(readScoreParams(json(p))), json(p));
}

TEST(ScoreModel, SportPresets) {
  EXPECT_EQ(sports().size(), 8u);
  EXPECT_EQ(sportDef("Curling").name, "Generic");
  EXPECT_EQ(sportDef("basketball").name, "Generic");  // exact names only

  ScoreParams v = defaultScoreParams("Volleyball");
  EXPECT_EQ(v.periods, 5);
  EXPECT_FALSE(v.showClock);
  EXPECT_EQ(v.home.timeouts, 2);
  EXPECT_EQ(v.clockRev, 0);
  ScoreParams e = defaultScoreParams("Esports");
  EXPECT_FALSE(e.showClock);
  EXPECT_EQ(e.home.name, "TEAM BLUE");
  EXPECT_EQ(e.away.colour, "#E53935");
  ScoreParams t = defaultScoreParams("Tennis");
  EXPECT_EQ(t.home.name, "PLAYER ONE");
  EXPECT_EQ(t.away.shortName, "TWO");
  EXPECT_EQ(t.away.colour, "#1565C0");
  ScoreParams b = defaultScoreParams("Basketball");
  EXPECT_EQ(b.away.name, "AWAY");
  EXPECT_EQ(b.clockMs, 600000);
  EXPECT_TRUE(b.shotClock);

  // An unknown name becomes Generic; the look stays.
  ScoreParams p = b;
  p.layout = "Full";
  p.home.score = 9;
  applySport(p, "Curling");
  EXPECT_EQ(p.sport, "Generic");
  EXPECT_EQ(p.lengthMs, 1200000);
  EXPECT_EQ(p.layout, "Full");
  EXPECT_EQ(p.home.score, 0);
  EXPECT_EQ(p.clockRev, b.clockRev + 1);
}

TEST(ScoreModel, PeriodBounds) {
  const ScoreParams f = defaultScoreParams("Football");
  const double starts[] = {0, 2700000, 5400000, 6300000};
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(periodStartMs(f, n), starts[n - 1]) << n;
  EXPECT_EQ(periodEndMs(f, 1), 2700000);
  EXPECT_EQ(periodEndMs(f, 3), 6300000);
  EXPECT_EQ(periodEndMs(f, 4), 7200000);
  EXPECT_EQ(periodEndMs(f, 5), 8100000);
  const ScoreParams b = defaultScoreParams("Basketball");
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(periodStartMs(b, n), 600000);
  EXPECT_EQ(periodStartMs(b, 5), 300000);
  EXPECT_EQ(periodEndMs(b, 1), -1);
  EXPECT_EQ(periodEndMs(defaultScoreParams("Esports"), 1), -1);  // untimed
}

TEST(ScoreModel, RelValueAndLayoutLabel) {
  struct Case {
    const char* text;
    double expected;
  };
  for (const Case& c : {Case{" \t+5 ", 15},
                        {"-5", 5},
                        {"=-5", -5},
                        {"7", 7},
                        {"", 3},
                        {"2.5", 2.5},
                        {"2,5", 2.5},
                        {"-0,5", 9.5}})
    EXPECT_EQ(relValue(c.text, 10, 3), c.expected) << c.text;
  for (const char* bad : {"5x", "nan", "inf", "-inf", "1e30", "2 min", "=", "+", "0x10"}) {
    try {
      relValue(bad, 10, 3);
      ADD_FAILURE() << bad;
    } catch (const ApiError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid value: ") + bad);
    }
  }
  EXPECT_EQ(layoutLabel("Bar"), "Bottom Bar");
  EXPECT_EQ(layoutLabel("Full"), "Full Screen");
  EXPECT_EQ(layoutLabel("bar"), "Compact Bug (top left)");
}

}  // namespace
}  // namespace brv::scoreboard
