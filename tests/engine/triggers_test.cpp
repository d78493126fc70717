// Input triggers and the per-frame input checks: the call a trigger builds,
// the order and filtering of a pass, the end of media, the bound on chains,
// and the crossings of playback times, countdowns and levels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <any>
#include <cmath>
#include <thread>

#include "app/call_turns.h"
#include "app/prepared_calls.h"
#include "app/remote_import.h"
#include "engine/playback/input_checks.h"
#include "engine/playback/triggers.h"
#include "frame_fixture.h"
#include "test_support.h"

namespace brv {
namespace {

using test::addInput;

// Sets only the event, function and value. The tests here rely on the remaining fields' defaults,
// which leave a trigger enabled and without a delay, so a plain one runs while fire is still on
// the stack.
InputTrigger trigger(const std::string& event, const std::string& fn, const std::string& value = {}) {
  InputTrigger t;
  t.trigger = event;
  t.function = fn;
  t.value = value;
  return t;
}

// Records calls instead of running them: the hook added in the constructor claims every function
// whose name starts with "Rec", so a test gives its triggers such names, fires them and compares
// the list. Both lists grow by one entry per call, so index i in one belongs to index i in the
// other.
class TriggerTest : public test::EngineFrameTest {
 protected:
  TriggerTest() {
    // Functions nothing runs are recorded here as "name:value".
    engine->functions().addCallHook([this](const std::string& name, const FunctionCall& call) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // Returning false leaves other functions, such as the Cut of the chain test, to the engine.
      if (name.rfind("Rec", 0) != 0) return false;
      // The colon is written even when the value is empty, which is why a call of RecEnd without a
      // value appears as "RecEnd:".
      calls.push_back(name + ":" + call.value());
      origins.push_back(std::string(engine->functions().origin().name()));
      // Empties the trigger list of the input the call names while a pass over that list is still
      // going on, so a test can prove that the pass does not depend on the live list.
      if (name == "RecDrop") store().updateInput(call.input(), [](InputState& in) { in.triggers.clear(); }, true);
      return true;
    });
  }
  Triggers& triggers() { return engine->triggers(); }
  InputChecks& checks() { return engine->inputChecks(); }
  std::vector<std::string> calls;
  std::vector<std::string> origins;  // the origin each recorded call ran with
};

TEST(TriggerCall, BuildsTheParametersFromTheTrigger) {
  struct Case {
    InputTrigger t;
    FunctionCall expected;
  };
  // Starts from the same plain trigger each time, so a case shows only the field that makes it
  // differ.
  auto with = [](std::function<void(InputTrigger&)> edit) {
    InputTrigger t = trigger("OnCompletion", "Fn");
    edit(t);
    return t;
  };
  auto call = [](std::map<std::string, std::string> params) {
    FunctionCall c("Fn");
    for (auto& [k, v] : params) c.set(k, v);
    return c;
  };
  // "Self" becomes the key of the trigger's own input, and so does an unset input, but only in
  // that exact case: "self" is passed on as written. A mix counts from 1 in the trigger and from 0
  // in the call, so 2 gives "1" and 1 gives no parameter. Durations lose their fraction, 500.9
  // giving "500", and a duration of 0 is left out.
  const Case cases[] = {
      {with([](InputTrigger&) {}), call({{"Input", "own"}})},
      {with([](InputTrigger& t) { t.input = "Self"; }), call({{"Input", "own"}})},
      {with([](InputTrigger& t) { t.input = "3"; }), call({{"Input", "3"}})},
      {with([](InputTrigger& t) { t.input = "self"; }), call({{"Input", "self"}})},
      {with([](InputTrigger& t) { t.mix = 2; }), call({{"Input", "own"}, {"Mix", "1"}})},
      {with([](InputTrigger& t) { t.mix = 1; }), call({{"Input", "own"}})},
      {with([](InputTrigger& t) { t.duration = 500.9; }), call({{"Input", "own"}, {"Duration", "500"}})},
      {with([](InputTrigger& t) { t.duration = 0; }), call({{"Input", "own"}})},
      {with([](InputTrigger& t) { t.value = "x y"; }), call({{"Input", "own"}, {"Value", "x y"}})},
  };
  for (const Case& c : cases) EXPECT_EQ(Triggers::callOf("own", c.t), c.expected);
}

// A trigger that a remote caller's call sets off takes that caller's turn
// when its call is heavy, readied off the GUI thread first; the operator's
// runs at once as before.
TEST_F(TriggerTest, ATriggerARemoteCallerSetsOffTakesItsTurnReadiedFirst) {
  markHeavyCall("HeavyTrig");
  const std::thread::id gui = std::this_thread::get_id();
  // The reading step notes which thread ran it: the result ends in " read" off the GUI thread and
  // in " read here" on it. The expected "x read" therefore proves where the work was done.
  setCallPreparer("HeavyTrig", [gui](const FunctionCall& call, CallOrigin) {
    return std::make_shared<PreparedCall>("HeavyTrig", call.value(), [gui, call] {
      return std::any(call.value() + (std::this_thread::get_id() != gui ? " read" : " read here"));
    });
  });
  std::vector<std::string> ran;
  const FunctionEngine::HookId hook =
      engine->functions().addCallHook([&](const std::string& name, const FunctionCall& call) {
        if (name != "HeavyTrig") return false;
        // The readied result is looked up by function name and value. Null means nothing was
        // prepared for this call, which is recorded as "unread".
        const std::shared_ptr<PreparedCall> readied = takePreparedCall("HeavyTrig", call.value());
        ran.push_back(readied ? std::any_cast<std::string>(readied->take())
                              : call.value() + " unread");
        return true;
      });
  // The hook holds references to locals of this test and the preparer is registered outside the
  // fixture, so both must go even when an ASSERT leaves the test early.
  const auto cleanUp = qScopeGuard([&] {
    engine->functions().removeCallHook(hook);
    removeCallPreparer("HeavyTrig");
  });
  InputState& a = addInput("a", "A", "Video");
  a.triggers = {trigger("OnTransitionIn", "HeavyTrig", "x")};
  // Another caller holds the turn before the trigger fires, so the call of "controller A" has
  // something to wait for.
  std::shared_ptr<CallTurn> other = CallTurns::get().wait("controller B", nullptr, 1000);
  ASSERT_TRUE(other);
  {
    // Only the firing happens inside this scope. The call runs after it has ended, so the caller
    // has to be noted when the trigger fires, not when its call runs.
    const TurnsOf callers("controller A");
    triggers().fire("a", "OnTransitionIn");
  }
  // Gives a call that wrongly ignored the turn the chance to run, so that the empty list below
  // means something.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran.empty()) << "it waits while another caller's heavy call holds the turn";
  other.reset();
  EXPECT_TRUE(test::waitFor([&] { return !ran.empty(); }));
  EXPECT_EQ(ran, std::vector<std::string>{"x read"});

  ran.clear();
  // The turn is taken again, yet the operator's trigger neither waits for it nor gets prepared:
  // its call has run by the time fire returns, with no events processed in between.
  other = CallTurns::get().wait("controller B", nullptr, 1000);
  triggers().fire("a", "OnTransitionIn");
  EXPECT_EQ(ran, std::vector<std::string>{"x unread"});
}

// The event name is compared with its case, so "oncompletion" does not match, and disabled
// triggers and those of other events are skipped.
TEST_F(TriggerTest, PassRunsMatchingEnabledTriggersInOrder) {
  InputState& a = addInput("a", "A", "Video");
  InputTrigger off = trigger("OnCompletion", "RecOff", "2");
  off.enabled = false;
  a.triggers = {trigger("OnCompletion", "RecFirst", "1"), off, trigger("OnTransitionIn", "RecOther"),
                trigger("oncompletion", "RecCase"), trigger("OnCompletion", "RecDrop", "3"),
                trigger("OnCompletion", "RecLast", "4")};
  start();
  triggers().fire("a", "OnCompletion");
  // The dropping trigger empties the input's list; the pass goes on.
  EXPECT_EQ(calls, (std::vector<std::string>{"RecFirst:1", "RecDrop:3", "RecLast:4"}));
  EXPECT_TRUE(input("a").triggers.empty());
  calls.clear();
  // An unknown input key is accepted and runs nothing.
  triggers().fire("nobody", "OnCompletion");
  EXPECT_TRUE(calls.empty());
}

TEST_F(TriggerTest, FilterSelectsByValue) {
  addInput("a", "A", "Video").triggers = {trigger("OnPlaybackTime", "RecA", "5"),
                                          trigger("OnPlaybackTime", "RecB", "7"),
                                          trigger("OnPlaybackTime", "RecC", "5")};
  start();
  // The filter gets each trigger's value as text and decides whether it runs. Here "7" is turned
  // down and the two with "5" keep their list order.
  triggers().fire("a", "OnPlaybackTime", [](const std::string& v) { return v == "5"; });
  EXPECT_EQ(calls, (std::vector<std::string>{"RecA:5", "RecC:5"}));
}

TEST_F(TriggerTest, CompletedMarksANonLoopingInputAndFiresForBoth) {
  addInput("once", "Once", "Video").triggers = {trigger("OnCompletion", "RecEnd", "once")};
  input("once").state = "Running";
  addInput("loop", "Loop", "Video").triggers = {trigger("OnCompletion", "RecEnd", "loop")};
  input("loop").state = "Running";
  input("loop").loop = true;
  start();
  // Adding and editing the inputs may have marked the production as changed. Clearing the mark
  // here lets the last check show that completing an input leaves it clear.
  production().unsaved = false;
  triggers().completed("once");
  triggers().completed("loop");
  EXPECT_EQ(input("once").state, "Completed");
  EXPECT_EQ(input("loop").state, "Running");
  EXPECT_EQ(calls, (std::vector<std::string>{"RecEnd:once", "RecEnd:loop"}));
  EXPECT_FALSE(production().unsaved);
}

TEST_F(TriggerTest, TheSourcesEndOfMediaReachesCompleted) {
  addInput("a", "A", "Video").triggers = {trigger("OnCompletion", "RecEnd")};
  start();
  // Calls the callback the engine set on the fake source, so the whole way from source to trigger
  // is covered and not just completed().
  fake("a")->onCompleted();
  test::processPending();
  EXPECT_EQ(input("a").state, "Completed");
  EXPECT_EQ(calls, std::vector<std::string>{"RecEnd:"});
}

TEST_F(TriggerTest, DelayedCallsRunLaterAndTheRestAtOnce) {
  // The delayed trigger stands first in the list, so "RecNow" arriving before it shows that a
  // delay does not hold up the rest of the pass.
  InputTrigger later = trigger("OnCompletion", "RecLater");
  later.delay = 2000;
  addInput("a", "A", "Video").triggers = {later, trigger("OnCompletion", "RecNow")};
  start();
  QElapsedTimer timer;
  timer.start();
  triggers().fire("a", "OnCompletion");
  EXPECT_EQ(calls, std::vector<std::string>{"RecNow:"});
  while (calls.size() < 2 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(calls, (std::vector<std::string>{"RecNow:", "RecLater:"}));
  // The clock was started before the triggers fired, so it covers the whole delay. The bound
  // leaves 10 ms for a timer that goes off slightly early.
  EXPECT_GE(timer.elapsed(), 1990);
}

// A trigger a remote caller's production brought in runs as that caller's
// call, at once or after its delay, whoever sets it off; the operator's own
// trigger of the same input stays local.
TEST_F(TriggerTest, EachRunsAsItsAuthor) {
  InputTrigger later = trigger("OnCompletion", "RecLater");
  later.delay = 50;
  ProductionState opened;
  InputState brought;
  brought.triggers = {trigger("OnCompletion", "RecNow"), later};
  opened.inputs = {brought};
  // Marks the triggers inside the opened production as the HTTP caller's. The copies put on the
  // live input below carry that mark with them, while the one added afterwards has none.
  markRemoteProduction(opened, CallOrigin::Http);
  InputState& a = addInput("a", "A", "Video");
  a.triggers = opened.inputs[0].triggers;
  a.triggers.push_back(trigger("OnCompletion", "RecMine"));
  start();
  // Fired locally, outside any remote call, so an "http" origin can come only from the trigger
  // itself.
  triggers().fire("a", "OnCompletion");
  QElapsedTimer timer;
  timer.start();
  while (calls.size() < 3 && timer.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(calls, (std::vector<std::string>{"RecNow:", "RecMine:", "RecLater:"}));
  EXPECT_EQ(origins, (std::vector<std::string>{"http", "local", "http"}));
  // Saved with the trigger and read back; the operator's writes none.
  json saved;
  to_json(saved, input("a").triggers[0]);
  // value() falls back to an empty string when the key is absent, so a missing origin fails the
  // comparison instead of throwing.
  EXPECT_EQ(saved.value("origin", ""), "http");
  InputTrigger back;
  from_json(saved, back);
  EXPECT_EQ(back, input("a").triggers[0]);
  // The same json object is used again, so the next check would also fail if writing a trigger
  // left the previous one's origin in place.
  to_json(saved, input("a").triggers[2]);
  EXPECT_FALSE(saved.contains("origin"));
}

TEST_F(TriggerTest, ChainsOfImmediateCallsStopAtTheirDepthWithOneWarning) {
  // Each input cuts to the next when it comes in.
  const int n = 12;
  for (int i = 1; i <= n; ++i) {
    InputTrigger t = trigger("OnTransitionIn", "Cut");
    // Links the inputs into a ring: input 1 cuts to 2, and input 12 to 12 % 12 + 1 = 1. The chain
    // has no end of its own, so only the depth limit stops it.
    t.input = std::to_string(i % n + 1);
    addInput("k" + std::to_string(i), "In" + std::to_string(i), "Video").triggers = {t};
  }
  start();
  test::WarningCapture warnings;
  EXPECT_EQ(engine->functions().execute(makeCall("Cut", "1")), "");
  // A switch runs its triggers before it completes, so the outermost cut
  // completes last and input 1 is on the program; inputs 1 to 8 ran their
  // triggers, input 9's was refused.
  EXPECT_EQ(production().active, std::optional<std::string>("k1"));
  int chainWarnings = 0;
  for (const QString& w : warnings.warnings())
    if (w.contains("trigger chain")) {
      ++chainWarnings;
      EXPECT_TRUE(w.contains("OnTransitionIn") && w.contains("k9")) << w.toStdString();
    }
  // The calls are nested, so a refusal reported again at each level on the way out would be
  // counted several times here.
  EXPECT_EQ(chainWarnings, 1);
}

TEST_F(TriggerTest, PlaybackTimesFireOnceAndAgainAfterRestart) {
  InputState& clip = addInput("c", "C", "Video");
  clip.triggers = {trigger("OnPlaybackTime", "RecTime", "5"), trigger("OnPlaybackRemaining", "RecLeft", "2"),
                   trigger("OnPlaybackTime", "RecEarly", "1")};
  clip.duration = 10000;
  clip.state = "Running";
  start();
  // Sets position and state by hand and runs one check, so the crossings depend on the sequence of
  // positions and not on real time.
  auto at = [&](double ms, const char* state = "Running") {
    input("c").position = ms;
    input("c").state = state;
    checks().checkPlayback(input("c"));
  };
  // First sight at 1.5 s: the 1 s time already passed fires at once.
  at(1500);
  EXPECT_EQ(calls, std::vector<std::string>{"RecEarly:1"});
  // Trigger values are seconds and positions milliseconds: 4999 is just short of 5 s, and 5000
  // exactly counts as reached.
  at(4999);
  at(5000);
  EXPECT_EQ(calls.back(), "RecTime:5");
  // Of 10000 ms, 2010 are left here, still more than the 2 s of the trigger. At 8000 exactly 2000
  // are left and it fires.
  at(7990);
  EXPECT_EQ(calls.size(), 2u);
  at(8000);
  EXPECT_EQ(calls.back(), "RecLeft:2");
  // Pausing and playing on fires nothing again.
  at(8100, "Paused");
  at(8200);
  EXPECT_EQ(calls.size(), 3u);
  // A restart arms the times again, which pausing does not. At 5200 the 5 s and 1 s times are both
  // passed, but 4800 ms remain, so "RecLeft" stays quiet.
  engine->playback().restart("c");
  at(5200);
  // Both times lie behind the new position: they fire in list order.
  EXPECT_EQ(calls, (std::vector<std::string>{"RecEarly:1", "RecTime:5", "RecLeft:2", "RecTime:5", "RecEarly:1"}));
}

TEST_F(TriggerTest, CountdownsFireTheirTimesOnceAndCompletionPerRun) {
  InputState& title = addInput("t", "T", "Title");
  title.gt = TitleState();
  title.gt->countdown.duration = 60000;
  title.triggers = {trigger("OnCountdownRemaining", "RecLeft", "10"), trigger("OnCountdownCompleted", "RecDone")};
  InputState& up = addInput("u", "U", "Title");
  up.gt = TitleState();
  up.gt->countdown.duration = 1000;
  up.gt->countdown.reverse = true;
  up.triggers = {trigger("OnCountdownCompleted", "RecUp")};
  start();
  // Changes the countdown's fields directly. The time passed is then the clock value given to
  // checkCountdown less startedAt, so no real waiting is needed.
  auto run = [&](const std::string& key, bool running, double startedAt) {
    input(key).gt->countdown.running = running;
    input(key).gt->countdown.startedAt = startedAt;
  };
  run("t", true, 0);
  // 60000 - 49999 leaves 10001 ms, one too many for the 10 s trigger. At 50000 exactly 10 s are
  // left, and the later check at 55000 does not fire it again.
  checks().checkCountdown(input("t"), 49999);
  EXPECT_TRUE(calls.empty());
  checks().checkCountdown(input("t"), 50000);
  checks().checkCountdown(input("t"), 55000);
  EXPECT_EQ(calls, std::vector<std::string>{"RecLeft:10"});
  checks().checkCountdown(input("t"), 60000);
  checks().checkCountdown(input("t"), 61000);
  EXPECT_EQ(calls.back(), "RecDone:");
  EXPECT_EQ(calls.size(), 2u);
  // Stopped and started again: the end fires again, the time does not.
  run("t", false, 0);
  checks().checkCountdown(input("t"), 62000);
  run("t", true, 62000);
  // The second run began at 62000, so its 60000 ms are over at 122000. This single check also
  // jumps past the 10 s mark, which stays quiet because it has already fired.
  checks().checkCountdown(input("t"), 122000);
  EXPECT_EQ(calls, (std::vector<std::string>{"RecLeft:10", "RecDone:", "RecDone:"}));
  // Counting up never completes.
  run("u", true, 0);
  // 10000 seconds into a countdown of one second, and still nothing fires.
  checks().checkCountdown(input("u"), 1e7);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(TriggerTest, LevelsFireOnRisingThroughEachThreshold) {
  addInput("m", "M", "AudioFile").triggers = {trigger("OnAudioMeterDB18", "Rec18"), trigger("OnAudioMeterDB6", "Rec6"),
                                              trigger("OnAudioMeterDB12", "Rec12")};
  addInput("x", "X", "AudioFile").triggers = {trigger("OnAudioMeterDB6", "RecX")};
  start();
  // Turns decibels into the linear level checkMeter takes: -20 dB is 0.1, and -6 dB about 0.501.
  auto level = [](double db) { return std::pow(10.0, db / 20.0); };
  checks().checkMeter(input("m"), 0);
  EXPECT_TRUE(calls.empty());
  // One jump from silence passes all three thresholds. The calls come from the highest threshold
  // to the lowest, not in the list order of 18, 6, 12.
  checks().checkMeter(input("m"), level(-3));
  EXPECT_EQ(calls, (std::vector<std::string>{"Rec6:", "Rec12:", "Rec18:"}));
  checks().checkMeter(input("m"), level(-3));
  EXPECT_EQ(calls.size(), 3u);
  // Falling below a threshold arms it again. From -20 to -15 dB only -18 is crossed, making four
  // calls; from -15 to -3 dB the rise passes -12 and -6, making six.
  checks().checkMeter(input("m"), level(-20));
  checks().checkMeter(input("m"), level(-15));
  EXPECT_EQ(calls.back(), "Rec18:");
  checks().checkMeter(input("m"), level(-3));
  EXPECT_EQ(calls.size(), 6u);
  // A first sighting above a threshold fires at once; exactly -6 dB counts.
  calls.clear();
  checks().checkMeter(input("x"), level(-6));
  EXPECT_EQ(calls, std::vector<std::string>{"RecX:"});
}

TEST_F(TriggerTest, TheFrameLoopRunsTheChecks) {
  InputState& clip = addInput("c", "C", "Video");
  clip.triggers = {trigger("OnPlaybackTime", "RecTime", "1")};
  start();
  // The test sets only what the fake source reports and never calls the checks itself, so the
  // trigger can fire only if a frame tick passes the source's position on to them.
  fake("c")->isPlaying = true;
  fake("c")->durationMs = 10000;
  fake("c")->positionMs = 500;
  tickAfter(40);
  EXPECT_TRUE(calls.empty());
  fake("c")->positionMs = 1000;
  tickAfter(40);
  EXPECT_EQ(calls, std::vector<std::string>{"RecTime:1"});
}

}  // namespace
}  // namespace brv
