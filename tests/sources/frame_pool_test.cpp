// The pool's bounds and reuse order, and frames holding their buffers.
#include <gtest/gtest.h>

#include <vector>

#include "engine/sources/source.h"
#include "sources/base/frame_pool.h"
#include "sources_test_support.h"

namespace brv {
namespace {

TEST(FramePool, ANinthFreeBufferOfOneSizeIsFreed) {
  FramePool pool;
  std::vector<std::shared_ptr<std::uint8_t>> held;
  for (int i = 0; i < 9; ++i) held.push_back(pool.take(1000));
  held.clear();
  EXPECT_EQ(pool.freeBuffers(1000), 8u);
  EXPECT_EQ(pool.pooledBytes(), 8000u);
  EXPECT_EQ(pool.freshAllocations(), 9u);
}

TEST(FramePool, TotalBoundAllowsExactly256MiB) {
  // Buffers are only allocated, never touched, so the memory stays virtual.
  const std::size_t big = FramePool::kFreeBytes / 8;  // 32 MiB
  const std::size_t n = 4096;
  {
    // 256 MiB minus n pooled: a buffer of exactly n bytes still fits.
    FramePool pool;
    std::vector<std::shared_ptr<std::uint8_t>> held;
    for (int i = 0; i < 7; ++i) held.push_back(pool.take(big));
    held.push_back(pool.take(big - n));
    held.clear();
    ASSERT_EQ(pool.pooledBytes(), FramePool::kFreeBytes - n);
    pool.take(n).reset();
    EXPECT_EQ(pool.pooledBytes(), FramePool::kFreeBytes);
    EXPECT_EQ(pool.freeBuffers(n), 1u);
    // With 256 MiB pooled, any returned buffer is freed.
    pool.take(1).reset();
    EXPECT_EQ(pool.freeBuffers(1), 0u);
    EXPECT_EQ(pool.pooledBytes(), FramePool::kFreeBytes);
  }
}

TEST(FramePool, NewSizeAllocatesAndLeavesAnEmptyListThenReusesLastInFirst) {
  FramePool pool;
  std::shared_ptr<std::uint8_t> a = pool.take(64);
  EXPECT_TRUE(pool.hasList(64));
  EXPECT_EQ(pool.freeBuffers(64), 0u);
  EXPECT_FALSE(pool.hasList(65));

  std::shared_ptr<std::uint8_t> b = pool.take(64);
  std::uint8_t* const first = a.get();
  std::uint8_t* const second = b.get();
  a.reset();
  b.reset();  // the last one in
  EXPECT_EQ(pool.take(64).get(), second);
  EXPECT_EQ(pool.freshAllocations(), 2u);
  // The buffer just taken went back on reset; first and second are free again.
  std::shared_ptr<std::uint8_t> c = pool.take(64);
  std::shared_ptr<std::uint8_t> d = pool.take(64);
  EXPECT_EQ(c.get(), second);
  EXPECT_EQ(d.get(), first);
  EXPECT_EQ(pool.freshAllocations(), 2u);
}

TEST(FramePool, APublishedFrameKeepsItsBufferUntilEveryHolderLetsGo) {
  const std::size_t bytes = 4 * 33 * 17;  // a size no other test uses
  Source source(test::inputOfType("Camera"));
  std::shared_ptr<VideoFrame> frame = VideoFrame::allocate(PixFmt::Rgba, 33, 17);
  source.publish(std::move(frame));
  std::shared_ptr<const VideoFrame> heldByRenderer = source.feed->current();

  source.publish(nullptr);  // the source moves on: an empty frame is allowed
  EXPECT_FALSE(source.feed->current());
  EXPECT_EQ(FramePool::shared().freeBuffers(bytes), 0u);  // still held
  heldByRenderer.reset();
  EXPECT_EQ(FramePool::shared().freeBuffers(bytes), 1u);
}

}  // namespace
}  // namespace brv
