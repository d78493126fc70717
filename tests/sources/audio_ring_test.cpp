// The single-producer, single-consumer sound ring: capacity, wrap-around,
// flush requests, and one writer and one reader at full speed with flushes
// posted from a third thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/mix/audio_types.h"

namespace brv {
namespace {

std::vector<float> stereoRun(float first, std::size_t frames) {
  std::vector<float> samples;
  for (std::size_t i = 0; i < frames; ++i) {
    samples.push_back(first + static_cast<float>(i));
    samples.push_back(-(first + static_cast<float>(i)));
  }
  return samples;
}

TEST(AudioRing, OneSlotStaysFreeAndWritesWrapAround) {
  AudioRing ring(2, 4);
  EXPECT_EQ(ring.capacity(), 5u);
  EXPECT_EQ(ring.free(), 4u);

  const std::vector<float> a = stereoRun(1, 6);
  EXPECT_EQ(ring.write(a.data(), 6), 4u);  // only what fits
  EXPECT_EQ(ring.queued(), 4u);
  EXPECT_EQ(ring.free(), 0u);

  std::vector<float> out(8);
  ASSERT_EQ(ring.read(out.data(), 3), 3u);
  EXPECT_EQ(out[4], 3.f);
  EXPECT_EQ(out[5], -3.f);

  // The next write runs over the end of the storage.
  const std::vector<float> b = stereoRun(5, 3);
  EXPECT_EQ(ring.write(b.data(), 3), 3u);
  ASSERT_EQ(ring.read(out.data(), 8), 4u);
  const std::vector<float> expected = {4, -4, 5, -5, 6, -6, 7, -7};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(ring.queued(), 0u);
  EXPECT_EQ(ring.read(out.data(), 1), 0u);
}

TEST(AudioRing, FlushDropsWhatWasWrittenBeforeTheRequestOnly) {
  AudioRing ring(1, 8);
  const float early[] = {1, 2, 3};
  const float late[] = {4, 5};
  ring.write(early, 3);
  ring.flush();
  EXPECT_EQ(ring.queued(), 0u);  // counted as applied at once
  ring.write(late, 2);
  EXPECT_EQ(ring.queued(), 2u);

  float out[8] = {};
  ASSERT_EQ(ring.read(out, 8), 2u);  // the reader applies the flush
  EXPECT_EQ(out[0], 4.f);
  EXPECT_EQ(out[1], 5.f);
  EXPECT_EQ(ring.free(), 8u);
}

TEST(AudioRing, ChannelCountOfAtLeastOne) {
  AudioRing ring(0, 4);
  EXPECT_EQ(ring.channels(), 1);
}

// One writer and one reader across many wrap-arounds, while a third thread
// posts flushes: every sample the reader sees arrives once and in order, and
// the samples of one frame stay together.
TEST(AudioRing, WriterReaderAndFlushesFromAThirdThread) {
  constexpr int kChannels = 3;
  constexpr std::int64_t kFrames = 300000;
  AudioRing ring(kChannels, 1000);  // 300 wraps at least
  std::atomic<bool> writerDone{false};
  std::atomic<bool> stop{false};
  std::atomic<int> flushes{0};

  std::thread writer([&] {
    std::vector<float> block;
    std::int64_t next = 0;
    while (next < kFrames) {
      const std::int64_t n = std::min<std::int64_t>(97, kFrames - next);
      block.clear();
      for (std::int64_t i = 0; i < n; ++i)
        for (int c = 0; c < kChannels; ++c) block.push_back(static_cast<float>((next + i) * 4 + c));
      const auto written = ring.write(block.data(), static_cast<std::size_t>(n));
      next += static_cast<std::int64_t>(written);
      // Only a full ring gives the processor up: on a busy machine each
      // yield can wait a round of every other runnable thread.
      if (written == 0) std::this_thread::yield();
    }
    writerDone = true;
  });
  std::thread flusher([&] {
    while (!stop) {
      for (int i = 0; i < 2000 && !stop; ++i) std::this_thread::yield();
      ring.flush();
      ++flushes;
    }
  });

  std::int64_t last = -1;
  std::int64_t received = 0;
  bool inOrder = true;
  bool framesWhole = true;
  std::vector<float> out(64 * kChannels);
  for (;;) {
    const bool done = writerDone;
    const std::size_t n = ring.read(out.data(), 64);
    for (std::size_t i = 0; i < n; ++i) {
      const auto frame = static_cast<std::int64_t>(out[i * kChannels]) / 4;
      for (int c = 1; c < kChannels; ++c)
        framesWhole = framesWhole && out[i * kChannels + c] == static_cast<float>(frame * 4 + c);
      inOrder = inOrder && frame > last;
      last = frame;
    }
    received += static_cast<std::int64_t>(n);
    if (n == 0 && done && ring.queued() == 0) break;
    if (n == 0) std::this_thread::yield();
  }
  stop = true;
  writer.join();
  flusher.join();

  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(framesWhole);
  EXPECT_GT(flushes.load(), 0);
  EXPECT_LE(received, kFrames);
  EXPECT_GT(received, 0);
}

TEST(AudioRing, WithoutFlushesEverySampleArrivesOnce) {
  constexpr std::int64_t kFrames = 200000;
  AudioRing ring(1, 257);
  std::thread writer([&] {
    std::vector<float> block(50);
    std::int64_t next = 0;
    while (next < kFrames) {
      const std::int64_t n = std::min<std::int64_t>(50, kFrames - next);
      for (std::int64_t i = 0; i < n; ++i)
        block[static_cast<std::size_t>(i)] = static_cast<float>(next + i);
      const auto written = ring.write(block.data(), static_cast<std::size_t>(n));
      next += static_cast<std::int64_t>(written);
      if (written == 0) std::this_thread::yield();
    }
  });
  std::int64_t expected = 0;
  bool exact = true;
  float out[64];
  while (expected < kFrames) {
    const std::size_t n = ring.read(out, 64);
    for (std::size_t i = 0; i < n; ++i) exact = exact && out[i] == static_cast<float>(expected++);
    if (n == 0) std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(exact);
  EXPECT_EQ(ring.queued(), 0u);
}

}  // namespace
}  // namespace brv
