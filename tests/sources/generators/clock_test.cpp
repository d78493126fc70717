// The Clock: duration texts, countdown faces, the run state with its zero
// event and persisted run object, the functions' value handling and the
// redraw decision, all on a clock the test moves.
#include <gtest/gtest.h>

#include <QPainter>

#include "engine/engine.h"
#include "engine/module.h"
#include "generators_test_support.h"
#include "sources/generators/clock_face.h"
#include "sources/generators/clock_paint.h"
#include "sources/generators/clock_schema.h"
#include "sources/generators/clock_source.h"
#include "sources/generators/generators_module.h"
#include "state/api_error.h"

namespace brv {
namespace {

using gen::ClockFace;
using gen::formatDuration;

// The up flag chooses rounding up or down to the smallest unit shown: 59.5 reads 01:00 up and
// 00:59 down. Values within a hair of a whole second snap to it first, so 59.0000001 stays 00:59
// when rounding up and 59.9999999 becomes 01:00 when rounding down.
TEST(ClockText, FormatDuration) {
  struct Case {
    double seconds;
    bool hours, secs, tenths, up;
    const char* text;
  };
  // Hours appear without being asked for from 3600 on, and days from 86400: 90061 is one day, one
  // hour, one minute and one second. With seconds hidden, rounding up goes to the next minute (1d
  // 01:02), but the last row shows that the tenths flag turns this off: 59 reads 00:00 instead of
  // 00:01.
  const Case cases[] = {
      {0, false, true, false, true, "00:00"},         {59.5, false, true, false, true, "01:00"},
      {59.5, false, true, false, false, "00:59"},     {59.0000001, false, true, false, true, "00:59"},
      {59.9999999, false, true, false, false, "01:00"}, {3600, false, true, false, false, "01:00:00"},
      {3599, false, true, false, false, "59:59"},     {5, true, true, false, false, "00:00:05"},
      {86400, false, true, false, false, "1d 00:00:00"}, {90061, false, true, false, false, "1d 01:01:01"},
      {90061, false, false, false, false, "1d 01:01"}, {90061, false, false, false, true, "1d 01:02"},
      {5.04, false, true, true, true, "00:05.1"},     {5.04, false, true, true, false, "00:05.0"},
      {59, false, false, false, true, "00:01"},       {59, false, false, true, true, "00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatDuration(c.seconds, c.hours, c.secs, c.tenths, c.up), c.text)
        << c.seconds << " " << c.text;
}

TEST(ClockText, CountdownFaces) {
  const json blink = {{"blink", 10}};
  ClockFace a;
  // The third argument is the time left. 9.7 and 9.3 both lie inside the 10 second blink range,
  // yet the digits are off at 9.3 alone: the blink phase follows the fraction of the second. A
  // progress of -1 means no bar, as the length passed here is 0.
  gen::countdownFace(a, gen::view(blink), 9.7, 0, 0);
  EXPECT_EQ(a.text, "00:10");
  EXPECT_FALSE(a.blinkOff);
  EXPECT_EQ(a.progress, -1);
  ClockFace b;
  gen::countdownFace(b, gen::view(blink), 9.3, 0, 0);
  EXPECT_TRUE(b.blinkOff);
  const json negative = {{"end", "Count Negative"}};
  ClockFace c;
  // Past zero the text rounds down, so 61.5 seconds over reads 01:01 where a running countdown
  // would round up. The bar stays full.
  gen::countdownFace(c, gen::view(negative), -61.5, 60, 61.5);
  EXPECT_TRUE(c.overtime);
  EXPECT_EQ(c.text, "01:01");
  EXPECT_EQ(c.progress, 1);
  ClockFace d;
  gen::countdownFace(d, gen::view(json{{"end", "Hide"}}), 0, 60, 0);
  EXPECT_TRUE(d.hidden);
  ClockFace empty;  // a countdown of no length draws no bar
  gen::countdownFace(empty, gen::view(json::object()), 0, 0, 0);
  EXPECT_EQ(empty.progress, -1);
  int minutes = 0;
  EXPECT_TRUE(gen::zoneOffset("UTC-09:30", minutes));
  // The sign covers the minutes as well: -(9 * 60 + 30) is -570.
  EXPECT_EQ(minutes, -570);
  EXPECT_TRUE(gen::zoneOffset("UTC+5", minutes));
  EXPECT_EQ(minutes, 300);
  EXPECT_FALSE(gen::zoneOffset("Europe/Berlin", minutes));
}

TEST(ClockSchema, DefaultsAndZones) {
  const json d = gen::defaults(gen::clockSchema());
  EXPECT_EQ(d.size(), 44u);
  // The JSON type matters here, not just the value: a default stored as 5.0 would fail this check.
  for (const char* key : {"duration", "span", "warn", "blink", "size", "barSize", "barMargin",
                          "offsetX", "offsetY", "margin"})
    EXPECT_TRUE(d[key].is_number_integer()) << key;
  const QStringList& zones = gen::clockZones();
  EXPECT_EQ(zones.size(), 39);
  EXPECT_EQ(zones.mid(0, 3), (QStringList{"Local", "UTC", "UTC-12:00"}));
  EXPECT_EQ(zones.last(), "UTC+14:00");
  EXPECT_TRUE(zones.contains("UTC+05:45"));
}

// A clock source whose redraw decision the test can call.
class ProbeClock : public gen::ClockSource {
 public:
  using ClockSource::ClockSource;
  using ClockSource::needsFrame;
};

class ClockRun : public ::testing::Test {
 protected:
  void SetUp() override { test::freshProduction(); }
  // As a fixture member, the clock exists before SetUp runs and outlives the sources that the test
  // bodies create.
  test::ManualGenClock clock;
  // Looks the input up again on each call, so it sees the state as stored at that moment. The key
  // must belong to an input already added.
  std::string state(const char* key) { return Store::get().input(key)->state; }
};

TEST_F(ClockRun, CountdownCompletesOnceAndRestartsFromItsDuration) {
  const InputState& in = test::addGenInput("c", "Clock", {{"mode", "Countdown"}, {"duration", 5}});
  ProbeClock source(in);
  int completions = 0;
  source.onCompleted = [&completions] { ++completions; };
  source.startClock();
  EXPECT_EQ(state("c"), "Running");
  clock.advance(2000);
  EXPECT_EQ(source.currentFace(source.clockParams(), true).text, "00:03");
  clock.advance(4000);
  // Six seconds have passed on a five second countdown: the text holds at 00:00, and asking for
  // the face again at the same time must not report completion a second time.
  const ClockFace zero = source.currentFace(source.clockParams(), true);
  EXPECT_EQ(zero.text, "00:00");
  source.currentFace(source.clockParams(), true);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(source.isRunning());
  source.persist();
  EXPECT_EQ(state("c"), "Completed");
  // A completed countdown starts over from its duration instead of going on from zero.
  source.startClock();
  EXPECT_EQ(source.currentFace(source.clockParams(), true).text, "00:05");
}

TEST_F(ClockRun, ARunningCountdownResumesFromItsRunObject) {
  // Taken before the clock moves, so the run objects below look as if they were saved 90 seconds
  // ago.
  const std::int64_t epoch = clock.wallMs;
  clock.advance(90000);
  const json run = {{"running", true}, {"value", 100.0}, {"epoch", double(epoch)}};
  const InputState& in = test::addGenInput(
      "c", "Clock", {{"mode", "Countdown"}, {"duration", 300}, {"run", run}});
  gen::ClockSource resumed(in);
  // 100 seconds left at the epoch minus the 90 that passed since.
  EXPECT_NEAR(resumed.value, 10, 1e-6);
  EXPECT_TRUE(resumed.running);
  // Past zero while closed: stopped at zero, no zero event.
  const InputState& late = test::addGenInput(
      "d", "Clock", {{"mode", "Countdown"}, {"run", {{"running", true}, {"value", 60.0},
                                                       {"epoch", double(epoch)}}}});
  // 60 - 90 would be -30; without the counting-on end mode the value is held at zero.
  gen::ClockSource stopped(late);
  EXPECT_FALSE(stopped.running);
  EXPECT_EQ(stopped.value, 0);
  EXPECT_TRUE(stopped.zeroReached);
}

TEST_F(ClockRun, ACountdownThatRanOutWhileClosedReopensCompleted) {
  const std::int64_t epoch = clock.wallMs;
  clock.advance(90000);
  const json run = {{"running", true}, {"value", 59.99}, {"epoch", double(epoch)}};
  InputState& in =
      test::addGenInput("c", "Clock", {{"mode", "Countdown"}, {"duration", 60}, {"run", run}});
  // The state as it stood when the clock was closed. It must be set before the source is built,
  // because building the source is what corrects it.
  in.state = "Running";
  // Over time, a countdown that keeps counting still runs.
  InputState& over = test::addGenInput(
      "o", "Clock", {{"mode", "Countdown"}, {"end", "Count Negative"}, {"run", run}});
  over.state = "Running";
  gen::ClockSource expired(*Store::get().input("c"));
  gen::ClockSource overtime(*Store::get().input("o"));
  EXPECT_EQ(state("c"), "Completed");
  const json stored = Store::get().input("c")->source.params->at("run");
  EXPECT_EQ(stored.at("running"), false);
  EXPECT_EQ(stored.at("value"), 0);
  // Settling an expired countdown on opening must not mark the production as changed.
  EXPECT_FALSE(Store::get().production.unsaved);
  EXPECT_EQ(state("o"), "Running");
  EXPECT_TRUE(overtime.running);

  // Pausing a completed countdown changes nothing; starting it runs it again
  // from its full duration.
  expired.pauseClock();
  EXPECT_EQ(state("c"), "Completed");
  expired.startClock();
  EXPECT_EQ(state("c"), "Running");
  EXPECT_EQ(expired.currentFace(expired.clockParams(), true).text, "01:00");
}

TEST_F(ClockRun, SetAndAddFollowTheMode) {
  const InputState& in = test::addGenInput("c", "Clock", {{"mode", "Countdown To"}});
  gen::ClockSource source(in);
  const auto target = [] { return Store::get().input("c")->source.params->value("target", ""); };
  // Targets are times of day and wrap at 24 hours: 25:30:00 becomes 01:30:00, and -60 counts back
  // from midnight to 23:59:00.
  source.setClock("25:30:00");
  EXPECT_EQ(target(), "01:30:00");
  source.setClock("-60");
  EXPECT_EQ(target(), "23:59:00");
  // 23:59:00 plus two minutes crosses midnight and lands on 00:01:00.
  source.addClock(120);
  EXPECT_EQ(target(), "00:01:00");

  const InputState& sw = test::addGenInput("s", "Clock", {{"mode", "Stopwatch"}});
  gen::ClockSource watch(sw);
  watch.setClock("30");
  // 30 - 60 stops at zero, since a stopwatch does not go negative.
  watch.addClock(-60);
  EXPECT_EQ(watch.value, 0);

  // Empty params leave the mode at its default, Time of Day, which has no value to set and nothing
  // to start.
  const InputState& tod = test::addGenInput("t", "Clock", json::object());
  gen::ClockSource day(tod);
  for (const char* value : {"", "nan", "1e400"}) EXPECT_THROW(day.setClock(value), ApiError);
  try {
    day.setClock("10");
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "ClockSet is not available in Time of Day mode");
  }
  EXPECT_THROW(day.startClock(), ApiError);
  day.pauseClock();  // nothing to pause, no failure
}

TEST_F(ClockRun, DigitalTimeOfDayDrawsOneFrameASecond) {
  const InputState& in = test::addGenInput("c", "Clock", json::object());
  ProbeClock source(in);
  const json params = gen::paramsOf(in);
  int frames = 0;
  for (int step = 0; step < 30; ++step) {  // three seconds in 100 ms steps
    // The changed flag is false throughout, so a redraw can come from the passing time alone. The
    // check runs before the advance, so the calls see offsets 0 to 2900 ms.
    if (source.needsFrame(params, step, false, 0)) ++frames;
    clock.advance(100);
  }
  EXPECT_EQ(frames, 3);
}

TEST(ClockFunctions, RefuseOtherInputsAndUnknownNames) {
  test::freshProduction();
  test::ManualGenClock manual;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"generators", &gen::init, &gen::shutdown}}, context);
  // Added first, which makes the clock below number 2 in the expected replies.
  test::addGenInput("x", "Colour", json::object());
  const InputState& in = test::addGenInput("c", "Clock", json::object());
  {
    // The inner scope destroys the source before the modules are stopped.
    gen::ClockSource source(in);
    try {
      engine.functions().execute(makeCall("ClockStart", "x"));
      ADD_FAILURE();
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(), "Input is not a Clock");
    }
    // A start of a running clock and a pause of a paused one change
    // nothing, and say so.
    engine.functions().execute(makeCall("ClockSetMode", "c", "Stopwatch"));
    // nothingMatched() speaks of the latest call, so it is read straight after execute and before
    // another function runs.
    const auto answer = [&engine](const char* name) {
      const std::string reply = engine.functions().execute(makeCall(name, "c"));
      return engine.functions().nothingMatched() ? reply : std::string("done");
    };
    EXPECT_EQ(answer("ClockPause"), "Nothing changed: Input 2 (c) is not running");
    EXPECT_EQ(answer("ClockStart"), "done");
    EXPECT_EQ(answer("ClockStart"), "Nothing changed: Input 2 (c) is already running");
    EXPECT_EQ(answer("ClockPause"), "done");
    // Mode names match without regard to case, outer blanks or the space between words, and the
    // stored value is the proper spelling.
    engine.functions().execute(makeCall("ClockSetMode", "c", "  countdownto "));
    EXPECT_EQ(Store::get().input("c")->source.params->value("mode", ""), "Countdown To");
    try {
      engine.functions().execute(makeCall("ClockSetStyle", "c", "Fancy"));
      ADD_FAILURE();
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(),
                   "Unknown style: Fancy (Digital, Boxed, Lower Third, Analog, Minimal, "
                   "Progress Ring)");
    }
  }
  modules.stop();
}

