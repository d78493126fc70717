// The multiview's cells on each real back end: a plain input on preview
// goes from its frame straight into its cell, at the cell's size, and looks
// as the preview drawn whole and scaled into the cell.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/compositor.h"
#include "render/compositor/frame_log.h"
#include "render/compositor/multiview_drawing.h"

namespace brv {
namespace {

class MultiviewPicture : public test::PictureTest {};

TEST_P(MultiviewPicture, APlainInputOnPreviewGoesStraightIntoItsCellAndLooksAsThePreview) {
  // The multiview with the big preview and program cells; an input of the
  // Preview type makes the frame draw the whole preview before it.
  const auto multiview = [&](bool previewDrawnWhole, std::vector<std::string>* drawn) {
    render::Compositor comp;
    EXPECT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);
    auto state = std::make_shared<FrameState>();
    InputState clip, other;
    clip.key = "clip";
    clip.type = "Video";
    other.key = "other";
    other.type = "Colour";
    state->inputs = {clip, other};
    state->index = {{"clip", 0}, {"other", 1}};
    if (previewDrawnWhole) {
      InputState copy;
      copy.key = "copy";
      copy.type = "Preview";
      state->index["copy"] = state->inputs.size();
      state->inputs.push_back(copy);
    }
    state->sources["clip"].frame = test::rampFrame(320, 180);
    QImage grey(16, 9, QImage::Format_RGBA8888);
    grey.fill(QColor(90, 90, 90));
    state->sources["other"].frame = test::frameOf(grey);
    FramePlan plan;
    plan.main.active = "other";
    plan.previewKey = "clip";
    MultiViewPlan cells;
    cells.layout = 8;  // Preview / Output
    cells.tiles.resize(2);
    cells.tiles[0].key = "preview";
    cells.tiles[1].key = "output";
    plan.multiview1 = cells;
    plan.state = state;
    comp.post(std::move(plan));
    *drawn = comp.viewsDrawn();
    return comp.readImage(ViewKind{ViewKind::kMultiView, {}, 0});
  };
  std::vector<std::string> straightViews, wholeViews;
  const QImage straight = multiview(false, &straightViews);
  const QImage whole = multiview(true, &wholeViews);
  EXPECT_EQ(std::count(straightViews.begin(), straightViews.end(), "preview"), 0);
  EXPECT_EQ(std::count(wholeViews.begin(), wholeViews.end(), "preview"), 1);
  ASSERT_EQ(straight.size(), QSize(320, 180));
  ASSERT_EQ(whole.size(), straight.size());
  // The preview cell's picture, less its edge pixels, and the frame outside
  // the cells.
  const render::multiview::CellBox b =
      render::multiview::cellBox(render::multiview::layoutAt(8).cells[0], 320, 180, true);
  const QRect inside(static_cast<int>(b.pictureLeft) + 1, static_cast<int>(b.pictureTop) + 1,
                     static_cast<int>(b.pictureWidth) - 2, static_cast<int>(b.pictureHeight) - 2);
  EXPECT_LE(test::largestDifference(straight.copy(inside), whole.copy(inside)), 2);
  EXPECT_EQ(test::largestDifference(straight.copy(0, 0, 320, 30), whole.copy(0, 0, 320, 30)), 0);
  // Not black: the picture is there.
  const QColor centre = straight.pixelColor(inside.center());
  EXPECT_GT(centre.red() + centre.green() + centre.blue(), 150);
}

// An input with a layer is drawn at its cell's size into a target of that
// size, and looks as its full-size target scaled into the cell (which it
// has when another input carries it as a layer, so the program draws it
// through its target).
TEST_P(MultiviewPicture, AnInputWithALayerDrawnAtItsCellsSizeLooksAsItsTargetScaled) {
  const auto multiview = [&](bool throughTarget, std::vector<std::string>* targets) {
    render::Compositor comp;
    EXPECT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);
    auto state = std::make_shared<FrameState>();
    InputState bg, top;
    bg.key = "bg";
    bg.type = "Video";
    top.key = "top";
    top.type = "Image";
    // The layer over the whole frame, seen through.
    bg.layers[0].input = "top";
    state->inputs = {bg, top};
    state->index = {{"bg", 0}, {"top", 1}};
    if (throughTarget) {
      InputState holder;
      holder.key = "holder";
      holder.type = "Colour";
      holder.layers[0].input = "bg";
      state->index["holder"] = state->inputs.size();
      state->inputs.push_back(holder);
    }
    state->sources["bg"].frame = test::rampFrame(320, 180);
    QImage seeThrough(32, 18, QImage::Format_RGBA8888);
    for (int y = 0; y < seeThrough.height(); ++y)
      for (int x = 0; x < seeThrough.width(); ++x) seeThrough.setPixel(x, y, qRgba(200, 40 + 4 * y, 100 + 2 * x, 128));
    state->sources["top"].frame = test::frameOf(seeThrough);
    FramePlan plan;
    plan.main.active = "bg";
    MultiViewPlan cells;
    cells.layout = 5;  // 3 x 3
    cells.tiles.resize(1);
    cells.tiles[0].key = "bg";
    plan.multiview1 = cells;
    plan.state = state;
    comp.post(std::move(plan));
    for (const auto& [texture, name] : comp.targetNames()) targets->push_back(name);
    return comp.readImage(ViewKind{ViewKind::kMultiView, {}, 0});
  };
  std::vector<std::string> atSize, whole;
  const QImage cell = multiview(false, &atSize);
  const QImage scaled = multiview(true, &whole);
  const auto has = [](const std::vector<std::string>& names, const std::string& prefix) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has(atSize, "cell:bg|"));
  EXPECT_FALSE(has(atSize, "input:bg"));
  EXPECT_TRUE(has(whole, "input:bg"));
  ASSERT_EQ(cell.size(), QSize(320, 180));
  ASSERT_EQ(scaled.size(), cell.size());
  const render::multiview::CellBox b =
      render::multiview::cellBox(render::multiview::layoutAt(5).cells[0], 320, 180, true);
  const QRect inside(static_cast<int>(b.pictureLeft) + 1, static_cast<int>(b.pictureTop) + 1,
                     static_cast<int>(b.pictureWidth) - 2, static_cast<int>(b.pictureHeight) - 2);
  EXPECT_LE(test::largestDifference(cell.copy(inside), scaled.copy(inside)), 2);
  // The layer is there: red over the ramp.
  EXPECT_GT(qRed(cell.pixel(inside.center())), 110);
}

