#include <gtest/gtest.h>

#include <cstdint>

#include "meetings/teams/send_pace.h"

using brv::teams::SendPace;

// Three seconds of pictures at `sourceFps`, each `jitterUs` early or late in
// turn, thinned to `fps`: how many are kept.
int keptOfThreeSeconds(int sourceFps, std::int64_t jitterUs, int fps) {
  SendPace pace;
  int kept = 0;
  const int count = sourceFps * 3;
  for (int i = 0; i < count; ++i) {
    const std::int64_t t = 1'000'000 + std::int64_t(i) * 1'000'000 / sourceFps + (i % 2 ? jitterUs : -jitterUs);
    if (pace.keep(t, fps)) ++kept;
  }
  return kept;
}

TEST(TeamsSendPace, KeepsOnePicturePerPeriodOfTheAskedRate) {
  struct Case {
    int sourceFps;
    std::int64_t jitterUs;
    int fps;
    int kept;  // in three seconds, one either way
  } cases[] = {
      {30, 0, 30, 90},     // the engine's rate: everything
      {30, 8'000, 30, 90},
      {30, 0, 0, 90},      // nothing asked
      {30, 0, 15, 45},     // every other picture
      {30, 8'000, 15, 45}, // jitter thins no further
      {30, 0, 20, 60},
      {30, 0, 10, 30},
      {30, 0, 5, 15},
      {25, 5'000, 15, 45}, // 25 a second cannot split evenly: 15 over time
      {10, 0, 15, 30},     // fewer than asked: all of them
  };
  for (const Case& c : cases) {
    const int kept = keptOfThreeSeconds(c.sourceFps, c.jitterUs, c.fps);
    EXPECT_NEAR(kept, c.kept, 1) << c.sourceFps << " a second, jitter " << c.jitterUs << " µs, asked " << c.fps;
  }
}

TEST(TeamsSendPace, AGapStartsTheGridAgain) {
  SendPace pace;
  EXPECT_TRUE(pace.keep(0, 15));
  EXPECT_FALSE(pace.keep(33'333, 15));
  EXPECT_TRUE(pace.keep(66'667, 15));
  // Two seconds without pictures: the first after them is sent, and the
  // grid counts from it rather than sending the missed ones in a burst.
  EXPECT_TRUE(pace.keep(2'000'000, 15));
  EXPECT_FALSE(pace.keep(2'033'333, 15));
  EXPECT_TRUE(pace.keep(2'066'667, 15));
}