TEST(ClockDrawing, HiddenFacesStayTransparentAndBarsNeedLength) {
  QImage image(192, 108, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so the alpha checks need this fill.
  image.fill(Qt::transparent);
  ClockFace hidden;
  hidden.hidden = true;
  {
    QPainter p(&image);
    // The opaque red background would show at (5, 5) if a hidden face painted anything there.
    gen::paintClock(p, 192, 108, {{"background", "#FF0000"}}, hidden);
  }
  EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
  ClockFace bar;
  bar.text = "00:10";
  bar.progress = 0.5;
  // Blinking must not take the bar away: it is still expected below.
  bar.blinkOff = true;
  const json params = {{"bar", "Left"}, {"barMargin", 0}, {"barSize", 100},
                       {"barTrack", "#00000000"}, {"barColour", "#00FF00"}};
  {
    // A paint device takes one active painter at a time, hence a separate scope for each drawing,
    // closed before pixels are read.
    QPainter p(&image);
    gen::paintClock(p, 192, 108, params, bar);
  }
  // Half of 192 puts the edge at x = 96, so 40 lies in the fill and 150 on the track, whose colour
  // is fully transparent.
  EXPECT_EQ(image.pixelColor(40, 100), QColor(0, 255, 0));   // filled half
  EXPECT_EQ(image.pixelColor(150, 100).alpha(), 0);          // empty half
}

}  // namespace
}  // namespace brv