// On a software renderer the cells of plain YUV pictures are drawn by the
// CPU with the background, scaled up into the large cells and down into
// the small ones; the multiview looks as the device draws it, for I420 and
// NV12 frames stored either way up. The program (a frame larger than the
// output, scaled down by the CPU) and the preview come from the CPU too, so
// the device draws nothing.
TEST_P(MultiviewPicture, YuvCellsFromTheCpuLookAsTheDeviceDrawsThem) {
  struct Case {
    bool nv12, topDown;
  };
  for (const Case& c : {Case{false, true}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.nv12 ? "NV12" : "I420") + (c.topDown ? " top down" : " bottom up"));
    const auto multiview = [&](bool cpu, std::uint64_t* draws) {
      render::Compositor comp;
      EXPECT_TRUE(comp.init(nullptr));
      comp.setOutputSize(1280, 720);
      comp.setCpuPictures(cpu);
      auto state = std::make_shared<FrameState>();
      InputState clip, other;
      clip.key = "clip";
      clip.type = "Video";
      other.key = "other";
      other.type = "Video";
      state->inputs = {clip, other};
      state->index = {{"clip", 0}, {"other", 1}};
      state->sources["clip"].frame = test::rampFrame(320, 180, c.nv12, c.topDown);
      state->sources["other"].frame = test::rampFrame(1920, 1080, c.nv12, c.topDown);
      FramePlan plan;
      plan.main.active = "other";
      plan.previewKey = "clip";
      MultiViewPlan cells;
      cells.layout = 9;  // Preview / Output + 10 Inputs
      cells.tiles.resize(4);
      cells.tiles[0].key = "preview";
      cells.tiles[1].key = "output";
      cells.tiles[2].key = "clip";
      cells.tiles[3].key = "other";
      cells.tiles[3].levels = {0.5f, 0.2f};
      plan.multiview1 = cells;
      plan.state = state;
      const std::uint64_t before = gpu()->counts().draws;
      comp.post(std::move(plan));
      *draws = gpu()->counts().draws - before;
      return comp.readImage(ViewKind{ViewKind::kMultiView, {}, 0});
    };
    std::uint64_t cpuDraws = 0, deviceDraws = 0;
    const QImage fromCpu = multiview(true, &cpuDraws);
    const QImage fromDevice = multiview(false, &deviceDraws);
    ASSERT_EQ(fromCpu.size(), QSize(1280, 720));
    ASSERT_EQ(fromDevice.size(), fromCpu.size());
    EXPECT_LE(test::largestDifference(fromCpu, fromDevice), 2);
    // The CPU's cells are pictures, not the background.
    const render::multiview::CellBox b =
        render::multiview::cellBox(render::multiview::layoutAt(9).cells[3], 1280, 720, true);
    const QColor centre = fromCpu.pixelColor(QPoint(static_cast<int>(b.pictureLeft + b.pictureWidth / 4),
                                                    static_cast<int>(b.pictureTop + b.pictureHeight / 2)));
    EXPECT_GT(centre.red() + centre.green() + centre.blue(), 150);
    // The OpenGL device takes the CPU's pixels.
    if (GetParam() == test::BackEnd::Gl) {
      EXPECT_EQ(cpuDraws, 0u);
      EXPECT_GT(deviceDraws, 0u);
    }
  }
}

