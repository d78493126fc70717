// The title and countdown functions: field addressing by name, key or
// index, colours, visibility and images, presets, the two-step animation
// restart, render pause, ticker speed and the countdown's states.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include "function_fixture.h"

namespace brv {
namespace {

using test::FunctionTest;

// Shorthands for the title on input "t". Its four fields are Headline, Logo, Back and Sub, in that
// order, and the tests check them by these positions.
class TitleFunctions : public FunctionTest {
 protected:
  // Hides FunctionTest::field, which builds a TitleField, so that one has to be called with its
  // class name.
  TitleField& field(size_t i) { return title().fields[i]; }
  Countdown& countdown() { return title().countdown; }
};

TEST_F(TitleFunctions, FieldAddressing) {
  struct Case {
    std::map<std::string, std::string> address;
    int field;  // -1: none
  };
  // With no address the first Text field is taken. A name ignores letter case and an ending such
  // as .TEXT, wins over an index, and does not fall back to the index when no field bears it. An
  // index is cut to a whole number, 3.9 to 3; with four fields, 4 is out of range, and 1abc and
  // 0x1 select nothing.
  const std::vector<Case> cases = {
      {{}, 0},
      {{{"SelectedName", "headline.TEXT"}}, 0},
      {{{"SelectedName", "HEADLINE"}}, 0},
      {{{"SelectedName", "sub.text"}, {"SelectedIndex", "0"}}, 3},
      {{{"SelectedName", "missing"}, {"SelectedIndex", "0"}}, -1},
      {{{"SelectedIndex", "0"}}, 0},
      {{{"SelectedIndex", "3.9"}}, 3},
      {{{"SelectedIndex", "4"}}, -1},
      {{{"SelectedIndex", "-1"}}, -1},
      {{{"SelectedIndex", "1abc"}}, -1},
      {{{"SelectedIndex", "0x1"}}, -1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto before = title().fields;
    run("SetText", "t", "Hi", cases[i].address);
    for (size_t f = 0; f < before.size(); ++f)
      EXPECT_EQ(field(f).value, static_cast<int>(f) == cases[i].field ? "Hi" : before[f].value) << f;
    title().fields = before;
  }
  // Without a Text field nothing changes.
  for (auto& f : title().fields) f.type = "Image";
  const auto before = title().fields;
  run("SetText", "t", "Hi");
  EXPECT_EQ(title().fields, before);
  // An input without a title is no failure.
  EXPECT_EQ(failure("SetText", "a", "x"), "");
  EXPECT_EQ(failure("SetText", "nothing", "x"), "Input not found");
}

// A field function that found no field it addresses changes nothing and
// fails nothing, but tells its caller so instead of answering as if it ran.
TEST_F(TitleFunctions, AFieldFunctionThatMatchesNothingSaysSo) {
  struct Case {
    const char* function;
    const char* input;
    std::map<std::string, std::string> address;
    const char* reply;
  };
  // A reply names the input by number and title and repeats the address as it was sent, x.text
  // with its ending. The last two rows find a field and answer with an empty string.
  const Case cases[] = {
      {"SetText", "a", {}, "Nothing changed: Input 1 (Red) has no title fields"},
      {"SetText",
       "t",
       {{"SelectedName", "Missing"}},
       "Nothing changed: Input 3 (Title) has no field named Missing"},
      {"SetText",
       "t",
       {{"SelectedIndex", "9"}},
       "Nothing changed: Input 3 (Title) has no field at index 9"},
      {"SetTextColour",
       "t",
       {{"SelectedName", "x.text"}},
       "Nothing changed: Input 3 (Title) has no field named x.text"},
      {"SetTextVisibleOff", "b", {}, "Nothing changed: Input 2 (Blue) has no title fields"},
      {"SetImage",
       "t",
       {{"SelectedName", "Poster"}},
       "Nothing changed: Input 3 (Title) has no image field named Poster"},
      {"SetText", "t", {{"SelectedName", "headline"}}, ""},
      {"SetImage", "t", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.input);
    // Copied for each row, since rows that find a field change the title and nothing puts it back.
    const auto before = title().fields;
    EXPECT_EQ(run(c.function, c.input, "v", c.address), c.reply);
    EXPECT_EQ(engine.functions().nothingMatched(), *c.reply != 0);
    if (*c.reply) {
      EXPECT_EQ(title().fields, before);
    }
  }
  // Without a text field, SetText says which kind it looked for.
  for (auto& f : title().fields) f.type = "Image";
  EXPECT_EQ(run("SetText", "t", "v"), "Nothing changed: Input 3 (Title) has no text field");
}

TEST_F(TitleFunctions, ColoursVisibilityAndImages) {
  run("SetColor", "t", "#FF0000", {{"SelectedName", "Back"}});
  EXPECT_EQ(field(2).value, "#FF0000");
  run("SetTextColour", "t", "#00FF00");
  EXPECT_EQ(field(0).colour, "#00FF00");
  EXPECT_EQ(field(0).value, "one");

  run("SetTextVisibleOff", "t", "", {{"SelectedIndex", "3"}});
  EXPECT_FALSE(field(3).visible);
  // Without an address this acts on field 0, a text field: the visibility functions do not look
  // for the first image, as SetImage does.
  run("SetImageVisible", "t");
  EXPECT_FALSE(field(0).visible);
  run("SetImageVisibleOn", "t");
  EXPECT_TRUE(field(0).visible);

  // A second image whose name begins like the first. The address logo fits both and goes to the
  // earlier one, while logob, only the beginning of LogoBig, is enough to reach it.
  title().fields.push_back(FunctionTest::field("LogoBig", "Image", "big.png"));
  run("SetImage", "t", "new.png", {{"SelectedName", "logo.SOURCE"}});
  EXPECT_EQ(field(1).value, "new.png");
  EXPECT_EQ(title().fields[4].value, "big.png");
  run("SetImage", "t", "b2.png", {{"SelectedName", "logob"}});
  EXPECT_EQ(title().fields[4].value, "b2.png");
  // SetImage does not go by the index: 4 would be LogoBig, yet the first image field gets the
  // value.
  run("SetImage", "t", "first.png", {{"SelectedIndex", "4"}});
  EXPECT_EQ(field(1).value, "first.png");
}

TEST_F(TitleFunctions, PresetsRenderAndTicker) {
  // Each preset is a JSON object of field names and texts, applied in the order written. In the
  // third, Sub is set, the number for Headline ends the work, and Back is not reached.
  title().presets = {R"({"Headline":"p0"})", R"({"Headline":"p1","Sub":"s1"})",
                     R"({"Sub":"s2","Headline":5,"Back":"x"})"};
  // selectedPreset counts from 0. From 2, the last of three, Next wraps to 0, and Previous from 0
  // wraps back to 2.
  title().selectedPreset = 2;
  run("NextTitlePreset", "t");
  EXPECT_EQ(title().selectedPreset, 0);
  EXPECT_EQ(field(0).value, "p0");
  run("PreviousTitlePreset", "t");
  EXPECT_EQ(title().selectedPreset, 2);
  EXPECT_EQ(field(3).value, "s2");  // set before the value that is no text
  EXPECT_EQ(field(2).value, "#000000");
  // The Value counts from 1: 2 picks the preset at index 1, and 0 picks none, giving -1 and
  // leaving the fields as they are.
  run("SelectTitlePreset", "t", "2");
  EXPECT_EQ(field(3).value, "s1");
  const auto fields = title().fields;
  run("SelectTitlePreset", "t", "0");
  EXPECT_EQ(title().selectedPreset, -1);
  EXPECT_EQ(title().fields, fields);
  title().presets.clear();
  run("NextTitlePreset", "t");
  EXPECT_EQ(title().selectedPreset, -1);

  run("PauseRender", "t");
  EXPECT_TRUE(title().renderPaused);
  run("ResumeRender", "t");
  EXPECT_FALSE(title().renderPaused);
  run("SetTickerSpeed", "t", "");
  EXPECT_EQ(title().tickerSpeed, 5);
  run("SetTickerSpeed", "t", "12");
  EXPECT_EQ(title().tickerSpeed, 12);
}

TEST_F(TitleFunctions, BeginAnimationStopsThenStartsOnTheNextTurn) {
  // Starts out animating, so the restart has to go through false first; the function returns with
  // the stop done and the start still queued.
  title().animating = true;
  std::vector<bool> seen;
  QObject listening;  // the connection ends with the test
  QObject::connect(&Store::get(), &Store::changed, &listening, [&](const StoreChange&) {
    seen.push_back(Store::get().input("t")->gt->animating);
  });
  const auto revision = Store::get().editRevision();
  run("TitleBeginAnimation", "t");
  EXPECT_FALSE(title().animating);
  // The start waits on the event loop, so it happens only when events are processed.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(title().animating);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_FALSE(seen[0]);
  EXPECT_TRUE(seen.back());
  EXPECT_EQ(Store::get().editRevision(), revision);
}

TEST_F(TitleFunctions, CountdownStates) {
  Countdown& c = countdown();
  c.duration = 60000;
  run("StartCountdown", "t");
  EXPECT_TRUE(c.running);
  EXPECT_EQ(c.startedAt, 10000);
  clock->advance(5000);
  run("StartCountdown", "t");  // running: unchanged
  EXPECT_EQ(c.startedAt, 10000);
  run("PauseCountdown", "t");
  EXPECT_TRUE(c.paused);
  EXPECT_EQ(c.elapsed, 5000);
  clock->advance(1000);
  run("SuspendCountdown", "t");  // held: unchanged
  EXPECT_EQ(c.elapsed, 5000);
  run("StartCountdown", "t");  // resumes
  EXPECT_FALSE(c.paused);
  EXPECT_EQ(c.elapsed, 5000);
  // Resuming keeps the 5000 ms counted so far and takes the current time, 16000, as the new start,
  // so the second spent on hold is not counted.
  EXPECT_EQ(c.startedAt, 16000);
  clock->advance(5000);
  // The Value is the time that shall remain: 5000 ms from before the hold and 5000 since make
  // 10000 counted, plus 30000 gives a duration of 40000.
  run("ChangeCountdown", "t", "0:30");  // counted 10 s
  EXPECT_EQ(c.duration, 40000);
  run("SuspendCountdown", "t");
  run("SuspendCountdown", "t");
  EXPECT_EQ(c.elapsed, 10000);
  run("PauseCountdown", "t");
  run("PauseCountdown", "t");
  EXPECT_TRUE(c.paused);
  EXPECT_EQ(c.elapsed, 10000);

  // The Value is in seconds: 40000 + 1500 gives 41500. Taking off 90 s would give -48500, which is
  // held at 0.
  run("AdjustCountdown", "t", "1.5");
  EXPECT_EQ(c.duration, 41500);
  run("AdjustCountdown", "t", "-90");
  EXPECT_EQ(c.duration, 0);
  run("SetCountdown", "t", "1:30");
  EXPECT_EQ(c.duration, 90000);
  EXPECT_EQ(c.elapsed, 0);
  EXPECT_TRUE(c.running);

  run("StopCountdown", "t");
  EXPECT_FALSE(c.running);
  EXPECT_FALSE(c.paused);
  EXPECT_EQ(c.elapsed, 0);
  run("PauseCountdown", "t");  // stopped: unchanged
  EXPECT_FALSE(c.paused);

  // A record that is paused but not running only loses its pause.
  c.paused = true;
  run("StartCountdown", "t");
  EXPECT_FALSE(c.paused);
  EXPECT_FALSE(c.running);
}

// A countdown's time is read whole, as every function reads a time: what
// does not read is refused, quoted, and the countdown stays as it was.
TEST_F(TitleFunctions, CountdownTimesReadWholeOrAreRefused) {
  Countdown& c = countdown();
  // Start values other than zero, so that a refused call which had already cleared elapsed or
  // changed the duration would show.
  const auto reset = [&] {
    c = Countdown();
    c.duration = 120000;
    c.elapsed = 4000;
    c.startedAt = 5000;
  };
  const std::string forms = "(hh:mm:ss, mm:ss or seconds)";
  // The issue's values, and the number reader's refusals, for both time
  // functions; the seconds AdjustCountdown takes are a number.
  struct Case {
    const char* value;
    const char* timeRefusal;    // SetCountdown, ChangeCountdown; "" when read
    double setMs;               // SetCountdown's duration when read
    const char* numberRefusal;  // AdjustCountdown; "" when read
  };
  // The words not and empty pick the refusal text expected. 1,5 reads as 1.5 s; 25:00:00 goes past
  // a day and gives 90000000 ms; " 1:02:03.5 " loses its spaces and gives 3600 + 120 + 3.5 s. An
  // empty value and -5 are refused as times yet accepted by AdjustCountdown.
  const Case cases[] = {
      {"abc", "not", 0, "not"},       {"5abc", "not", 0, "not"},
      {"0x10", "not", 0, "not"},      {"=0.05", "not", 0, "not"},
      {"1e999", "not", 0, "not"},     {"1:xx", "not", 0, "not"},
      {"1,5", "", 1500, ""},          {"", "empty", 0, ""},
      {" ", "empty", 0, ""},          {"-5", "not", 0, ""},
      {"1:", "not", 0, "not"},        {"1:2:3:4", "not", 0, "not"},
      {"90s", "", 90000, "not"},      {"1:30", "", 90000, "not"},
      {"1h 30m", "", 5400000, "not"}, {"25:00:00", "", 90000000, "not"},
      {"90", "", 90000, ""},          {" 1:02:03.5 ", "", 3723500, "not"},
      {"0.25", "", 250, ""},          {"2:00", "", 120000, "not"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("\"") + k.value + "\"");
    for (const char* fn : {"SetCountdown", "ChangeCountdown"}) {
      reset();
      const Countdown before = c;
      const std::string why = failure(fn, "t", k.value);
      if (std::string(k.timeRefusal) == "not") {
        EXPECT_EQ(why, "Value is not a time " + forms + ": " + k.value) << fn;
      } else if (std::string(k.timeRefusal) == "empty") {
        EXPECT_EQ(why, "Value is empty: a time is needed " + forms) << fn;
      } else {
        EXPECT_EQ(why, "") << fn;
        if (std::string(fn) == "SetCountdown") {
          EXPECT_EQ(c.duration, k.setMs);
        }
        continue;
      }
      EXPECT_EQ(c, before) << fn;
    }
    reset();
    const Countdown before = c;
    const std::string why = failure("AdjustCountdown", "t", k.value);
    if (std::string(k.numberRefusal) == "not") {
      EXPECT_EQ(why, std::string("Value is not a number: ") + k.value);
      EXPECT_EQ(c, before);
    } else {
      EXPECT_EQ(why, "");
    }
  }
}

TEST_F(TitleFunctions, StartCountdownCountsToTheStopTime) {
  const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0, 0));
  clock->setWallMs(noon.toMSecsSinceEpoch());
  Countdown& c = countdown();
  struct Case {
    const char* stopTime;
    double expected;
  };
  // From noon, 12:30 is 1800000 ms away, 11:00 has passed and means tomorrow, 23 hours on, and
  // 12:00 itself means a whole day. With 00:00:00, 25:00:00 or an empty text there is no stop time
  // to count to, so the duration stays 777.
  const std::vector<Case> cases = {
      {"12:30:00", 1800000}, {"11:00:00", 86400000 - 3600000}, {"12:00:00", 86400000},
      {"00:00:00", 777},     {"25:00:00", 777},                 {"", 777},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stopTime);
    c = Countdown();
    c.duration = 777;
    c.stopTime = k.stopTime;
    run("StartCountdown", "t");
    EXPECT_EQ(c.duration, k.expected);
    EXPECT_TRUE(c.running);
  }
}

}  // namespace
}  // namespace brv
