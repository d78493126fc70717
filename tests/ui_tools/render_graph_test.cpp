/*
 * Checks the render graph's figures and drawing with frame records made by hand, so no real
 * rendering or clock is involved. steadyFrames builds an even series, and the tests then shift or
 * alter single frames and compare the statistics, the summary, the JSON status and the pixels of a
 * grabbed GraphView. Times are in nanoseconds, while costs and budgets are in milliseconds.
 */
#include <QImage>

#include "engine/engine.h"
#include "test_support.h"
#include "ui/tools/rendergraph/frame_stats.h"
#include "ui/tools/rendergraph/graph_view.h"

using namespace brv;
using render::FrameRecord;

namespace {

constexpr std::int64_t kMs = 1'000'000;

// Frames of 40 ms budget, one every 40 ms ending at `endNs`, with `work` ms
// of rendering each.
std::vector<FrameRecord> steadyFrames(int count, std::int64_t endNs, float work = 5) {
  std::vector<FrameRecord> frames;
  for (int i = 0; i < count; ++i) {
    FrameRecord r;
    r.n = i;
    // The last frame falls exactly on endNs and the first (count - 1) * 40 ms before it.
    r.t = endNs - std::int64_t(count - 1 - i) * 40 * kMs;
    r.render = work;
    r.budget = 40;
    frames.push_back(r);
  }
  return frames;
}

}  // namespace

TEST(RenderGraphStats, CountsLateMissingFlywheelAndDrops) {
  // The gap in budgets is rounded and one is taken off: 2.4 gives 2 - 1 = 1 and 3.6 gives 4 - 1 =
  // 3. A gap of exactly 1.5 still counts as none missing.
  EXPECT_EQ(missingFrames(2.4 * 40, 40), 1);
  EXPECT_EQ(missingFrames(3.6 * 40, 40), 3);
  EXPECT_EQ(missingFrames(1.5 * 40, 40), 0);

  const std::int64_t now = 100'000 * kMs;
  std::vector<FrameRecord> frames = steadyFrames(100, now - 1000 * kMs);
  // Gaps of 2.4 and 3.6 budgets before two frames.
  frames[50].t += 56 * kMs;
  for (size_t i = 51; i < frames.size(); ++i) frames[i].t += 56 * kMs;
  // Here the interval becomes 40 + 104 = 144 ms, the longest of the series.
  frames[80].t += 104 * kMs;
  for (size_t i = 81; i < frames.size(); ++i) frames[i].t += 104 * kMs;
  frames[10].flags = render::kFlywheel;
  frames[11].dropped = 3;
  frames[12].render = 30;
  frames[12].hooks = 15;  // over budget
  const FrameStats s = frameStats(frames, now);
  EXPECT_EQ(s.frames, 100);
  EXPECT_EQ(s.late, 2);
  // One frame from the first gap and three from the second.
  EXPECT_EQ(s.missing, 4);
  EXPECT_EQ(s.flywheel, 1);
  EXPECT_EQ(s.dropped, 3);
  EXPECT_EQ(s.overBudget, 1);
  // The cost of a frame includes its hooks: 30 + 15 = 45 ms, above the budget of 40.
  EXPECT_DOUBLE_EQ(s.maxMs, 45);
  EXPECT_DOUBLE_EQ(s.maxIntervalMs, 144);
  EXPECT_DOUBLE_EQ(s.budgetMs, 40);
  // The rate is taken up to now and not up to the last frame: 100 frames in 4.96 s, about 20.2
  // fps.
  EXPECT_NEAR(s.fps, 100 / ((now - frames.front().t) / 1e9), 1e-9);

  const QString summary = renderGraphSummary(s);
  EXPECT_TRUE(summary.startsWith("<b>100 frames</b> in 10 s ("));
  EXPECT_TRUE(summary.contains(
      "<span style='color:#FF6060;font-weight:700'>late 2 (4 frames missing)</span>"));
  EXPECT_FALSE(summary.contains("genlock"));
  EXPECT_EQ(renderGraphSummary(frameStats({}, now)), "No frames in the last 10 seconds");

  // Frames older than the window do not count; a short span gives 0 fps.
  const FrameStats old = frameStats(steadyFrames(10, now - 11000 * kMs), now);
  EXPECT_EQ(old.frames, 0);
  // Five frames span 160 ms, too short for a rate that means anything.
  EXPECT_EQ(frameStats(steadyFrames(5, now), now).fps, 0);
}

