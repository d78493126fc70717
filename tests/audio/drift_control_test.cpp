// Reading an input's ring: the bound of inputs that are not live and the
// drift control of live ones.
#include <gtest/gtest.h>

#include <vector>

#include "audio/engine/drift_control.h"
#include "engine/mix/audio_types.h"

namespace brv::audio {
namespace {

// A mono writer that numbers its frames, so reads show what was skipped.
struct Writer {
  AudioRing ring{1, 96000};
  float next = 1.0f;
  double carry = 0.0;
  void write(int frames) {
    std::vector<float> f(static_cast<std::size_t>(frames));
    for (float& v : f) v = next++;
    ring.write(f.data(), f.size());
  }
  // A writer `ratio` times as fast as the mixer.
  void writeBlock(double ratio) {
    carry += 480 * ratio;
    const int n = static_cast<int>(carry);
    carry -= n;
    write(n);
  }
};

TEST(StripInput, NotLiveKeepsAtMostHalfASecond) {
  Writer w;
  DriftControl dc;
  std::vector<float> out(480);
  w.write(30000);
  EXPECT_EQ(readStripInput(&w.ring, 1, false, dc, out.data()), 480);
  EXPECT_EQ(w.ring.queued(), 5280u);
  EXPECT_EQ(out[0], 24241.0f);  // 24,240 frames dropped
  EXPECT_EQ(readStripInput(nullptr, 2, false, dc, out.data()), 0);
}

TEST(StripInput, LiveBuffersToItsTargetThenPlaysWithoutCorrection) {
  Writer w;
  DriftControl dc;
  std::vector<float> out(480);
  for (int block = 1; block <= 29; ++block) {
    w.write(480);
    ASSERT_EQ(readStripInput(&w.ring, 1, true, dc, out.data()), 0) << block;
  }
  w.write(480);
  EXPECT_EQ(w.ring.queued(), 14400u);
  EXPECT_EQ(readStripInput(&w.ring, 1, true, dc, out.data()), 480);
  EXPECT_EQ(out[0], 14400.0f - 960 + 1);  // all but the target of 960 dropped
  for (int block = 0; block < 200; ++block) {
    w.write(480);
    ASSERT_EQ(w.ring.queued(), 960u) << block;
    const float first = w.next - 960;
    ASSERT_EQ(readStripInput(&w.ring, 1, true, dc, out.data()), 480);
    ASSERT_EQ(out[0], first);
    ASSERT_EQ(out[479], first + 479);  // no interpolation
  }
}

TEST(StripInput, LiveTwoPercentFastIsSqueezedAndCutBack) {
  Writer w;
  DriftControl dc;
  std::vector<float> out(480);
  int squeezed = 0, cuts = 0;
  for (int block = 0; block < 6000; ++block) {
    w.writeBlock(1.02);
    const std::size_t q = w.ring.queued();
    const float expectFirst = w.next - static_cast<float>(q);
    readStripInput(&w.ring, 1, true, dc, out.data());
    if (block > 40) {
      if (out[0] != expectFirst)
        ++cuts;
      else if (q - w.ring.queued() == 481)
        ++squeezed;
      ASSERT_LE(q, 960u + 7200 + 480 + 10) << block;
    }
  }
  EXPECT_GT(squeezed, 1000);
  EXPECT_GE(cuts, 3);
}

// Steady input, then a pause of `pauseBlocks`; returns the silent blocks
// after the input resumes.
int silentAfterPause(int pauseBlocks) {
  Writer w;
  DriftControl dc;
  std::vector<float> out(480);
  for (int b = 0; b < 100; ++b) {
    w.write(480);
    readStripInput(&w.ring, 1, true, dc, out.data());
  }
  int shortBlocks = 0;
  for (int b = 0; b < pauseBlocks; ++b)
    if (readStripInput(&w.ring, 1, true, dc, out.data()) < 480) ++shortBlocks;
  EXPECT_EQ(shortBlocks, pauseBlocks - 1);  // the queue held one more block
  int silent = 0;
  for (int b = 0; b < 100; ++b) {
    w.write(480);
    const int got = readStripInput(&w.ring, 1, true, dc, out.data());
    if (got == 480) break;
    ++silent;
  }
  return silent;
}

TEST(StripInput, LivePausesBufferAgain) {
  // 200 ms: the history stays; the input plays once the target is queued.
  const int shortPause = silentAfterPause(20);
  EXPECT_GE(shortPause, 1);
  EXPECT_LT(shortPause, 10);
  // 400 ms: the history is cleared; at least 300 ms of buffering.
  EXPECT_GE(silentAfterPause(40), 29);
}

}  // namespace
}  // namespace brv::audio
