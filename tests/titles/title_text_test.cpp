// The title text engine: dates, countdown spans, placeholders, the countdown
// of a title input and the data-source resolver.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include "engine/engine_clock.h"
#include "titles/title_clock.h"
#include "titles/title_data.h"
#include "titles/title_text.h"

namespace brv {
namespace {

// Feeds fixed UTC moments and hand-filled countdowns and tables to the title text functions and
// compares the strings that come back. The tests that use a case table print the failing row's
// format, text or row number. Countdown functions take the present time as a millisecond argument,
// so literal numbers stand for the clock and nothing waits. Only the clock test touches shared
// state: it installs a manual clock and passes nullptr at the end so that clock does not stay
// installed.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

TEST(TitleText, CountdownSpans) {
  struct Case {
    double ms;
    const char* format;
    const char* expected;
  } cases[] = {
      {3725400, "HH:mm:ss", "01:02:05"}, {360000000, "HH:mm:ss", "100:00:00"},
      {-5000, "HH:mm:ss", "00:00:00"},   {3725400, "mm:ss", "62:05"},
      {5400000, "mm:ss", "90:00"},       {5400000, "ss", "5400"},
      {3725400, "HH HH:mm", "01 HH:02"}, {999, "ss", "00"},
  };
  // Milliseconds are cut to whole seconds, not rounded: 3725400 is 3725 s, or 1 h 2 min 5 s, and
  // 999 gives 00. The largest unit in the format takes all the time above it, so without HH the
  // same span reads 62:05. A token is replaced once, which leaves the second HH as text, and
  // negative spans show zero.
  for (const Case& c : cases) EXPECT_EQ(formatCountdown(c.ms, c.format), c.expected) << c.format;
  // A title's countdown of 1:30:00 shown as mm:ss, as set and while it runs.
  Countdown c;
  c.duration = 5400000;
  c.format = "mm:ss";
  EXPECT_EQ(titleCountdownDisplay(c, 0), "90:00");
  c.running = true;
  c.startedAt = 0;
  // One second after the start 5399000 ms remain, which is 89 full minutes and 59 s.
  EXPECT_EQ(titleCountdownText(c, 1000).value_or(""), "89:59");
}

TEST(TitleText, DateTokens) {
  // 2025-01-15 is a Wednesday.
  struct Case {
    QDateTime when;
    const char* format;
    const char* expected;
  } cases[] = {
      {at(2025, 1, 15, 0, 5), "h:mm tt", "12:05 AM"},
      {at(2025, 1, 15, 13, 7, 9, 42), "hh:m:s tt fff", "01:7:9 PM 042"},
      {at(2025, 1, 15, 9, 3), "ddd d MMM yyyy", "Wed 15 Jan 2025"},
      {at(2025, 1, 5, 9, 3), "dddd dd MMMM MM M yy", "Sunday 05 January 01 1 25"},
      {at(2025, 1, 15, 9, 3), "yyy HH H", "25y 09 9"},
      {at(2025, 1, 15, 9, 3), "Txx: ok", "Txx: ok"},
  };
  // The longest token wins at each position, so yyy is read as yy and a literal y, giving 25y.
  // Midnight is 12 on the 12-hour clock, and letters that form no token pass through unchanged.
  for (const Case& c : cases) EXPECT_EQ(formatTitleDate(c.when, c.format), c.expected) << c.format;
}

TEST(TitleText, Placeholders) {
  // One minute before three puts targets on both sides of now: 3:00 pm is 1 minute ahead, while
  // 14:58 has passed and counts to the next day, 24 h less 1 minute. Placeholders that are
  // unclosed or lack a format or target stay in the text as written.
  const QDateTime now = at(2025, 3, 10, 14, 59, 0);
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"plain", "plain"},
      {"Time {0:HH:mm}", "Time 14:59"},
      {"{0:} and {0:|HH}", "{0:} and {0:|HH}"},
      {"open {0:HH:mm and more", "open {0:HH:mm and more"},
      {"{0:HH|}", "14"},
      {"{0:12:00 AM|HH:mm:ss}", "09:01:00"},   // to midnight
      {"{0:3:00 pm|HH:mm:ss}", "00:01:00"},    // PM in any case
      {"{0:25:70|HH:mm:ss}", "09:00:00"},      // clamped to 23:59
      {"{0:14:58|HH:mm}", "23:59"},            // a minute ago: tomorrow
      {"{0:no time|HH:mm:ss}", "00:00:00"},    // counts to now
      {"a{0:H}b{0:m}c", "a14b59c"},
  };
  for (const Case& c : cases) EXPECT_EQ(expandTitlePlaceholders(c.text, now), c.expected) << c.text;
}

TEST(TitleText, CountdownOfATitle) {
  Countdown c;
  c.duration = 5 * 60 * 1000;
  c.format = "";
  // An empty format falls back to HH:mm:ss, and a stopped countdown displays its full duration.
  EXPECT_EQ(titleCountdownDisplay(c, 0), "00:05:00");
  // The display call returns a string here, but the text call returns no value for a stopped
  // countdown until displayZeroWhenStopped is set.
  EXPECT_FALSE(titleCountdownText(c, 0).has_value());
  c.displayZeroWhenStopped = true;
  EXPECT_EQ(titleCountdownDisplay(c, 0), "00:00:00");
  EXPECT_EQ(titleCountdownText(c, 0), "00:00:00");

  Countdown run;
  run.duration = 10000;
  run.format = "HH:mm:ss";
  run.running = true;
  run.startedAt = 1000;
  run.atZero = "Count Negative";
  // 13 s have run of a 10 s duration, so the countdown is 3 s past zero.
  EXPECT_EQ(titleCountdownText(run, 1000 + 13000), "-00:00:03");
  run.atZero = "Stop at Zero";
  EXPECT_EQ(titleCountdownText(run, 1000 + 13000), "00:00:00");
  run.reverse = true;
  // Reverse shows elapsed time, and Stop at Zero does not cap it at the 10 s duration.
  EXPECT_EQ(titleCountdownText(run, 1000 + 13000), "00:00:13");
  run.reverse = false;
  run.paused = true;
  run.elapsed = 4000;
  // While paused the stored elapsed time counts and the clock argument is ignored: 10000 - 4000
  // leaves 6 s.
  EXPECT_EQ(titleCountdownDisplay(run, 99999), "00:00:06");
}

