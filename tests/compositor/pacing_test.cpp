// The render loop's pacing in virtual time on a recording Gpu: the test
// thread runs the loop's cycles; posts and clock frames are events that
// fire inside the loop's waits at their virtual times.
#include <gtest/gtest.h>

#include "compositor_fakes.h"
#include "engine/sources/frame_feed.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr double kFps = 25;  // a period of 40 ms
constexpr std::int64_t kPeriod = 40 * kMs;

struct Drawn {
  long long frame;
  std::int64_t time;  // when the hooks ran
};

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override {
    setGpu(&gpu_);
    auto c = std::make_unique<test::VirtualClock>();
    clock = c.get();
    comp = std::make_unique<render::Compositor>(std::move(c));
    ASSERT_TRUE(comp->init(nullptr));
    comp->addFrameHook([this](long long frame, double) { drawn.push_back({frame, clock->t}); });
    comp->startStepping();
    // One frame first, so that the loop paces at this test's frame rate.
    post("prime");
    EXPECT_TRUE(comp->step());
    drawn.clear();
    clock->advanceMs(40);
  }
  void TearDown() override {
    comp.reset();
    setGpu(nullptr);
  }

  FramePlan plan(const std::string& name, double transitionRate = 0) {
    FramePlan p;
    p.main.active = name;
    if (transitionRate > 0) {
      p.main.transition.emplace();
      p.main.transition->rate = transitionRate;
      p.main.transition->position = 0.5;
    }
    auto state = std::make_shared<FrameState>();
    state->fps = kFps;
    p.state = state;
    return p;
  }
  void post(const std::string& name) { comp->post(plan(name)); }
  void postAt(std::int64_t t, const std::string& name) {
    clock->at(t, [this, name] { post(name); });
  }
  // Runs cycles until the virtual time reaches `until` (or `maxSteps`).
  void runUntil(std::int64_t until, int maxSteps = 10000) {
    for (int i = 0; i < maxSteps && clock->t < until; ++i) ASSERT_TRUE(comp->step());
  }
  // The log entries of the frames drawn after the priming one.
  std::vector<render::FrameRecord> logged() const {
    auto all = comp->frameLog().snapshot(0);
    all.erase(all.begin());
    return all;
  }
  std::string lastDrawnPlan() const {
    return comp->lastPlan() ? comp->lastPlan()->main.active : "";
  }

  test::RecordingGpu gpu_;
  test::VirtualClock* clock = nullptr;
  std::unique_ptr<render::Compositor> comp;
  std::vector<Drawn> drawn;
};

TEST_F(Pacing, ThreePlansInOnePeriodDrawOnlyTheNewest) {
  post("A");
  ASSERT_TRUE(comp->step());
  const std::int64_t t0 = clock->t;
  ASSERT_EQ(comp->frameCounter.load(), 2);
  postAt(t0 + 5 * kMs, "B");
  postAt(t0 + 10 * kMs, "C");
  postAt(t0 + 15 * kMs, "D");
  // Each post wakes the loop, but no token is there before one period.
  while (comp->frameCounter.load() == 2 && clock->t < t0 + kPeriod * 3) ASSERT_TRUE(comp->step());
  EXPECT_EQ(comp->frameCounter.load(), 3);
  EXPECT_EQ(lastDrawnPlan(), "D");
  EXPECT_EQ(drawn.back().time, t0 + kPeriod);
  EXPECT_EQ(logged().back().flags, 0);
}

TEST_F(Pacing, PlansAtTwiceTheRateDrawOnePerPeriodEachTheNewest) {
  const std::int64_t t0 = clock->t;
  for (int i = 0; i < 50; ++i) postAt(t0 + i * 20 * kMs, std::to_string(i));
  runUntil(t0 + 1000 * kMs);
  // 25 periods in one second; every frame shows a plan posted at most one
  // half period before it.
  EXPECT_GE(drawn.size(), 24u);
  EXPECT_LE(drawn.size(), 26u);
  for (const auto& r : logged()) {
    EXPECT_LE(r.planAge, 20.0f);
    EXPECT_EQ(r.flags, 0);
  }
  for (std::size_t i = 2; i < drawn.size(); ++i)
    EXPECT_GE(drawn[i].time - drawn[i - 1].time, 20 * kMs) << i;
}

