// The frame clock in virtual time: periods and the clock adjustment, the
// timer schedule with its re-anchoring, and the clock input with its
// checks, its frames and the way back to the timer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "engine/frame/frame_timing.h"
#include "frame_fixture.h"

namespace brv {
namespace {

using test::addInput;
using test::processPending;

TEST(FrameTiming, PeriodsAndAdjustment) {
  struct Case {
    double fps;
    double adjustment;
    double period;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {25, 0, 40},
      {25, 3600, 39.96},  // a positive adjustment shortens the period
      {25, -3600, 40.04},
      {50, 0, 20},
      {0, 0, 1000},  // a rate below 1 counts as 1
      {0.5, 0, 1000},
      {-25, 0, 1000},
      {nan, 0, 1000},
      // No adjustment can stop the clock or make it spin.
      {25, 3600000, 20},
      {25, -1e12, 60},
      {25, nan, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.adjustment << " ms/h");
    EXPECT_NEAR(frame::adjustedPeriodMs(c.fps, c.adjustment), c.period, 1e-9);
  }
}

TEST(FrameTiming, NextDeadline) {
  // On time, and 120 ms late at 25 fps: the schedule holds.
  EXPECT_EQ(frame::nextDeadline(1000, 1000, 40), 1040);
  EXPECT_EQ(frame::nextDeadline(1000, 1120, 40), 1040);
  EXPECT_EQ(frame::nextDeadline(1000, 1200, 40), 1040);
  // More than four periods late: re-anchored to now.
  EXPECT_EQ(frame::nextDeadline(1000, 1300, 40), 1340);
  EXPECT_EQ(frame::timerDelay(-5), 0);
  EXPECT_EQ(frame::timerDelay(39.9), 39);
  EXPECT_EQ(frame::timerDelay(1e12), 60000);
  EXPECT_EQ(frame::timerDelay(std::numeric_limits<double>::quiet_NaN()), 0);
}

class FrameClock : public test::EngineFrameTest {
 protected:
  void SetUp() override {
    addInput("cam", "Camera", "Camera");
    addInput("copy", "Camera copy", "Camera").virtualOf = "cam";
    factory.live = {"cam"};
    start();
    engine->setFps(25);
    timer->starts.clear();
  }

