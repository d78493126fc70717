// The delivery table, the source's rate detection and the return picture's
// placement.
#include <gtest/gtest.h>

#include "engine/sources/video_frame.h"
#include "meetings/zoom/delivery.h"
#include "meetings/zoom/link/shm.h"
#include "meetings/zoom/return_feed.h"
#include "meetings/zoom/zoom_source.h"

namespace brv::zoom {
namespace {

std::shared_ptr<const VideoFrame> tinyFrame() { return VideoFrame::allocate(PixFmt::I420, 4, 4); }

TEST(ZoomDelivery, OneOwnerPerStream) {
  delivery::bind("a", 42, 0);
  delivery::bind("b", 42, 0);
  delivery::frame(42, tinyFrame());
  EXPECT_EQ(delivery::frames("a"), 0u);
  EXPECT_EQ(delivery::frames("b"), 1u);
  delivery::bind("b", 0, 0);
  delivery::frame(42, tinyFrame());
  EXPECT_EQ(delivery::frames("a"), 0u) << "a bind that repeats an id does not take it back";
  // Video of one input and sound of another on the same id: the later owns it.
  delivery::bind("a", 7, 0);
  delivery::bind("b", 0, 7);
  delivery::frame(7, tinyFrame());
  EXPECT_EQ(delivery::frames("a"), 0u);
  float samples[8] = {};
  delivery::audio(7, samples, 4);
  EXPECT_EQ(delivery::audioFrames("b"), 4u);
  delivery::forget("a");
  delivery::forget("b");
  EXPECT_EQ(delivery::frames("b"), 0u);
}

TEST(ZoomDelivery, RateDetectionSnapsToUsualRates) {
  struct Case {
    double fps;
    int count;
    double expected;
  } cases[] = {{25, 40, 25}, {29.9, 50, 29.97}, {59.94, 100, 59.94}, {18, 30, 18}, {25, 10, 0}};
  for (const Case& c : cases) {
    std::deque<std::int64_t> arrivals;
    std::int64_t t = 100000;
    for (int i = 0; i < c.count; ++i) arrivals.push_back(t + std::int64_t(i * 1000.0 / c.fps));
    const std::int64_t now = arrivals.back();
    EXPECT_NEAR(ZoomSource::detectRate(arrivals, now), c.expected, 0.01) << c.fps;
  }
}

TEST(ZoomReturn, FittingAndPlacement) {
  int w = 0, h = 0;
  fitReturn(1080, 1080, 16.0 / 9.0, w, h);
  EXPECT_EQ(w, 1080);
  EXPECT_EQ(h, 608);
  fitReturn(1920, 1080, 4.0 / 3.0, w, h);
  EXPECT_EQ(w, 1440);
  EXPECT_EQ(h, 1080);
  fitReturn(1280, 720, 16.0 / 9.0, w, h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  // A white NV12 picture placed into a 1080 x 1080 return: black above and
  // below, the picture from row 236 on.
  std::vector<std::uint8_t> nv12(1080 * 608 * 3 / 2, 128);
  std::fill(nv12.begin(), nv12.begin() + 1080 * 608, 235);
  std::vector<std::uint8_t> i420;
  placeNv12(nv12.data(), 1080, 608, 1080, 1080, i420);
  ASSERT_EQ(i420.size(), zipc::pictureBytes(1080, 1080));
  EXPECT_EQ(i420[235 * 1080 + 540], 16);
  EXPECT_EQ(i420[236 * 1080 + 540], 235);
  EXPECT_EQ(i420[843 * 1080 + 540], 235);
  EXPECT_EQ(i420[844 * 1080 + 540], 16);
}

}  // namespace
}  // namespace brv::zoom
