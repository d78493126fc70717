// The video delay's workers: a picture handed over comes back scaled as the
// CPU scales any picture to a smaller target, the queue holds no more than
// its bound, and a ring that goes (or the workers themselves) drops what is
// still being made.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "render/compositor/delay_scaler.h"
#include "render/compositor/planes_rgba.h"

namespace brv::render {
namespace {

// An RGBA picture of w x h whose channels ramp across and down.
std::shared_ptr<const QByteArray> scalerRamp(int w, int h) {
  auto bytes = std::make_shared<QByteArray>(qsizetype(w) * h * 4, Qt::Uninitialized);
  auto* p = reinterpret_cast<std::uint8_t*>(bytes->data());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p + (std::size_t(y) * w + x) * 4;
      px[0] = static_cast<std::uint8_t>(255 * x / w);
      px[1] = static_cast<std::uint8_t>(255 * y / h);
      px[2] = static_cast<std::uint8_t>((x + y) & 255);
      px[3] = 255;
    }
  return bytes;
}

DelayScaler::Job scalerJob(std::uint64_t ring, std::uint64_t serial, int target,
                           std::shared_ptr<const QByteArray> from, int fromW, int fromH, int w,
                           int h) {
  DelayScaler::Job job;
  job.ring = ring;
  job.serial = serial;
  job.target = target;
  job.from = std::move(from);
  job.fromStride = fromW * 4;
  job.fromWidth = fromW;
  job.fromHeight = fromH;
  job.width = w;
  job.height = h;
  return job;
}

TEST(DelayScaler, PicturesComeBackScaledAsTheCpuScalesThemWithTheirSlots) {
  DelayScaler scaler;
  const auto from = scalerRamp(192, 108);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(scaler.submit(scalerJob(7, 10 + i, i, from, 192, 108, 64, 36)));
  scaler.wait(7);
  std::vector<DelayScaler::Done> done = scaler.take();
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(scaler.pending(), 0);
  EXPECT_TRUE(scaler.take().empty());

  QByteArray expected(64 * 36 * 4, '\0');
  const ScaledCell cell{0, 0, 64, 36, 0, 0, 64, 36};
  rgbaScaled(reinterpret_cast<const std::uint8_t*>(from->constData()), 192, 108, 192 * 4, cell, 36,
             0, 36, reinterpret_cast<std::uint8_t*>(expected.data()), 64 * 4);
  std::sort(done.begin(), done.end(), [](auto& a, auto& b) { return a.serial < b.serial; });
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(done[i].ring, 7u);
    EXPECT_EQ(done[i].serial, 10u + i);
    EXPECT_EQ(done[i].target, i);
    ASSERT_TRUE(done[i].pixels);
    EXPECT_TRUE(*done[i].pixels == expected) << "job " << i;
  }
  // The picture handed over is let go once scaled.
  EXPECT_EQ(from.use_count(), 1);
}

TEST(DelayScaler, RefusesJobsPastItsBoundAndMalformedOnes) {
  DelayScaler scaler(2, 3);
  scaler.hold(true);
  const auto from = scalerRamp(32, 18);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(scaler.submit(scalerJob(1, i + 1, i, from, 32, 18, 16, 9)));
  EXPECT_FALSE(scaler.accepts());
  EXPECT_FALSE(scaler.submit(scalerJob(1, 4, 3, from, 32, 18, 16, 9)));
  EXPECT_EQ(scaler.pending(), 3);
  // Finished and not taken still count.
  scaler.hold(false);
  scaler.wait(1);
  EXPECT_EQ(scaler.pending(), 3);
  EXPECT_FALSE(scaler.accepts());
  EXPECT_EQ(scaler.take().size(), 3u);
  EXPECT_TRUE(scaler.accepts());

  struct Case {
    const char* what;
    DelayScaler::Job job;
  };
  const Case cases[] = {
      {"no picture", scalerJob(1, 5, 0, nullptr, 32, 18, 16, 9)},
      {"picture smaller than said", scalerJob(1, 6, 0, scalerRamp(16, 9), 32, 18, 16, 9)},
      {"empty ring size", scalerJob(1, 7, 0, from, 32, 18, 0, 9)},
      {"stride short of a row",
       [&] {
         auto j = scalerJob(1, 8, 0, from, 32, 18, 16, 9);
         j.fromStride = 16;
         return j;
       }()},
  };
  for (const Case& c : cases) EXPECT_FALSE(scaler.submit(c.job)) << c.what;
}

TEST(DelayScaler, AForgottenRingLosesItsWaitingRunningAndFinishedJobs) {
  DelayScaler scaler(1, 8);
  const auto small = scalerRamp(32, 18);
  ASSERT_TRUE(scaler.submit(scalerJob(1, 1, 0, small, 32, 18, 16, 9)));
  scaler.wait(1);  // finished, not taken
  // A large picture keeps the one worker busy while the rest wait.
  const auto large = scalerRamp(3840, 2160);
  ASSERT_TRUE(scaler.submit(scalerJob(1, 2, 1, large, 3840, 2160, 1920, 1080)));
  ASSERT_TRUE(scaler.submit(scalerJob(1, 3, 2, small, 32, 18, 16, 9)));
  ASSERT_TRUE(scaler.submit(scalerJob(2, 4, 0, small, 32, 18, 16, 9)));
  scaler.forget(1);
  scaler.wait(1);
  scaler.wait(2);
  const std::vector<DelayScaler::Done> done = scaler.take();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].ring, 2u);
  EXPECT_EQ(scaler.pending(), 0);
  // The ring's next job after the forget is its own again.
  ASSERT_TRUE(scaler.submit(scalerJob(1, 5, 0, small, 32, 18, 16, 9)));
  scaler.wait(1);
  ASSERT_EQ(scaler.take().size(), 1u);
}

TEST(DelayScaler, StopsWithJobsWaitingRunningAndHeld) {
  const auto large = scalerRamp(3840, 2160);
  {
    DelayScaler scaler(1, 8);
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(scaler.submit(scalerJob(1, i + 1, i, large, 3840, 2160, 1920, 1080)));
  }
  {
    DelayScaler scaler(2, 8);
    scaler.hold(true);
    for (int i = 0; i < 4; ++i)
      ASSERT_TRUE(scaler.submit(scalerJob(1, i + 1, i, large, 3840, 2160, 64, 36)));
    // Waiting for a ring lets held workers make its pictures.
    scaler.wait(1);
    EXPECT_EQ(scaler.take().size(), 4u);
    ASSERT_TRUE(scaler.submit(scalerJob(1, 9, 0, large, 3840, 2160, 64, 36)));
  }
  // Every picture handed over was let go.
  EXPECT_EQ(large.use_count(), 1);
}

}  // namespace
}  // namespace brv::render