TEST(RenderGraphStats, StatusDocumentListsFramesOnlyOnRequest) {
  RenderFigures figures;
  // With no frames measured, the budget comes from the engine's rate: 1000 / 25 = 40 ms.
  figures.engineFps = 25;
  const std::string bare = renderGraphStatusJson(FrameStats{}, figures, nullptr);
  EXPECT_NE(bare.find("\"budgetMs\":40.0"), std::string::npos) << bare;
  EXPECT_NE(bare.find("\"frames\":0"), std::string::npos);
  EXPECT_EQ(bare.find("frameList"), std::string::npos);
  const QString list = render::renderLogJson(render::FrameLog(), 10, 0);
  EXPECT_EQ(list, "[]");
  const std::string withList = renderGraphStatusJson(FrameStats{}, figures, &list);
  EXPECT_NE(withList.find("\"frameList\":[]"), std::string::npos) << withList;
}

TEST(RenderGraphView, ScaleBudgetLineAndOffScaleMarker) {
  Engine::get().setFps(25);
  GraphView view(Engine::get());
  view.resize(800, 360);
  EXPECT_DOUBLE_EQ(view.scaleTopMs(), 100);  // no frames: 2.5 budgets, step 20
  view.scaleFrames = 2;
  EXPECT_DOUBLE_EQ(view.scaleTopMs(), 80);
  // 0 returns to the automatic scale.
  view.scaleFrames = 0;
  view.nowNs = 20'000 * kMs;
  view.frames = steadyFrames(10, view.nowNs, 4);
  for (auto& f : view.frames) f.budget = 1000.0f / 60;
  // 2.5 budgets of 16.67 ms are 41.7 ms, rounded up to 50.
  EXPECT_DOUBLE_EQ(view.scaleTopMs(), 50);

  // Under a fixed scale of 2 budgets, a 120 ms frame is cut with a red triangle.
  view.frames = steadyFrames(200, view.nowNs, 10);
  view.frames[150].render = 120;
  view.scaleFrames = 2;
  const QImage image = view.grab().toImage();
  const QRect plot = view.plotRect();
  bool triangle = false;
  for (int x = plot.left(); x <= plot.right() && !triangle; ++x) {
    // Searches one row just below the top edge, where a frame cut off by the scale has its marker.
    const QColor c = image.pixelColor(x, plot.top() + 5);
    triangle = c.red() > 200 && c.green() < 100 && c.blue() < 100;
  }
  EXPECT_TRUE(triangle);
  // The dashed budget line at 40 of 80 ms: orange pixels across the middle.
  int orange = 0;
  // Half the plot height. The ordinary frames take 10 of 80 ms, an eighth of the height, so they
  // do not hide the line.
  const int yb = plot.bottom() - int(std::lround(40.0 / 80.0 * plot.height()));
  for (int x = plot.left(); x < plot.left() + 200; ++x) {
    const QColor c = image.pixelColor(x, yb);
    if (c.red() > 220 && c.green() > 130 && c.green() < 180 && c.blue() < 100) ++orange;
  }
  // Well below the 200 pixels looked at, because the gaps between the dashes are not orange.
  EXPECT_GT(orange, 40);

  const QStringList lines = view.hoverLines(150);
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith("Took 120.00 ms of 40.0: render 120.00"));
  EXPECT_EQ(lines.last(), "Over the frame budget");
}
