// The frame log read while a writer fills it at 240 frames a second (in
// virtual time, as fast as the thread runs): every snapshot is in order,
// never longer than the walk, and its statistics count what it holds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "render/compositor/frame_log.h"
#include "ui/tools/rendergraph/frame_stats.h"

using namespace brv;

TEST(FrameLogWalk, SnapshotsStayOrderedWhileTheWriterRuns) {
  render::FrameLog log;
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> now{0};
  std::thread writer([&] {
    std::int64_t n = 0;
    while (!stop.load()) {
      render::FrameRecord r;
      r.n = n;
      r.t = n * 4'166'667;
      r.render = 1.5f;
      r.budget = 4.1667f;
      r.flags = n % 40 == 0 ? render::kFlywheel : 0;
      log.write(r);
      log.addOther(0.1f);
      now.store(r.t);
      ++n;
    }
  });
  int walks = 0;
  for (; walks < 2000; ++walks) {
    const std::int64_t at = now.load();
    const auto frames = log.snapshot(at - 10'500'000'000LL);
    ASSERT_LE(frames.size(), size_t(render::FrameLog::kWalk));
    for (size_t i = 1; i < frames.size(); ++i) {
      ASSERT_GT(frames[i].index, frames[i - 1].index);
      ASSERT_GT(frames[i].t, frames[i - 1].t);
    }
    const FrameStats stats = frameStats(frames, at);
    ASSERT_LE(stats.frames, int(frames.size()));
  }
  stop = true;
  writer.join();
  EXPECT_EQ(walks, 2000);
}