// With the program's picture made by the CPU and every cell a YUV picture,
// the CPU makes the whole multiview: the program's cell scaled from the
// program's pixels (or, with the program read elsewhere only by a smaller
// monitor and so not made at the output size, from its cut's frame), the
// meters and the labels and tally frames blended over the cells; with an
// alert the device draws the overlay after them. Either way it looks as
// the device draws it.
TEST_P(MultiviewPicture, AMultiviewAllFromTheCpuLooksAsTheDeviceDrawsIt) {
  std::uint64_t uploadedUnmonitored = 0;
  for (const bool monitored : {false, true})
    for (const std::string alert : {"", "ALERT"}) {
      SCOPED_TRACE(alert.empty() ? "no alert" : "with an alert");
      SCOPED_TRACE(monitored ? "the program monitored at a smaller size" : "no program monitor");
      std::uint64_t uploaded = 0;
      const auto multiview = [&](bool cpu, std::uint64_t* draws) {
        render::Compositor comp;
        EXPECT_TRUE(comp.init(nullptr));
        comp.setOutputSize(1280, 720);
        comp.setCpuPictures(cpu);
        if (monitored) comp.display(ViewKind{ViewKind::kOutput, {}}, 320, 180);
        auto state = std::make_shared<FrameState>();
        InputState clip, other, small;
        clip.key = "clip";
        clip.type = "Video";
        other.key = "other";
        other.type = "Video";
        small.key = "small";
        small.type = "Video";
        state->inputs = {clip, other, small};
        state->index = {{"clip", 0}, {"other", 1}, {"small", 2}};
        state->sources["clip"].frame = test::rampFrame(1280, 720, false, true);
        state->sources["other"].frame = test::rampFrame(1920, 1080, true, false);
        state->sources["small"].frame = test::rampFrame(320, 180, false, false);
        FramePlan plan;
        plan.main.active = "clip";
        plan.previewKey = "small";
        MultiViewPlan cells;
        cells.layout = 9;  // Preview / Output + 10 Inputs
        cells.alert = alert;
        cells.tiles.resize(4);
        const char* keys[] = {"preview", "output", "clip", "other"};
        for (int i = 0; i < 4; ++i) {
          cells.tiles[i].key = keys[i];
          cells.tiles[i].label = std::string("Camera ") + keys[i];
          cells.tiles[i].tally = i == 0 || i == 3 ? 1 : 2;
        }
        cells.tiles[1].levels = {0.7f, 0.05f};
        cells.tiles[3].levels = {0.5f, 0.2f};
        plan.multiview1 = cells;
        plan.state = state;
        const std::uint64_t before = gpu()->counts().draws;
        comp.post(std::move(plan));
        *draws = gpu()->counts().draws - before;
        render::FrameRecord last;
        comp.frameLog().read(comp.frameLog().count() - 1, last);
        uploaded = last.uploaded;
        return comp.readImage(ViewKind{ViewKind::kMultiView, {}, 0});
      };
      std::uint64_t cpuDraws = 0, deviceDraws = 0;
      const QImage fromCpu = multiview(true, &cpuDraws);
      // Monitored, the program's 1280 x 720 picture gives way to the
      // monitor's 320 x 180 (the CPU's pictures each go up once).
      if (!monitored && alert.empty()) uploadedUnmonitored = uploaded;
      if (monitored && alert.empty() && GetParam() == test::BackEnd::Gl) {
        EXPECT_EQ(uploadedUnmonitored - uploaded, std::uint64_t(1280 * 720 - 320 * 180) * 4);
      }
      const QImage fromDevice = multiview(false, &deviceDraws);
      ASSERT_EQ(fromCpu.size(), QSize(1280, 720));
      ASSERT_EQ(fromDevice.size(), fromCpu.size());
      EXPECT_LE(test::largestDifference(fromCpu, fromDevice), 2);
      // The OpenGL device takes the CPU's pixels: nothing drawn but the
      // overlay with the alert.
      if (GetParam() == test::BackEnd::Gl) {
        EXPECT_GT(deviceDraws, 10u);
        if (alert.empty()) {
          EXPECT_EQ(cpuDraws, 0u);
        } else {
          EXPECT_GT(cpuDraws, 0u);
        }
      }
    }
}