TEST_F(Pacing, AfterAStallAtMostThreeFramesComeWithoutWaiting) {
  const std::int64_t t0 = clock->t;
  // Plans every 5 ms: always one pending.
  for (int i = 0; i < 200; ++i) postAt(t0 + i * 5 * kMs, "p");
  runUntil(t0 + 200 * kMs);
  comp->stallMs = 200;
  const std::size_t before = drawn.size();
  runUntil(t0 + 300 * kMs);  // the stalled frame takes the virtual clock past it
  ASSERT_GT(drawn.size(), before);
  const std::int64_t stallEnd = drawn[before].time;  // its hooks ran after the stall
  runUntil(stallEnd + 3 * kPeriod);
  int burst = 0;
  for (std::size_t i = before + 1; i < drawn.size(); ++i)
    if (drawn[i].time >= stallEnd && drawn[i].time < stallEnd + kPeriod) ++burst;
  EXPECT_EQ(burst, 3);
  // Then one per period again.
  int after = 0;
  for (std::size_t i = before + 1; i < drawn.size(); ++i)
    if (drawn[i].time >= stallEnd + kPeriod && drawn[i].time < stallEnd + 2 * kPeriod) ++after;
  EXPECT_EQ(after, 1);
}

TEST_F(Pacing, SlowFramesInARowRestOnlyWhileTheGuiThreadPostsNothing) {
  const std::int64_t t0 = clock->t;
  for (int i = 0; i < 200; ++i) postAt(t0 + i * 5 * kMs, "p");  // posts for one second
  double drawMs = 30;  // more than half of the 40 ms period
  // Each frame runs a program of the device, which keeps it busy that long.
  gpu_.onSubmit = [&] {
    gpu_.draw(Prog::Copy, {}, nullptr, 0, nullptr, 0, false, nullptr);
    clock->advanceMs(drawMs);
  };
  // The GUI thread posts: it is getting its turns, so frames come one
  // period apart with no rest.
  runUntil(t0 + 1000 * kMs);
  ASSERT_GE(drawn.size(), 20u);
  for (std::size_t i = 2; i < drawn.size(); ++i)
    EXPECT_EQ(drawn[i].time - drawn[i - 1].time, kPeriod) << i;
  // Then it posts nothing (on a software renderer, waiting for its window
  // flush): each slow frame after the first is followed by a rest as long
  // as it took, instead of one period apart.
  std::size_t before = drawn.size();
  runUntil(t0 + 2000 * kMs);
  ASSERT_GE(drawn.size(), before + 10);
  for (std::size_t i = before + 3; i < drawn.size(); ++i)
    EXPECT_EQ(drawn[i].time - drawn[i - 1].time, 60 * kMs) << i;
  // Quick frames again: one per period, no rest.
  drawMs = 10;
  before = drawn.size();
  runUntil(t0 + 2800 * kMs);
  ASSERT_GE(drawn.size(), before + 10);
  for (std::size_t i = before + 2; i < drawn.size(); ++i)
    EXPECT_EQ(drawn[i].time - drawn[i - 1].time, kPeriod) << i;
}

// Slow frames that ran none of the device's programs (made on the CPU, as
// on a software renderer) leave the rasteriser to the interface: they come
// one period apart even while the GUI thread posts nothing.
TEST_F(Pacing, SlowFramesThatDrawNothingOnTheDeviceNeverRest) {
  const std::int64_t t0 = clock->t;
  post("p");
  gpu_.onSubmit = [&] { clock->advanceMs(30); };  // more than half of the period
  runUntil(t0 + 1000 * kMs);
  ASSERT_GE(drawn.size(), 20u);
  for (const auto& r : logged()) EXPECT_EQ(r.draws, 0u);
  for (std::size_t i = 2; i < drawn.size(); ++i)
    EXPECT_EQ(drawn[i].time - drawn[i - 1].time, kPeriod) << i;
}

