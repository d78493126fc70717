// The hand-over of frames from a source to the compositor, and the arrival
// figures that the clock input is judged by.
#include <gtest/gtest.h>

#include "engine/sources/frame_feed.h"
#include "engine/sources/source.h"
#include "state/input_state.h"

namespace brv {
namespace {

std::shared_ptr<const VideoFrame> frameOfWidth(int width) {
  auto f = std::make_shared<VideoFrame>();
  f->width = width;
  return f;
}

class SeekingSource : public Source {
 public:
  using Source::Source;
  void seek(double ms) override { sought = ms; }
  double sought = -1;
};

InputState inputWithKey(const std::string& key) {
  InputState in;
  in.key = key;
  in.type = "Camera";
  return in;
}

TEST(FrameFeed, QueueKeepsTheNewestEightUntilALatestFrame) {
  FrameFeed feed;
  for (int i = 1; i <= 10; ++i) feed.push(frameOfWidth(i));
  ASSERT_EQ(feed.queue.size(), 8u);
  EXPECT_EQ(feed.queue.front()->width, 3);
  EXPECT_EQ(feed.queue.back()->width, 10);
  EXPECT_TRUE(feed.queued);
  EXPECT_EQ(feed.counter, 0);  // the consumer counts when it advances

  feed.setLatest(frameOfWidth(11));
  EXPECT_TRUE(feed.queue.empty());
  EXPECT_FALSE(feed.queued);
  EXPECT_EQ(feed.counter, 1);
  EXPECT_EQ(feed.current()->width, 11);
}

TEST(SourcePublish, QueueModeExceptForTheClockInput) {
  SeekingSource s(inputWithKey("cam"));
  s.queueFrames = true;
  s.publish(frameOfWidth(1));
  EXPECT_EQ(s.feed->queue.size(), 1u);
  EXPECT_EQ(s.feed->counter, 0);

  s.clockSource = true;
  s.publish(frameOfWidth(2));
  EXPECT_TRUE(s.feed->queue.empty());
  EXPECT_EQ(s.feed->current()->width, 2);
}

TEST(SourceArrivals, MeasuredRateAndResets) {
  SeekingSource s(inputWithKey("cam"));
  // One arrival 40 ms after the one before, ten times over.
  auto arriveAfter = [&](std::int64_t us) {
    s.lastArrivalUs = Source::steadyMicros() - us;
    s.measureArrival();
  };
  for (int i = 0; i < 9; ++i) arriveAfter(40000);
  EXPECT_EQ(s.measuredFps(), 0);  // fewer than ten samples
  arriveAfter(300);               // a burst: not a sample
  EXPECT_EQ(s.arrivals, 9);
  arriveAfter(40000);
  EXPECT_NEAR(s.measuredFps(), 25.0, 0.1);

  // The last arrival over a second ago: no rate.
  s.lastArrivalUs = Source::steadyMicros() - 1100000;
  EXPECT_EQ(s.measuredFps(), 0);
  // A gap of over a second starts afresh.
  arriveAfter(1500000);
  EXPECT_EQ(s.arrivals, 0);
  EXPECT_EQ(s.meanIntervalMs, 0);
}

TEST(SourceDefaults, RestartSeeksToTheStart) {
  SeekingSource s(inputWithKey("clip"));
  s.restart();
  EXPECT_EQ(s.sought, 0);
  EXPECT_EQ(s.key, "clip");
  EXPECT_EQ(s.type, "Camera");
  EXPECT_FALSE(s.live());
  EXPECT_EQ(s.itemCount(), 0);
}

}  // namespace
}  // namespace brv