// A still's cell is drawn into a target of the cell's pixels once and
// copied from there while its picture stays; it looks as the input's
// full-size target scaled into the cell (which an input drawn apart has),
// and shows a new picture as soon as one comes.
TEST_P(MultiviewPicture, AStillsCellKeptInItsOwnTargetLooksAsItsTargetScaled) {
  QImage seeThrough(64, 36, QImage::Format_RGBA8888);
  for (int y = 0; y < seeThrough.height(); ++y)
    for (int x = 0; x < seeThrough.width(); ++x)
      seeThrough.setPixel(x, y, qRgba(40 + 3 * x, 200 - 4 * y, 90 + 2 * x, 120 + 3 * y));
  QImage green(64, 36, QImage::Format_RGBA8888);
  green.fill(QColor(20, 220, 40));
  const auto multiview = [&](bool apart, std::vector<std::string>* targets) {
    render::Compositor comp;
    EXPECT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);
    auto state = std::make_shared<FrameState>();
    InputState still;
    still.key = "still";
    still.type = "Image";
    // Drawn through its own target, as the cell was before it had one.
    still.flattenLayers = apart;
    state->inputs = {still};
    state->index = {{"still", 0}};
    state->sources["still"].frame = test::frameOf(seeThrough);
    state->sources["still"].generation = 1;
    MultiViewPlan cells;
    cells.layout = 5;  // 3 x 3
    cells.tiles.resize(1);
    cells.tiles[0].key = "still";
    std::vector<QImage> pictures;
    for (int frame = 1; frame <= 4; ++frame) {
      if (frame == 4) {
        auto next = std::make_shared<FrameState>(*state);
        next->sources["still"].frame = test::frameOf(green);
        next->sources["still"].generation = 2;
        state = next;
      }
      FramePlan plan;
      plan.sequence = frame;
      plan.main.active = "still";
      plan.multiview1 = cells;
      plan.state = state;
      comp.post(std::move(plan));
      if (frame >= 3) pictures.push_back(comp.readImage(ViewKind{ViewKind::kMultiView, {}, 0}));
    }
    for (const auto& [texture, name] : comp.targetNames()) targets->push_back(name);
    return pictures;
  };
  std::vector<std::string> keptNames, apartNames;
  const std::vector<QImage> kept = multiview(false, &keptNames);
  const std::vector<QImage> apart = multiview(true, &apartNames);
  const auto has = [](const std::vector<std::string>& names, const std::string& part) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(part) != n.npos; });
  };
  EXPECT_TRUE(has(keptNames, "still:still|"));
  EXPECT_FALSE(has(apartNames, "still:still|"));
  ASSERT_EQ(kept.size(), 2u);
  ASSERT_EQ(apart.size(), 2u);
  const render::multiview::CellBox b =
      render::multiview::cellBox(render::multiview::layoutAt(5).cells[0], 320, 180, true);
  const QRect inside(static_cast<int>(b.pictureLeft) + 1, static_cast<int>(b.pictureTop) + 1,
                     static_cast<int>(b.pictureWidth) - 2, static_cast<int>(b.pictureHeight) - 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "the first picture, kept" : "the next picture");
    ASSERT_EQ(kept[i].size(), QSize(320, 180));
    EXPECT_LE(test::largestDifference(kept[i].copy(inside), apart[i].copy(inside)), 2);
  }
  // Over black, then the new picture in place of the kept one.
  EXPECT_GT(qRed(kept[0].pixel(inside.center())), 40);
  EXPECT_GT(qGreen(kept[1].pixel(inside.center())), 200);
  EXPECT_LT(qRed(kept[1].pixel(inside.center())), 40);
}