TEST(TitleText, StageBlinksAndWarns) {
  Countdown c;
  c.duration = 60000;
  c.running = true;
  c.startedAt = 0;
  c.blinkSeconds = 10;
  c.warnSeconds = 20;
  // Remaining 9.3 s: the second half of a second, hidden; 9.7 s visible.
  EXPECT_TRUE(titleCountdownStage(c, 60000 - 9300).hidden);
  // 9.3 s lies inside both the 20 s warning and the 10 s blink window; the blink colour takes
  // precedence.
  EXPECT_EQ(titleCountdownStage(c, 60000 - 9300).colour, c.blinkColour);
  EXPECT_FALSE(titleCountdownStage(c, 60000 - 9700).hidden);
  const CountdownStage warn = titleCountdownStage(c, 60000 - 15000);
  EXPECT_EQ(warn.colour, c.warnColour);
  EXPECT_FALSE(warn.hidden);
  EXPECT_TRUE(titleCountdownStage(c, 0).colour.empty());
  // Paused in the blink window: never hidden.
  c.paused = true;
  // This leaves the same 9.3 s that was hidden while running.
  c.elapsed = 60000 - 9300;
  EXPECT_FALSE(titleCountdownStage(c, 0).hidden);
  // Past zero.
  Countdown z;
  z.duration = 1000;
  z.running = true;
  z.atZero = "Blink";
  // 600 ms past zero falls in the second half of the second and is hidden, 200 ms in the first
  // half is visible.
  EXPECT_EQ(titleCountdownStage(z, 1000 + 600).colour, z.blinkColour);
  EXPECT_TRUE(titleCountdownStage(z, 1000 + 600).hidden);
  EXPECT_FALSE(titleCountdownStage(z, 1000 + 200).hidden);
  z.atZero = "Stop at Zero";
  EXPECT_TRUE(titleCountdownStage(z, 1600).colour.empty());
  EXPECT_FALSE(titleCountdownStage(z, 1600).hidden);
  Countdown stopped;
  EXPECT_TRUE(titleCountdownStage(stopped, 0).colour.empty());
}

TEST(TitleText, ClockFollowsSyncAndSource) {
  auto clock = std::make_shared<ManualClock>(500);
  setTitleClockSource(clock);
  EXPECT_DOUBLE_EQ(titleClockMs(), 500);
  // Syncing shifts the title clock to 10000 although the source still reads 500; later source
  // steps are added to that, giving 10250.
  titleClockSync(10000);
  EXPECT_DOUBLE_EQ(titleClockMs(), 10000);
  clock->advance(250);
  EXPECT_DOUBLE_EQ(titleClockMs(), 10250);
  setTitleClockSource(nullptr);
  EXPECT_EQ(titleClockFormats().size(), 9u);
  EXPECT_EQ(titleClockFormats()[5].second, "{0:3:00 PM|HH:mm:ss}");
}

TEST(TitleText, ResolverRowsAndColumns) {
  DataSource src;
  src.id = "s1";
  src.selectedTable = 0;
  // The selected row counts from 0, so this is Blue, while row numbers in a binding are text
  // counting from 1.
  src.selectedRow = 1;
  DataTable t;
  t.name = "Scores";
  t.columns = {"Team", "Score"};
  t.rows = {{"Red", "12"}, {"Blue", "7"}, {"Green"}};
  src.tables = {t};
  const std::vector<DataSource> sources = {src};
  struct Case {
    DataSourceBinding b;
    std::optional<std::string> expected;
  } cases[] = {
      {{"s1", "Scores", "Team", "3", ""}, "Green"},
      {{"s1", "Scores", "Team", "0", ""}, "Red"},
      {{"s1", "Scores", "Team", "abc", ""}, "Red"},
      {{"s1", "Scores", "Auto", "2", ""}, "Blue"},
      {{"s1", "", "Score", "", "Score: {0}"}, "Score: 7"},  // selected table and row
      {{"s1", "Scores", "Score", "1", "{0}-{0}"}, "12-12"},
      {{"s1", "Scores", "Score", "3", ""}, ""},  // short row
      {{"s1", "Scores", "Nope", "1", ""}, std::nullopt},
      {{"s1", "Scores", "Team", "4", ""}, std::nullopt},
      {{"s2", "Scores", "Team", "1", ""}, std::nullopt},
  };
  // Rows "0" and "abc" fall back to the first row, but "4" is past the end and gives no value. A
  // cell absent from a short row gives an empty string instead, so the two outcomes must stay
  // distinct.
  for (const Case& c : cases) EXPECT_EQ(resolveTitleBinding(sources, c.b), c.expected) << c.b.row;
  std::vector<DataSource> none = sources;
  // With nothing selected, a binding to the selected row has no value to give.
  none[0].selectedRow = -1;
  EXPECT_FALSE(resolveTitleBinding(none, {"s1", "Scores", "Team", "Selected", ""}).has_value());
}

}  // namespace
}  // namespace brv
