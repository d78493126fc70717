// Production clocks: readings by type and precision, spans, stored settings.
#include "app/module_ext.h"
#include "show/clocks/prod_clock.h"
#include "show_fixture.h"

namespace brv::test {
namespace {

using show::ProdClock;
using show::readClock;

// The date is fixed, so no reading depends on the day the test runs; day 2 serves the event that
// passes midnight.
QDateTime localAt(int h, int m, int s, int ms = 0, int day = 1) {
  return QDateTime(QDate(2026, 6, day), QTime(h, m, s, ms), Qt::LocalTime);
}

// Fields not set here keep their defaults; the event rows below rest on a default event from 9:00
// to 10:00.
ProdClock clockOf(const std::string& type, const std::string& precision = "Seconds") {
  ProdClock c;
  c.type = type;
  c.precision = precision;
  return c;
}

// caption | text | colour | running
std::string shown(const show::ClockReading& r) {
  return r.caption.toStdString() + " | " + r.text.toStdString() + " | " +
         r.colour.name().toUpper().toStdString() + " | " + (r.running ? "1" : "0");
}

class ProdClockTest : public ShowTest {};

TEST_F(ProdClockTest, ClockAndEventReadings) {
  ProdClock nyc = clockOf("Clock");
  nyc.offset = -5;
  nyc.ampm = true;
  ProdClock labelled = nyc;
  labelled.label = "nyc";
  ProdClock fractions = clockOf("Clock", "Fractions");
  ProdClock fractions12 = fractions;
  fractions12.ampm = true;
  // An unknown type reads as a clock. 23:30 plus two hours passes midnight and shows 01:30.
  ProdClock plus = clockOf("Other");
  plus.offset = 2;
  plus.precision = "Minutes";
  const ProdClock event = clockOf("Event");
  ProdClock night = event;
  // An end before the start lies on the next day: at 23:00 there are three hours to 02:00. After
  // midnight the new day's start counts, so 01:00 shows 21 hours to 22:00.
  night.eventStart = "22:00:00";
  night.eventEnd = "02:00:00";
  ProductionState none;
  const struct {
    ProdClock clock;
    QDateTime now;
    const char* expected;
  } cases[] = {
      {nyc, localAt(14, 30, 0), "CLOCK -5h | 9:30:00 AM | #FFFFFF | 1"},
      {labelled, localAt(14, 30, 0), "NYC -5h | 9:30:00 AM | #FFFFFF | 1"},
      {clockOf("Clock"), localAt(0, 5, 0), "CLOCK | 00:05:00 | #FFFFFF | 1"},
      {fractions, localAt(13, 5, 7, 380), "CLOCK | 13:05:07.3 | #FFFFFF | 1"},
      {fractions12, localAt(13, 5, 7, 380), "CLOCK | 1:05:07.3 PM | #FFFFFF | 1"},
      {fractions12, localAt(0, 10, 0), "CLOCK | 12:10:00.0 AM | #FFFFFF | 1"},
      {plus, localAt(23, 30, 0), "CLOCK +2h | 01:30 | #FFFFFF | 1"},
      {event, localAt(8, 59, 59, 200), "EVENT · STARTS IN | 00:00:01 | #FF9F0A | 1"},
      {event, localAt(9, 30, 0), "EVENT · ENDS IN | 00:30:00 | #30D158 | 1"},
      {event, localAt(10, 0, 0), "EVENT · OVER | +00:00:00 | #FF453A | 1"},
      {night, localAt(23, 0, 0), "EVENT · ENDS IN | 03:00:00 | #30D158 | 1"},
      {night, localAt(1, 0, 0, 0, 2), "EVENT · STARTS IN | 21:00:00 | #FF9F0A | 1"},
      {clockOf("Recording"), localAt(12, 0, 0), "REC | 00:00:00 | #FF453A | 0"},
  };
  // Time still to run is rounded up, so 800 ms before the start shows 00:00:01. The time of day is
  // cut, so 380 ms shows .3. At 10:00:00 sharp the event is already over.
  for (const auto& c : cases) EXPECT_EQ(shown(readClock(c.clock, c.now, none)), c.expected);
}

TEST_F(ProdClockTest, OutputsAndProgramInput) {
  ProductionState p;
  p.outputStatus.recording = true;
  p.outputStatus.recordingStart = double(localAt(10, 30, 0).toMSecsSinceEpoch());
  // Elapsed time is rounded down: 1:30:59 shows 01:30 here, and the stream below loses its 900 ms.
  EXPECT_EQ(shown(readClock(clockOf("Recording", "Minutes"), localAt(12, 0, 59), p)),
            "REC | 01:30 | #FF453A | 1");
  p.outputStatus.streaming[2] = true;
  p.outputStatus.streamingStart = double(localAt(11, 0, 0).toMSecsSinceEpoch());
  EXPECT_EQ(shown(readClock(clockOf("Streaming"), localAt(12, 0, 0, 900), p)),
            "STREAM | 01:00:00 | #FF453A | 1");

  InputState in;
  in.key = "k";
  in.number = 4;
  in.duration = 60000;
  p.inputs.push_back(in);
  p.active = "k";
  const ProdClock remaining = clockOf("Time Remaining");
  // The caption carries the input's number, not its key. 60000 - 50500 leaves 9500 ms, shown as 10
  // s in red; a mark out of 30000 replaces the end, so 20 s remain from 10000. A paused input with
  // time left still counts as running, one past its end does not.
  const struct {
    double position, markOut;
    const char* state;
    const char* expected;
  } cases[] = {
      {50500, -1, "Running", "REMAINING · 4 | 00:00:10 | #FF453A | 1"},
      {35000, -1, "Running", "REMAINING · 4 | 00:00:25 | #FF9F0A | 1"},
      {20000, -1, "Paused", "REMAINING · 4 | 00:00:40 | #FFFFFF | 1"},
      {61000, -1, "Paused", "REMAINING · 4 | 00:00:00 | #FF453A | 0"},
      {10000, 30000, "Running", "REMAINING · 4 | 00:00:20 | #FF9F0A | 1"},
  };
  for (const auto& c : cases) {
    p.inputs[0].position = c.position;
    p.inputs[0].markOut = c.markOut;
    p.inputs[0].state = c.state;
    EXPECT_EQ(shown(readClock(remaining, localAt(12, 0, 0), p)), c.expected);
  }
  // With nothing on program the zero is white, not red, and the caption has no number.
  p.active.reset();
  EXPECT_EQ(shown(readClock(remaining, localAt(12, 0, 0), p)),
            "REMAINING | 00:00:00 | #FFFFFF | 0");
}

TEST_F(ProdClockTest, Spans) {
  // With up set a span is rounded up, otherwise cut: 61000 ms is 2 minutes or 1, 1234 ms is 1.3 s
  // or 1.2. Negative spans become zero, hours may pass two digits, and an unknown precision works
  // as seconds.
  const struct {
    double ms;
    const char* precision;
    bool up;
    const char* expected;
  } cases[] = {
      {61000, "Minutes", true, "00:02"},   {61000, "Minutes", false, "00:01"},
      {-5, "Seconds", true, "00:00:00"},   {360000000, "Seconds", false, "100:00:00"},
      {1234, "Fractions", true, "00:00:01.3"}, {1234, "Fractions", false, "00:00:01.2"},
      {1500, "odd", true, "00:00:02"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show::fmtClockSpan(c.ms, c.precision, c.up).toStdString(), c.expected)
        << c.ms << c.precision;
  // Text that does not parse, here for its leading space, gives midnight; a one-digit hour is
  // accepted.
  EXPECT_EQ(show::parseClockTime(" 9:00"), QTime(0, 0));
  EXPECT_EQ(show::parseClockTime("9:05"), QTime(9, 5));
}

TEST_F(ProdClockTest, StoredSettings) {
  auto clocks = show::loadClocks();
  EXPECT_EQ(clocks[0].type, "Clock");
  EXPECT_EQ(clocks[1].type, "Time Remaining");
  EXPECT_EQ(show::clocksSize(), "Normal");

  // Only the type is usable here: the size is in the wrong case, the offset is not whole and the
  // label is no text. Each falls back to its default alone, as does the second clock, which is not
  // stored.
  setSettingsExt("productionClocks",
                 nlohmann::json{{"size", "large"},
                                {"clocks", {{{"type", "Event"}, {"offset", 2.5}, {"label", 7}}}}});
  clocks = show::loadClocks();
  EXPECT_EQ(clocks[0].type, "Event");
  EXPECT_EQ(clocks[0].offset, 0);
  EXPECT_EQ(clocks[0].label, "");
  EXPECT_EQ(clocks[1], ProdClock{clockOf("Time Remaining")});
  EXPECT_EQ(show::clocksSize(), "Normal");

  // Both calls write the same blob, so each must keep what the other wrote. The edit stores both
  // clocks, though only one was there, and leaves the first an Event.
  show::setClocksSize("Extra Large");
  show::editClock(1, [](ProdClock& c) { c.label = "x"; });
  const nlohmann::json blob = settingsExt("productionClocks");
  EXPECT_EQ(blob["size"], "Extra Large");
  EXPECT_EQ(blob["clocks"].size(), 2u);
  EXPECT_EQ(show::loadClocks()[1].label, "x");
  EXPECT_EQ(show::loadClocks()[0].type, "Event");
}

}  // namespace
}  // namespace brv::test
