#include <gtest/gtest.h>

#include "meetings/media/reorder_buffer.h"
#include "media_test_util.h"

namespace brv::media {
namespace {

using test::Bytes;

// A reorder buffer on a fake clock; each packet's one byte is its label.
struct Reorder {
  ReorderBuffer buffer;
  std::vector<int> out;
  int recovered = 0;
  ReorderBuffer::Intake put(std::uint16_t seq, std::int64_t at) {
    bool rec = false;
    const auto r = buffer.insert(seq, Bytes{static_cast<std::uint8_t>(seq)}, at, &rec);
    recovered += rec;
    release(at);
    return r;
  }
  void release(std::int64_t t) {
    buffer.release(t, [&](Bytes& b) { out.push_back(b[0]); });
  }
};

TEST(MediaReorder, LateArrivalWithinTheGapTimeoutIsPutInOrder) {
  Reorder r;
  EXPECT_EQ(r.buffer.gapTimeout(), 150000);
  r.put(1, 0);
  r.put(2, 10'000);
  r.put(4, 20'000);
  r.put(3, 120'000);  // waited 100 ms
  EXPECT_EQ(r.out, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(r.recovered, 1);
  EXPECT_DOUBLE_EQ(r.buffer.reorderWait(), 100000);
  EXPECT_EQ(r.buffer.gapTimeout(), 180000);
}

TEST(MediaReorder, GapIsGivenUpAfterTheTimeoutAndLatePacketsDropped) {
  Reorder r;
  r.put(1, 0);
  r.put(2, 0);
  r.put(4, 10'000);
  r.put(5, 20'000);
  r.release(159'999);
  EXPECT_EQ(r.out, (std::vector<int>{1, 2}));
  r.release(160'000);
  EXPECT_EQ(r.out, (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(r.put(3, 170'000), ReorderBuffer::Intake::Late);
  EXPECT_EQ(r.put(5, 170'000), ReorderBuffer::Intake::Late);
  EXPECT_EQ(r.put(6, 170'000), ReorderBuffer::Intake::Accepted);
  EXPECT_EQ(r.put(7, 170'000), ReorderBuffer::Intake::Accepted);
}

TEST(MediaReorder, WrapDuplicatesAndTheWaitShrinking) {
  Reorder r;
  r.put(65534, 0);
  r.put(65535, 0);
  r.put(0, 0);
  EXPECT_EQ(r.put(1, 0), ReorderBuffer::Intake::Accepted);
  EXPECT_EQ(r.out, (std::vector<int>{254, 255, 0, 1}));
  r.put(3, 0);
  EXPECT_EQ(r.put(3, 0), ReorderBuffer::Intake::Duplicate);

  ReorderBuffer b;
  b.decay(0);
  b.decay(2'000'000);  // 20 ms less after two seconds
  EXPECT_DOUBLE_EQ(b.reorderWait(), 60000);
  b.decay(10'000'000);
  EXPECT_DOUBLE_EQ(b.reorderWait(), 40000);
  EXPECT_EQ(b.gapTimeout(), 90000);
}

TEST(MediaReorder, GapOverThreeThousandPacketsIsGivenUpAtOnce) {
  Reorder r;
  r.put(1, 0);
  for (int s = 3; s < 3002; ++s) r.put(static_cast<std::uint16_t>(s), 0);
  EXPECT_EQ(r.out.size(), 1u);  // 2999 wait behind the gap
  r.put(3002, 0);               // the 3000th gives the gap up
  EXPECT_EQ(r.out.size(), 3001u);
}

TEST(MediaPlayout, DisplayTimesFollowTheFastestArrival) {
  PlayoutClock clock;
  // Steady 30 fps arrivals at a fixed offset of 1 s: margin 20 ms + 4 ms.
  EXPECT_EQ(clock.displayTime(0, 1'000'000), 1'024'000);
  EXPECT_EQ(clock.displayTime(33'333, 1'033'333), 1'057'333);
  // A picture 50 ms late is shown at the base offset plus the margin.
  EXPECT_EQ(clock.displayTime(66'666, 1'116'666), 1'090'666);
  // A jump of the sender's clock by more than 3 s resets the base.
  // (The jitter decays by 20 ms per second of media time: 0 after the jump.)
  EXPECT_EQ(clock.displayTime(10'000'000, 1'150'000), 1'158'000);
  // After 2 s of media time the jitter follows the lateness.
  PlayoutClock j;
  std::int64_t t = 0;
  for (std::int64_t a = 0; a <= 2'100'000; a += 100'000) t = j.displayTime(a, 5'000'000 + a);
  EXPECT_EQ(t, 5'000'000 + 2'100'000 + 18000 + 4000);
  EXPECT_DOUBLE_EQ(j.jitter(), 18000);
  // A picture 120 ms behind the fastest raises the margin to 124 ms.
  EXPECT_EQ(j.displayTime(2'200'000, 5'000'000 + 2'200'000 + 120'000), 5'000'000 + 2'200'000 + 124'000);
}

}  // namespace
}  // namespace brv::media
