/*
 * Drives the mixing queues by hand, one push and one mix per simulated period, and then once
 * through the threaded mixer. Samples are interleaved stereo floats; pushes count frames while the
 * queue length counts floats, so sizes in the checks differ by a factor of two. The true or false
 * result of each mix shows when a participant is buffering and when it is heard.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <atomic>

#include "meetings/media/audio_mixer.h"

namespace brv::media {
namespace {

std::vector<float> tenMs(float value) { return std::vector<float>(960, value); }

TEST(MediaMixer, ParticipantJoinsAt40msAndLeavesWhenDry) {
  MixQueues q;
  std::vector<float> block(MixQueues::kBlock);
  const auto chunk = tenMs(0.25f);
  // 10 ms per period: the first block comes once 40 ms are queued.
  int blocks = 0;
  for (int period = 0; period < 4; ++period) {
    q.push("a", chunk.data(), 480);
    blocks += q.mix(block.data());
  }
  // The mixes with 10, 20 and 30 ms queued give nothing. The fourth takes 10 of the 40 ms and
  // leaves a 30 ms cushion, which the next loop keeps level.
  EXPECT_EQ(blocks, 1);
  EXPECT_FLOAT_EQ(block[0], 0.25f);
  for (int period = 0; period < 5; ++period) {
    q.push("a", chunk.data(), 480);
    EXPECT_TRUE(q.mix(block.data()));
  }
  // It stops pushing: the queued 30 ms play out, then it re-buffers.
  EXPECT_TRUE(q.mix(block.data()));
  EXPECT_TRUE(q.mix(block.data()));
  EXPECT_TRUE(q.mix(block.data()));
  EXPECT_FALSE(q.mix(block.data()));
  // A partial last block is mixed once, padded with zeros.
  q.forget("a");
  // 2020 frames: four blocks of 960 floats and a rest of 200, so index 199 holds the last real
  // sample.
  std::vector<float> odd(3840 + 200, 0.5f);
  q.push("b", odd.data(), odd.size() / 2);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.mix(block.data()));
  EXPECT_TRUE(q.mix(block.data()));
  EXPECT_FLOAT_EQ(block[199], 0.5f);
  EXPECT_FLOAT_EQ(block[200], 0.0f);
  EXPECT_FALSE(q.mix(block.data()));
}

TEST(MediaMixer, PlainSumAndTheQueueBound) {
  MixQueues q;
  const auto loud = std::vector<float>(3840, 1.0f);
  q.push("a", loud.data(), 1920);
  q.push("b", loud.data(), 1920);
  std::vector<float> block(MixQueues::kBlock);
  ASSERT_TRUE(q.mix(block.data()));
  EXPECT_FLOAT_EQ(block[5], 2.0f);

  const std::vector<float> long1(144000, 0.1f);  // 1.5 s
  q.push("c", long1.data(), long1.size() / 2);
  const auto more = tenMs(0.1f);
  q.push("c", more.data(), 480);
  // The 1.5 s shrink to 19200 floats, which is 200 ms, and the 960 new ones come on top.
  EXPECT_EQ(q.queued("c"), 19200u + 960u);
  q.forget("never");
  EXPECT_EQ(q.queued("never"), 0u);
}

TEST(MediaMixer, ThreadHandsBlocksToTheSink) {
  std::atomic<int> blocks{0};
  std::atomic<std::size_t> frames{0};
  {
    AudioMixer mixer([&](const float*, std::size_t n) {
      // Stored before the count goes up, so whoever sees three blocks also sees a frame count.
      frames = n;
      ++blocks;
    });
    const std::vector<float> half(48000, 0.2f);  // 0.5 s
    mixer.push("a", half.data(), 24000);
    QElapsedTimer t;
    t.start();
    while (blocks < 3 && t.elapsed() < 60000) QThread::msleep(5);
  }
  EXPECT_GE(blocks, 3);
  EXPECT_EQ(frames, 480u);
}

}  // namespace
}  // namespace brv::media
