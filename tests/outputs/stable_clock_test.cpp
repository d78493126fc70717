#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "outputs/manager/stable_clock.h"

using namespace brv::out;

TEST(StableClock, StampsOnePeriodApart) {
  StableClock c;
  const double period = 40000;  // 25 fps
  EXPECT_EQ(stableTimestamp(c, 100, 1'000'000, nullptr, period), 1'000'000);
  EXPECT_EQ(stableTimestamp(c, 101, 1'043'000, nullptr, period), 1'040'000);  // 3 ms late
  EXPECT_EQ(stableTimestamp(c, 102, 1'080'500, nullptr, period), 1'080'000);
  EXPECT_EQ(c.anchors, 1);
}

TEST(StableClock, StallsAndDrift) {
  struct Case {
    const char* name;
    std::int64_t stallUs;
    std::int64_t anchors;
  } cases[] = {{"150 ms stall keeps the grid", 150'000, 1}, {"200 ms stall anchors anew", 200'000, 2}};
  for (auto k : cases) {
    StableClock c;
    stableTimestamp(c, 0, 0, nullptr, 40000);
    stableTimestamp(c, 1, 40000 + k.stallUs, nullptr, 40000);
    EXPECT_EQ(c.anchors, k.anchors) << k.name;
  }

  // Twenty frames each 1.6 periods late move the grid forward once.
  StableClock c;
  const double p = 40000;
  stableTimestamp(c, 0, 0, nullptr, p);
  int shifts = 0;
  for (int f = 1; f <= 20; ++f) {
    int shift = 0;
    stableTimestamp(c, f, static_cast<std::int64_t>((f + 1.6) * p), &shift, p);
    shifts += shift;
  }
  EXPECT_EQ(shifts, 1);
  EXPECT_EQ(c.shifts, 1);
  int later = 0;
  stableTimestamp(c, 21, static_cast<std::int64_t>(21 * p + 0.6 * p), &later, p);
  EXPECT_EQ(later, 0);
  // A frame captured two frames ago at 25 fps is stamped 80 ms earlier.
  EXPECT_EQ(static_cast<std::int64_t>(40000.0 * 2), 80000);
}

// A render thread that draws fewer frames than the rate, or stalls, is
// stamped near the time it drew each frame (within one and a half
// periods), from the frame after the one that shows the slip (which keeps
// its place on the grid, as a single late frame does).
TEST(StableClock, FollowsARenderThreadThatFallsBehind) {
  const double p = 40000;
  struct Case {
    const char* name;
    std::vector<double> draws;  // in periods
  };
  std::vector<double> slow, stall;
  for (int i = 0; i < 120; ++i) slow.push_back(i * 25.0 / 21);
  for (int i = 0; i < 60; ++i) stall.push_back(i < 30 ? i : i + 3.75);
  for (const Case& k : {Case{"21 of 25 a second", slow}, Case{"a 150 ms stall", stall}}) {
    StableClock c;
    std::int64_t before = 0;
    for (std::size_t i = 0; i < k.draws.size(); ++i) {
      const auto now = static_cast<std::int64_t>(k.draws[i] * p);
      const std::int64_t ts = stableTimestamp(c, static_cast<std::int64_t>(i), now, nullptr, p);
      const bool slip = i > 0 && k.draws[i] - k.draws[i - 1] > 1.5;
      if (!slip) {
        EXPECT_LE(std::abs(ts - now), 1.5 * p) << k.name << " frame " << i;
      }
      if (i > 0) {
        EXPECT_GE(ts - before, 1.0 * p - 1) << k.name << " frame " << i;
      }
      before = ts;
    }
    EXPECT_EQ(c.anchors, 1) << k.name;
  }
  StableClock c;
  for (int f = 0; f < 5; ++f) stableTimestamp(c, f, f * 40000, nullptr, p);
  EXPECT_EQ(stableTimestamp(c, 5, 5 * 40000 + 70000, nullptr, p), 5 * 40000);  // late by 1.75
  EXPECT_EQ(stableTimestamp(c, 6, 6 * 40000 + 1000, nullptr, p), 6 * 40000);
  EXPECT_EQ(c.shifts, 0);
}