  // Makes the source look as if frames arrived every `intervalMs` with the
  // given jitter, the last one just now.
  static void arrivals(Source& s, double intervalMs, double jitterMs) {
    s.arrivals = 10;
    s.meanIntervalMs = intervalMs;
    s.jitterMs = jitterMs;
    s.lastArrivalUs = Source::steadyMicros();
  }
  // Forces the next clock check to run.
  void check() {
    clock->advance(500);
    engine->frameLoop().checkClock(engine->now());
  }
};

TEST_F(FrameClock, TimerDeadlinesAndReanchoring) {
  tickAfter(0);  // the first frame
  tickAfter(40);
  tickAfter(40);
  EXPECT_EQ(timer->starts, (std::vector<int>{40, 40, 40}));

  // 120 ms late: the schedule holds and the next frames follow at once.
  timer->starts.clear();
  tickAfter(160);
  tickAfter(0);
  tickAfter(0);
  tickAfter(0);
  EXPECT_EQ(timer->starts, (std::vector<int>{0, 0, 0, 40}));

  // 300 ms late: the schedule restarts one period after this frame.
  timer->starts.clear();
  tickAfter(340);
  tickAfter(40);
  EXPECT_EQ(timer->starts, (std::vector<int>{40, 40}));

  // The compositor drew a frame by itself: the schedule restarts from now.
  timer->starts.clear();
  tickAfter(40);
  compositor->flywheelFrames.fetch_add(1);
  tickAfter(10);  // 30 ms early; the old schedule would wait 70 ms
  EXPECT_EQ(timer->starts, (std::vector<int>{40, 40}));
}

// A frame stands for its slot on the grid whether it runs a little late or,
// as the timer's whole milliseconds have it, a little early: a clip's
// picture is chosen at the slot, and pictures falling just after the slots
// are neither shown late nor passed over. Far from its slot, a frame stands
// for its own moment.
TEST_F(FrameClock, AFrameRunALittleEarlyOrLateStandsForItsSlot) {
  const test::FakeSource& cam = *fake("cam");
  tickAfter(0);
  tickAfter(39.4);  // 0.6 ms before its slot
  EXPECT_EQ(cam.lateUs, -600);
  tickAfter(41.6);  // 1 ms after it
  EXPECT_EQ(cam.lateUs, 1000);
  tickAfter(10);  // 29 ms before the next one
  EXPECT_EQ(cam.lateUs, 0);
}

TEST_F(FrameClock, ClockAdjustmentShortensThePeriod) {
  store().settings.performance.clockAdjustment = 36000;  // 10 ms per second
  tickAfter(0);
  for (int i = 0; i < 9; ++i) tickAfter(39.6);
  // 39.6 ms periods: every timer delay is 39, the whole milliseconds left.
  EXPECT_EQ(timer->starts, std::vector<int>(10, 39));
  // An hour per hour would leave no period at all; it is held at half.
  store().settings.performance.clockAdjustment = 3600 * 1000;
  tickAfter(39.6);
  EXPECT_EQ(timer->starts.back(), 20);
}

TEST_F(FrameClock, AFrameErrorIsLoggedAndTheClockGoesOn) {
  test::WarningCapture warnings;
  fake("cam")->throwOnUpdate = true;
  tickAfter(0);
  ASSERT_EQ(warnings.warnings().size(), 1);
  EXPECT_TRUE(warnings.warnings()[0].startsWith("frame error"));
  EXPECT_TRUE(warnings.warnings()[0].contains("decoder lost"));
  EXPECT_EQ(timer->starts, std::vector<int>{40});
}

TEST_F(FrameClock, ClockProblemTexts) {
  engine->frameLoop().setClockSource("cam");
  Source& cam = *engine->sources().source("cam");

  // A measured rate far from the production's.
  arrivals(cam, 20, 0);
  check();
  EXPECT_EQ(engine->frameLoop().clockProblem(), "input delivers 50.00 frames/s, production 25.00");
  EXPECT_FALSE(compositor->clocked());

  // The right rate, but irregular: 30 % of the period, 20 % once a problem
  // stands.
  arrivals(cam, 40, 13);
  check();
  EXPECT_EQ(engine->frameLoop().clockProblem(), "frames arrive irregularly (\u00b113 ms)");
  arrivals(cam, 40, 10);
  check();
  EXPECT_EQ(engine->frameLoop().clockProblem(), "frames arrive irregularly (\u00b110 ms)");
  arrivals(cam, 40, 7);
  check();
  EXPECT_EQ(engine->frameLoop().clockProblem(), "");
  EXPECT_TRUE(compositor->clocked());
  arrivals(cam, 40, 10);
  check();
  EXPECT_EQ(engine->frameLoop().clockProblem(), "");

  // No measured rate yet: the input's reported rate, which may be twice the
  // production's.
  cam.arrivals = 0;
  input("cam").fps = 30;
  check();
  EXPECT_EQ(engine->frameLoop().clockProblem(), "30.00 fps \u2260 25.00 fps");
  input("cam").fps = 50;
  check();
  EXPECT_EQ(engine->frameLoop().clockProblem(), "");
  EXPECT_FALSE(compositor->clocked());  // nothing measured: not clocked

  // Checks run at most every 500 ms.
  input("cam").fps = 30;
  clock->advance(499);
  engine->frameLoop().checkClock(engine->now());
  EXPECT_EQ(engine->frameLoop().clockProblem(), "");
}

TEST_F(FrameClock, ClockSourceFlagsAndTheWayBackToTheTimer) {
  engine->frameLoop().setClockSource("copy");  // a virtual input gives its origin
  EXPECT_EQ(engine->frameLoop().clockSource(), "cam");
  EXPECT_TRUE(engine->sources().source("cam")->clockSource);

  tickAfter(0);  // lastFrameTime = now
  timer->starts.clear();
  clock->advance(10);
  engine->frameLoop().setClockSource("");
  EXPECT_FALSE(engine->sources().source("cam")->clockSource);
  // The next timer frame is one period after the last frame.
  EXPECT_EQ(timer->starts, std::vector<int>{30});
  EXPECT_FALSE(engine->frameLoop().genlocked());
}

TEST_F(FrameClock, ClockFramesRunTheLoop) {
  compositor->running = false;  // every frame is drawn on the GUI thread
  Source& cam = *engine->sources().source("cam");
  arrivals(cam, 40, 0);
  engine->frameLoop().setClockSource("cam");
  ASSERT_EQ(engine->frameLoop().clockProblem(), "");
  const std::uint64_t frames = engine->frameLoop().frameCount();

  cam.feed->setLatest(nullptr);
  engine->frameLoop().setClockFramePending(true);
  engine->frameLoop().onClockFrame("cam");
  EXPECT_FALSE(engine->frameLoop().clockFramePending());
  EXPECT_EQ(engine->frameLoop().frameCount(), frames + 1);
  EXPECT_EQ(timer->stops, 1);
  EXPECT_EQ(timer->starts.back(), 60);  // the timer takes over after 1.5 periods

  // The same frame again: nothing.
  engine->frameLoop().onClockFrame("cam");
  EXPECT_EQ(engine->frameLoop().frameCount(), frames + 1);

  // Without a render thread, skipped arrivals run a second frame.
  cam.feed->setLatest(nullptr);
  cam.feed->setLatest(nullptr);
  cam.feed->setLatest(nullptr);
  engine->frameLoop().onClockFrame("cam");
  EXPECT_EQ(engine->frameLoop().frameCount(), frames + 3);

  // Another input's frames do not count.
  engine->frameLoop().onClockFrame("copy");
  EXPECT_EQ(engine->frameLoop().frameCount(), frames + 3);

  // Outside clocked mode the last clock frame tells whether the clock input
  // still leads.
  compositor->setClocked(false);
  clock->advance(79);
  EXPECT_TRUE(engine->frameLoop().genlocked());
  clock->advance(1);
  EXPECT_FALSE(engine->frameLoop().genlocked());
}

TEST_F(FrameClock, WithARenderThreadOnlyClockedModeTakesClockFrames) {
  ASSERT_TRUE(compositor->running);
  Source& cam = *engine->sources().source("cam");
  engine->frameLoop().setClockSource("cam");  // nothing measured: not clocked
  const std::uint64_t frames = engine->frameLoop().frameCount();
  cam.feed->setLatest(nullptr);
  engine->frameLoop().onClockFrame("cam");
  EXPECT_EQ(engine->frameLoop().frameCount(), frames);

  arrivals(cam, 40, 0);
  check();
  ASSERT_TRUE(compositor->clocked());
  engine->frameLoop().onClockFrame("cam");
  EXPECT_EQ(engine->frameLoop().frameCount(), frames + 1);
  // In clocked mode the compositor's own clock decides.
  compositor->sinceKickMs = 10;
  EXPECT_TRUE(engine->frameLoop().genlocked());
  compositor->sinceKickMs = 90;
  EXPECT_FALSE(engine->frameLoop().genlocked());
}

TEST_F(FrameClock, FramesOfTheClockInputArriveFromItsThread) {
  Source& cam = *engine->sources().source("cam");
  arrivals(cam, 40, 0);
  engine->frameLoop().setClockSource("cam");
  const std::uint64_t frames = engine->frameLoop().frameCount();
  // Three frames published at once: the compositor is kicked for each, one
  // frame call waits in the queue.
  std::thread([&] {
    for (int i = 0; i < 3; ++i) cam.publish(nullptr);
  }).join();
  EXPECT_EQ(compositor->kicks, 3);
  EXPECT_TRUE(engine->frameLoop().clockFramePending());
  EXPECT_EQ(engine->frameLoop().frameCount(), frames);
  processPending();
  EXPECT_FALSE(engine->frameLoop().clockFramePending());
  EXPECT_GE(engine->frameLoop().frameCount(), frames + 1);
}

TEST_F(FrameClock, AClockFrameQueuedBeforeShutdownRunsNoFrame) {
  Source& cam = *engine->sources().source("cam");
  arrivals(cam, 40, 0);
  engine->frameLoop().setClockSource("cam");
  // The clock input's last frame is announced just before the engine stops.
  std::thread([&] { cam.publish(nullptr); }).join();
  ASSERT_TRUE(engine->frameLoop().clockFramePending());
  engine->shutdown();
  const std::uint64_t frames = engine->frameLoop().frameCount();
  timer->starts.clear();
  processPending();
  EXPECT_EQ(engine->frameLoop().frameCount(), frames);
  EXPECT_TRUE(timer->starts.empty());
  EXPECT_FALSE(timer->active);
}

TEST_F(FrameClock, AutomaticClockInput) {
  production().active = "cam";
  input("cam").fps = 25;
  tickAfter(0);
  EXPECT_EQ(engine->frameLoop().clockSource(), "");  // the setting is off

  store().settings.performance.lowLatencyCapture = true;
  tickAfter(40);
  EXPECT_EQ(engine->frameLoop().clockSource(), "cam");
  EXPECT_EQ(engine->frameLoop().autoClockSource(), "cam");

  // A rate that fits neither once nor twice the production's.
  input("cam").fps = 30;
  tickAfter(40);
  EXPECT_EQ(engine->frameLoop().clockSource(), "");
  input("cam").fps = 50.5;
  tickAfter(40);
  EXPECT_EQ(engine->frameLoop().clockSource(), "cam");

  // Switching the setting off clears the choice.
  store().settings.performance.lowLatencyCapture = false;
  tickAfter(40);
  EXPECT_EQ(engine->frameLoop().clockSource(), "");

  // A clock input set by another feature stays.
  store().settings.performance.lowLatencyCapture = true;
  engine->frameLoop().setClockSource("copy");
  production().active.reset();
  tickAfter(40);
  EXPECT_EQ(engine->frameLoop().clockSource(), "cam");
  EXPECT_EQ(engine->frameLoop().autoClockSource(), "");
}

}  // namespace
}  // namespace brv
