// The multiview: cell geometry at three output sizes, meter fills, tally
// colours, the layout clamp, the overlay's pixels and when it is painted.
#include <gtest/gtest.h>

#include "logging_gpu.h"
#include "render/compositor/compositor.h"
#include "render/compositor/multiview_drawing.h"

namespace brv {
namespace {

namespace mv = render::multiview;

TEST(MultiviewGeometry, BordersLabelsAndPictureSizes) {
  struct Case {
    int w, h, border;
    double label;
  };
  const Case cases[] = {{1920, 1080, 2, 33.75}, {1280, 720, 2, 22.5}, {3840, 2160, 4, 67.5},
                        {640, 360, 2, 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(mv::border(c.h), c.border) << c.h;
    EXPECT_DOUBLE_EQ(mv::labelHeight(c.h), c.label) << c.h;
  }
  // Layout 0's preview cell at 1080p.
  const mv::CellBox b = mv::cellBox(mv::layoutAt(0).cells[0], 1920, 1080, true);
  EXPECT_NEAR(b.pictureWidth, 885.8, 0.05);
  EXPECT_NEAR(b.pictureHeight, 885.78 * 1080 / 1920, 0.05);
  EXPECT_NEAR(b.blockLeft, 3 + (954 - (b.pictureWidth + 4)) / 2, 1e-9);
  EXPECT_NEAR(b.pictureTop, b.blockTop + 33.75, 1e-9);
  const mv::CellBox bottom = mv::cellBox(mv::layoutAt(0).cells[0], 1920, 1080, false);
  EXPECT_NEAR(bottom.pictureTop, bottom.blockTop + 2, 1e-9);
  EXPECT_NEAR(bottom.labelTop, bottom.blockTop + bottom.blockHeight - 33.75, 1e-9);
}

TEST(MultiviewGeometry, LayoutIndexIsClamped) {
  EXPECT_EQ(mv::layoutAt(40).name, "5 x 5");
  EXPECT_EQ(mv::layoutAt(-1).name, "Preview / Output + 8 Inputs");
  EXPECT_EQ(mv::layoutAt(40).cells.size(), 25u);
}

TEST(MultiviewMeters, FillsAndColours) {
  const auto full = mv::meterFill(1.0f);
  EXPECT_DOUBLE_EQ(full.fraction, 1.0);
  EXPECT_FLOAT_EQ(full.colour[0], 0.9f);  // red
  const auto low = mv::meterFill(0.1f);
  EXPECT_NEAR(low.fraction, 2.0 / 3, 1e-6);  // a float level
  EXPECT_FLOAT_EQ(low.colour[1], 0.85f);  // green
  const auto mid = mv::meterFill(0.5f);     // -6 dB
  EXPECT_FLOAT_EQ(mid.colour[0], 0.95f);    // yellow
  EXPECT_DOUBLE_EQ(mv::meterFill(0).fraction, 0);
  EXPECT_DOUBLE_EQ(mv::meterFill(-1).fraction, 0);
}

TEST(MultiviewOverlay, TallyColoursFallBack) {
  EXPECT_EQ(mv::tallyColour(1, "not a colour", "#00FF00"), QColor("#E08000"));
  EXPECT_EQ(mv::tallyColour(2, "#00FF00", "nope"), QColor("#C00000"));
  EXPECT_EQ(mv::tallyColour(2, "", "#123456"), QColor("#123456"));
  EXPECT_EQ(mv::tallyColour(0, "#FFFFFF", "#FFFFFF"), QColor(40, 44, 50));
}

MultiViewPlan twoCells() {
  MultiViewPlan plan;
  plan.layout = 0;
  plan.previewColour = "bad";
  plan.programColour = "#C00000";
  plan.tiles = {{"preview", "Preview", 1, {-1, -1}}, {"output", "Output", 2, {-1, -1}},
                {"", "", 0, {-1, -1}}};
  return plan;
}

TEST(MultiviewOverlay, TallyFramesAndLabelBars) {
  const QImage image = mv::paintOverlay(twoCells(), 1280, 720);
  const mv::CellBox b = mv::cellBox(mv::layoutAt(0).cells[0], 1280, 720, true);
  // The preview's frame on its left edge, half-way down; the label bar
  // right of the text.
  const QPoint frame(int(b.blockLeft) + 1, int(b.blockTop + b.blockHeight / 2));
  EXPECT_EQ(image.pixelColor(frame), QColor(224, 128, 0));
  const QPoint bar(int(b.blockLeft + b.blockWidth - 10), int(b.labelTop + b.labelHeight / 2));
  EXPECT_EQ(image.pixelColor(bar), QColor(224, 128, 0));
  // Inside the picture: nothing.
  const QPoint inside(int(b.pictureLeft + b.pictureWidth / 2), int(b.pictureTop + 100));
  EXPECT_EQ(image.pixelColor(inside).alpha(), 0);
  const mv::CellBox p = mv::cellBox(mv::layoutAt(0).cells[1], 1280, 720, true);
  EXPECT_EQ(image.pixelColor(int(p.blockLeft + p.blockWidth) - 1, int(p.pictureTop + 50)),
            QColor(192, 0, 0));
}

TEST(MultiviewOverlay, AlertBoxOverTheOutput) {
  MultiViewPlan plan = twoCells();
  plan.alert = "Recording stopped";
  const QImage image = mv::paintOverlay(plan, 1280, 720);
  const mv::CellBox p = mv::cellBox(mv::layoutAt(0).cells[1], 1280, 720, true);
  // A corner of the box, away from the text.
  const QColor c = image.pixelColor(int(p.pictureLeft + 0.1 * p.pictureWidth) + 2,
                                    int(p.pictureTop + 4) + 2);
  EXPECT_EQ(c.alpha(), 224);
  EXPECT_NEAR(c.red(), 200, 1);
}

// The overlay is drawn only inside its rectangles: they must hold every
// pixel it paints (labels, tally frames, an alert whose text runs past its
// box) and never overlap, or a pixel would be blended twice.
TEST(MultiviewOverlay, ItsRectanglesHoldEveryPaintedPixelOnce) {
  struct Case {
    const char* what;
    int layout, width, height;
    bool titlesOnTop;
    const char* alert;
  };
  const Case cases[] = {
      {"preview / output + 10 inputs, labels on top, 1080p", 9, 1920, 1080, true, ""},
      {"the same at an odd size with labels below", 9, 1366, 768, false, ""},
      {"output large + 6 inputs with a long alert", 7, 1280, 720, true,
       "Recording stopped: the disk is full and nothing more can be written to it"},
      {"a 5 x 5 grid, small", 11, 640, 360, false, "Stream lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiViewPlan plan;
    plan.layout = c.layout;
    plan.titlesOnTop = c.titlesOnTop;
    plan.alert = c.alert;
    const std::size_t cells = mv::layoutAt(c.layout).cells.size();
    for (std::size_t i = 0; i < cells; ++i) {
      MultiViewTile tile;
      tile.key = i == 1 ? "output" : "in";
      tile.label = i % 4 == 3 ? "" : "Input " + std::to_string(i) + " with a title longer than its cell";
      tile.tally = static_cast<int>(i % 3);
      plan.tiles.push_back(tile);
    }
    const QImage image = mv::paintOverlay(plan, c.width, c.height);
    std::vector<int> covered(static_cast<std::size_t>(c.width) * c.height);
    const auto at = [&](int x, int y) -> int& { return covered[static_cast<std::size_t>(y) * c.width + x]; };
    for (const QRect& r : mv::overlayRects(plan, c.width, c.height)) {
      ASSERT_TRUE(QRect(0, 0, c.width, c.height).contains(r)) << r.x() << "," << r.y();
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
          ASSERT_EQ(at(x, y), 0) << "overlap at " << x << "," << y;
          at(x, y) = 1;
        }
    }
    int outside = 0, painted = 0, kept = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool on = qAlpha(image.pixel(x, y)) != 0;
        painted += on;
        kept += at(x, y);
        outside += on && at(x, y) == 0;
      }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(painted, 0);
    // And they leave most of the frame out.
    EXPECT_LT(kept, c.width * c.height / 2);
  }
}

TEST(MultiviewOverlay, PaintedOnlyWhenTheKeyOrSizeChanges) {
  test::LoggingGpu gpu;
  setGpu(&gpu);
  {
    render::Compositor comp(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp.init(nullptr));
    comp.setOutputSize(640, 360);
    FramePlan plan;
    plan.multiview1 = twoCells();
    auto post = [&] {
      FramePlan copy = plan;
      comp.post(std::move(copy));
    };
    post();
    post();
    post();
    EXPECT_EQ(comp.overlayPaints(), 1);
    // Meters and the pictures themselves do not repaint it.
    plan.multiview1->tiles[0].levels = {0.5f, 0.5f};
    post();
    EXPECT_EQ(comp.overlayPaints(), 1);
    plan.multiview1->tiles[1].label = "Program";
    post();
    EXPECT_EQ(comp.overlayPaints(), 2);
    plan.multiview2 = plan.multiview1;
    post();
    EXPECT_EQ(comp.overlayPaints(), 3);  // the second multiview has its own
    comp.setOutputSize(320, 180);
    post();
    EXPECT_EQ(comp.overlayPaints(), 5);
    // Per multiview: a black rectangle under the empty cell alone (the
    // preview and the program are opaque pictures), and for the one cell
    // with meters two bar backgrounds and two levels; those two pictures
    // and the overlay's rectangles go in by the Copy program.
    gpu.clearLog();
    post();
    int fills = 0;
    for (const auto& d : gpu.draws) fills += d.textures.empty() ? 1 : 0;
    EXPECT_EQ(fills, 2 * (1 + 4));
    EXPECT_EQ(gpu.drawsOf(Prog::Copy),
              2 * (2 + static_cast<int>(mv::overlayRects(*plan.multiview1, 320, 180).size())));
  }
  setGpu(nullptr);
}

}  // namespace
}  // namespace brv