// After a slow frame the multiview keeps its last picture, bit for bit,
// while the program shows the new one exactly as a frame that drew both; the
// frame after draws the multiview again, exactly as it is drawn at once.
// Every frame here is slow, so they take turns, whatever the machine's load.
TEST_P(MultiviewPicture, AfterASlowFrameTheMultiviewKeepsItsPictureAndTheProgramMovesOn) {
  const std::shared_ptr<const VideoFrame> pictures[] = {test::rampFrame(640, 360, false, true),
                                                        test::rampFrame(1280, 720, true, false),
                                                        test::rampFrame(320, 180, false, false)};
  const auto planOf = [](const std::shared_ptr<const VideoFrame>& picture) {
    auto state = std::make_shared<FrameState>();
    InputState clip;
    clip.key = "clip";
    clip.type = "Video";
    state->inputs = {clip};
    state->index = {{"clip", 0}};
    state->sources["clip"].frame = picture;
    FramePlan plan;
    plan.main.active = "clip";
    MultiViewPlan cells;
    cells.layout = 9;
    cells.tiles.resize(3);
    cells.tiles[0].key = "preview";
    cells.tiles[1].key = "output";
    cells.tiles[2].key = "clip";
    plan.multiview1 = cells;
    plan.state = state;
    return plan;
  };
  const ViewKind multiview{ViewKind::kMultiView, {}, 0};
  const ViewKind program{ViewKind::kOutput, {}};
  // Each picture drawn at once: the first frame of a compositor is never
  // held.
  std::vector<QImage> drawnMultiview, drawnProgram;
  for (const auto& picture : pictures) {
    render::Compositor comp;
    ASSERT_TRUE(comp.init(nullptr));
    comp.setOutputSize(640, 360);
    comp.post(planOf(picture));
    drawnMultiview.push_back(comp.readImage(multiview));
    drawnProgram.push_back(comp.readImage(program));
  }
  render::Compositor comp;
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(640, 360);
  comp.multiviewGivesWay = true;  // as the application's compositor
  QImage shown;
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const int picture = frame % 3;
    comp.stallMs = 40;  // more than a period
    comp.post(planOf(pictures[picture]));
    const bool held = comp.frameLog().snapshot(0).back().flags & render::kMultiviewHeld;
    EXPECT_EQ(held, frame % 2 == 1);
    const QImage now = comp.readImage(multiview);
    ASSERT_EQ(now.size(), QSize(640, 360));
    EXPECT_EQ(test::largestDifference(now, held ? shown : drawnMultiview[picture]), 0);
    EXPECT_EQ(test::largestDifference(comp.readImage(program), drawnProgram[picture]), 0);
    shown = now;
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, MultiviewPicture,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