// When a frame takes more than three quarters of its period, the next one
// keeps the multiview's last picture, flagged in the frame log, while the
// program is drawn; never two frames in a row, so the multiview runs at
// half its rate at worst, and at its whole rate again once frames are quick.
TEST_F(Pacing, SlowFramesHoldTheMultiviewEveryOtherFrameButNeverTheProgram) {
  comp->multiviewGivesWay = true;  // as the application's compositor
  const std::int64_t t0 = clock->t;
  for (int i = 0; i < 400; ++i)  // plans that differ, every 5 ms
    clock->at(t0 + i * 5 * kMs, [this, i] {
      FramePlan p = plan(std::to_string(i));
      p.multiview1 = MultiViewPlan{0, true, {MultiViewTile{"a", {}}}, {}, {}, {}};
      comp->post(std::move(p));
    });
  double drawMs = 0;
  gpu_.onSubmit = [&] { clock->advanceMs(drawMs); };
  for (const auto& [ms, slow] : {std::pair{35.0, true}, std::pair{10.0, false}}) {
    SCOPED_TRACE(std::to_string(ms) + " ms a frame");
    drawMs = ms;
    const std::size_t before = logged().size();
    runUntil(clock->t + 600 * kMs);
    const auto log = logged();
    ASSERT_GE(log.size(), before + 10);
    int held = 0;
    for (std::size_t i = before + 2; i < log.size(); ++i) {
      const bool holds = log[i].flags & render::kMultiviewHeld;
      const bool heldBefore = log[i - 1].flags & render::kMultiviewHeld;
      EXPECT_EQ(holds, slow && !heldBefore) << i;
      // The program's pass is there either way, the multiview's only when drawn.
      EXPECT_GE(log[i].passes, 1u) << i;
      if (holds) {
        EXPECT_LT(log[i].passes, log[i - 1].passes) << i;
      }
      held += holds;
    }
    EXPECT_EQ(held > 0, slow);
  }
}

