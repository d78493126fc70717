// Test tones (golden samples) and the block clock with an injected time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/engine/block_clock.h"
#include "audio/engine/test_tone.h"

namespace brv {
namespace {

TEST(TestTone, Names) {
  const std::pair<int, const char*> cases[] = {{0, "Off"},
                                               {5, "Off"},
                                               {-1, "Off"},
                                               {1, "1 kHz tone"},
                                               {2, "1 kHz left / right"},
                                               {3, "Pink noise"},
                                               {4, "Beep each second"}};
  for (const auto& [n, name] : cases) EXPECT_EQ(testToneName(n), name) << n;
}

TEST(TestTone, SineGoldenSamples) {
  ToneState st;
  std::vector<float> l(48), r(48);
  fillTestTone(1, st, l.data(), r.data(), 48);
  // One full period: 0 at sample 0, the peak at 12, 0 at 24, the trough at 36.
  EXPECT_FLOAT_EQ(l[0], 0.0f);
  EXPECT_NEAR(l[12], 0.12589f, 1e-6);
  EXPECT_NEAR(l[24], 0.0f, 1e-6);
  EXPECT_NEAR(l[36], -0.12589f, 1e-6);
  EXPECT_NEAR(l[1], std::sin(0.1308996938995747) * 0.12589, 1e-7);
  EXPECT_EQ(l, r);
  EXPECT_EQ(st.sample, 48u);
  EXPECT_NEAR(st.phase, 2 * M_PI, 1e-9);  // one period; wraps only once past 2π
}

TEST(TestTone, LeftRightAndBeepFollowTheirOwnSampleClock) {
  ToneState lr, beep;
  std::vector<float> l(96000), r(96000), bl(48000), br(48000);
  fillTestTone(2, lr, l.data(), r.data(), 96000);
  fillTestTone(4, beep, bl.data(), br.data(), 48000);
  float leftFirst = 0, rightFirst = 0, leftSecond = 0, rightSecond = 0;
  for (int i = 0; i < 48000; ++i) {
    leftFirst = std::max(leftFirst, std::fabs(l[i]));
    rightFirst = std::max(rightFirst, std::fabs(r[i]));
    leftSecond = std::max(leftSecond, std::fabs(l[48000 + i]));
    rightSecond = std::max(rightSecond, std::fabs(r[48000 + i]));
  }
  EXPECT_NEAR(leftFirst, 0.12589f, 1e-5);
  EXPECT_EQ(rightFirst, 0.0f);
  EXPECT_EQ(leftSecond, 0.0f);
  EXPECT_NEAR(rightSecond, 0.12589f, 1e-5);

  EXPECT_NEAR(bl[12], 0.12589f, 1e-6);
  EXPECT_NE(bl[4799], 0.0f);
  for (int i = 4800; i < 48000; ++i) ASSERT_EQ(bl[i], 0.0f) << i;
  // The sine runs on through the silence.
  EXPECT_NEAR(beep.phase, std::fmod(48000 * 0.1308996938995747, 2 * M_PI), 1e-6);
}

TEST(TestTone, PinkNoiseGoldenFirstSampleAndRepeatability) {
  ToneState a, b;
  std::vector<float> l(4800), r(4800), l2(4800), r2(4800);
  fillTestTone(3, a, l.data(), r.data(), 4800);
  fillTestTone(3, b, l2.data(), r2.data(), 4800);
  EXPECT_EQ(a.noise, b.noise);
  EXPECT_EQ(l, l2);
  EXPECT_EQ(l, r);
  // noise 625341585 after one xorshift step is 3777279546: white 0.7589328.
  EXPECT_NEAR(l[0], 0.0687557f, 1e-6);
  EXPECT_EQ(a.sample, 4800u);
  // Off silences and still advances the clock.
  fillTestTone(0, a, l.data(), r.data(), 100);
  EXPECT_EQ(l[0], 0.0f);
  EXPECT_EQ(a.sample, 4900u);
}

}  // namespace

namespace audio {
namespace {

// Time moves only when the loop sleeps or a block stalls.
class FakeClock : public BlockClock {
 public:
  std::int64_t now = 0;
  std::int64_t nowNs() override { return now; }
  void sleepUntilNs(std::int64_t deadline) override { now = std::max(now, deadline); }
};

struct ClockRun {
  std::vector<std::int64_t> startsMs;
  std::int64_t late = 0;
};

// Runs `count` blocks; block `stallAt` takes `stallMs`.
ClockRun runClock(int count, int stallAt, std::int64_t stallMs) {
  FakeClock clock;
  std::atomic<bool> running{true};
  std::atomic<std::int64_t> blocks{0}, late{0};
  ClockRun run;
  runBlockClock(clock, running, blocks, late, [&] {
    run.startsMs.push_back(clock.now / 1'000'000);
    if (static_cast<int>(run.startsMs.size()) == stallAt + 1) clock.now += stallMs * 1'000'000;
    if (static_cast<int>(run.startsMs.size()) == count) running = false;
  });
  EXPECT_EQ(blocks.load(), count);
  run.late = late.load();
  return run;
}

TEST(BlockClock, StallsAreCaughtUpOrRestartTheGrid) {
  struct Case {
    std::int64_t stallMs;
    std::vector<std::int64_t> starts;
    std::int64_t late;
  };
  const Case cases[] = {
      // 30 ms: three quick blocks at 60 ms, then the old grid.
      {30, {0, 10, 20, 30, 60, 60, 60, 70, 80}, 0},
      // 60 ms: one late block, the next at once, a new grid from 90 ms.
      {60, {0, 10, 20, 30, 90, 100, 110, 120, 130}, 1},
  };
  for (const Case& c : cases) {
    const ClockRun run = runClock(9, 3, c.stallMs);
    EXPECT_EQ(run.startsMs, c.starts) << c.stallMs;
    EXPECT_EQ(run.late, c.late) << c.stallMs;
  }
}

}  // namespace
}  // namespace audio
}  // namespace brv
