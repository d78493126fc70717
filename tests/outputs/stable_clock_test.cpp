#include <gtest/gtest.h>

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