TEST_F(Pacing, FlywheelRedrawsAfterOneAndAHalfPeriodsThenEveryPeriod) {
  comp->post(plan("A", 0.002));  // transition: +0.002 per ms from 0.5
  ASSERT_TRUE(comp->step());
  const std::int64_t t0 = clock->t;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(comp->step());
  ASSERT_EQ(drawn.size(), 7u);
  const auto log = logged();
  EXPECT_EQ(drawn[1].time, t0 + kPeriod * 3 / 2);
  for (std::size_t i = 2; i < drawn.size(); ++i)
    EXPECT_EQ(drawn[i].time - drawn[i - 1].time, kPeriod);
  for (std::size_t i = 1; i < log.size(); ++i) {
    EXPECT_EQ(log[i].flags, render::kFlywheel);
    EXPECT_EQ(log[i].n, log[0].n + static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(comp->flywheelFrames.load(), 6u);
  // 0.5 + 0.002 x 60 = 0.62 after the first redraw, then +0.08 per period,
  // held at 1.
  const auto& t = comp->lastPlan()->main.transition;
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ(t->position, 1.0);
}

TEST_F(Pacing, FlywheelAdvancesTransitionsByRateTimesElapsed) {
  comp->post(plan("A", 0.002));
  ASSERT_TRUE(comp->step());
  ASSERT_TRUE(comp->step());
  EXPECT_NEAR(comp->lastPlan()->main.transition->position, 0.62, 1e-9);
  ASSERT_TRUE(comp->step());
  EXPECT_NEAR(comp->lastPlan()->main.transition->position, 0.70, 1e-9);
}

TEST_F(Pacing, FlywheelRefreshesFeedsOfSnapshotsNotOnHold) {
  auto live = std::make_shared<FrameFeed>();
  auto held = std::make_shared<FrameFeed>();
  int pulls = 0;
  live->pull = [&] { ++pulls; };
  FramePlan p = plan("A");
  auto state = std::make_shared<FrameState>(*p.state);
  state->sources["live"] = SourceSnap{nullptr, 0, false, live, 25};
  state->sources["held"] = SourceSnap{nullptr, 0, true, held, 25};
  p.state = state;
  comp->post(std::move(p));
  ASSERT_TRUE(comp->step());
  live->setLatest(std::make_shared<VideoFrame>());
  held->setLatest(std::make_shared<VideoFrame>());
  ASSERT_TRUE(comp->step());  // the flywheel
  const auto& sources = comp->lastPlan()->state->sources;
  EXPECT_EQ(sources.at("live").generation, 1u);
  EXPECT_TRUE(sources.at("live").frame);
  EXPECT_EQ(sources.at("held").generation, 0u);
  EXPECT_EQ(pulls, 1);
  // The feed learns that its picture was drawn.
  EXPECT_EQ(live->drawn.load(), 1);
  EXPECT_EQ(held->drawn.load(), 0);
  // The plan that was posted keeps its own state.
  EXPECT_EQ(state->sources.at("live").generation, 0u);
}

TEST_F(Pacing, PollAndTaskTimeGoToOtherOfTheNewestEntry) {
  post("A");
  ASSERT_TRUE(comp->step());
  gpu_.readsPending = true;
  gpu_.onPoll = [this] { clock->advanceMs(2); };
  ASSERT_TRUE(comp->step());  // a 1 ms wait that ends without a frame
  const auto log = logged();
  EXPECT_FLOAT_EQ(log.back().other, 2.0f);
}

TEST_F(Pacing, ClockedModeDrawsOnAcceptedClockFrames) {
  post("A");
  ASSERT_TRUE(comp->step());
  comp->setClocked(true);
  ASSERT_TRUE(comp->clocked());
  const std::int64_t t0 = clock->t;
  // A posted plan does not wake the loop in clocked mode.
  postAt(t0 + 5 * kMs, "B");
  clock->at(t0 + 10 * kMs, [this] { comp->clockKick(); });
  // A second clock frame 1 ms later finds no token (1.5 on entering, 1 used).
  clock->at(t0 + 11 * kMs, [this] { comp->clockKick(); });
  ASSERT_TRUE(comp->step());
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].time, t0 + 10 * kMs);
  EXPECT_EQ(lastDrawnPlan(), "B");
  EXPECT_EQ(logged().back().flags, 10);
  EXPECT_GE(logged().back().pictureWait, 0.0f);
  EXPECT_LT(comp->sinceClockMs(), 1.0);

  ASSERT_TRUE(comp->step());  // the skipped clock frame
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_EQ(clock->t, t0 + 11 * kMs);

  // Clock frames stop: the deadline moved to 2 periods after the skipped
  // one, then once per period, flags 12 (a plan), 13 (the flywheel).
  postAt(t0 + 60 * kMs, "C");
  runUntil(t0 + 11 * kMs + 2 * kPeriod + 3 * kPeriod);
  ASSERT_GE(drawn.size(), 5u);
  EXPECT_EQ(drawn[2].time, t0 + 11 * kMs + 2 * kPeriod);
  EXPECT_EQ(drawn[3].time - drawn[2].time, kPeriod);
  const auto log = logged();
  EXPECT_EQ(log[2].flags, 12);
  EXPECT_EQ(log[3].flags, 13);
}

TEST_F(Pacing, UnclockedKicksAreIgnored) {
  post("A");
  ASSERT_TRUE(comp->step());
  const std::int64_t t0 = clock->t;
  clock->at(t0 + 5 * kMs, [this] { comp->clockKick(); });
  ASSERT_TRUE(comp->step());
  // Nothing woke the loop: the first redraw comes at the flywheel deadline.
  EXPECT_EQ(drawn.back().time, t0 + kPeriod * 3 / 2);
  EXPECT_EQ(comp->sinceClockMs(), 1e9);
}

TEST(PacingLifecycle, SetClockedBeforeTheThreadStartsDoesNothing) {
  test::RecordingGpu gpu;
  setGpu(&gpu);
  {
    render::Compositor comp(std::make_unique<test::VirtualClock>());
    comp.setClocked(true);
    EXPECT_FALSE(comp.clocked());
    EXPECT_EQ(comp.sinceClockMs(), 1e9);
  }
  setGpu(nullptr);
}

TEST_F(Pacing, ReadBacksInFlightShortenWaitsToOneMillisecond) {
  post("A");
  ASSERT_TRUE(comp->step());
  gpu_.readsPending = true;
  const std::int64_t t0 = clock->t;
  clock->waits.clear();
  ASSERT_TRUE(comp->step());
  ASSERT_FALSE(clock->waits.empty());
  EXPECT_EQ(clock->waits.front(), t0 + kMs);
  EXPECT_GE(gpu_.polls.load(), 1);
}

}  // namespace
}  // namespace brv
