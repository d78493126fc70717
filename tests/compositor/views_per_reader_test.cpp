// Which views a frame draws for the readers it has: the program always (with
// the CPU's pictures, at their size when only smaller views read it), the
// preview only when something reads it this frame (a monitor copy, a
// capture, an input that shows it, a one-off read; a multiview tile draws
// a plain input on preview straight into itself), each
// Mix input's preview likewise, the multiviews only when planned, an input
// or layer view only in the frames a monitor asked for its copy.
#include <gtest/gtest.h>

#include <functional>

#include "logging_gpu.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

using Views = std::vector<std::string>;

class ViewsPerReader : public ::testing::Test {
 protected:
  void SetUp() override {
    setGpu(&gpu);
    comp = std::make_unique<render::Compositor>(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp->init(nullptr));
    comp->setOutputSize(320, 180);
    scene.add("a");
    scene.add("b");
    scene.snap("a", test::solidFrame(16, 9, 255, 0, 0));
    scene.snap("b", test::solidFrame(16, 9, 0, 0, 255));
  }
  void TearDown() override {
    comp.reset();
    EXPECT_EQ(gpu.liveTextures.load(), 0);
    setGpu(nullptr);
  }
  // One frame with "a" on program and "b" on preview, both live; the
  // watched views' monitors ask for their copies before it, as views that
  // repaint on every frame do.
  void frame(const std::function<void(FramePlan&)>& change = {}) {
    scene.advance();
    for (const ViewKind& view : watched) comp->display(view, watchWidth, watchHeight);
    gpu.clearLog();
    FramePlan plan;
    plan.main.active = "a";
    plan.previewKey = "b";
    if (change) change(plan);
    plan.state = scene.state;
    comp->post(std::move(plan));
  }
  // Draws in the last frame into a target, from a texture when given.
  int drawsInto(const std::string& target, const std::string& from = {}) {
    const auto names = comp->targetNames();
    const auto name = [&](const GpuTex* t) {
      const auto found = names.find(t);
      return found == names.end() ? std::string("?") : found->second;
    };
    int n = 0;
    for (const auto& d : gpu.draws)
      n += name(gpu.targetOf(d)) == target &&
                   (from.empty() || (!d.textures.empty() && name(d.textures[0]) == from))
               ? 1
               : 0;
    return n;
  }
  static void capture(render::Compositor& c, const ViewKind& view) {
    Compositor::Bytes bytes;
    c.capture("reader", view, 64, 36, CaptureFormat::Rgba, bytes, nullptr);
  }

  test::LoggingGpu gpu;
  std::unique_ptr<render::Compositor> comp;
  test::SceneBuilder scene;
  std::vector<ViewKind> watched;
  // The size the watched views are shown at; smaller than the output, a
  // view of a plain input is drawn straight at that size.
  int watchWidth = 64, watchHeight = 36;
};

TEST_F(ViewsPerReader, AFrameDrawsTheViewsItsReadersTake) {
  const ViewKind preview{ViewKind::kPreview, {}};
  ViewKind previewLevels = preview;
  previewLevels.black = 16;
  struct Case {
    const char* readers;
    std::function<void(render::Compositor&, test::SceneBuilder&)> reader;
    std::function<void(FramePlan&)> plan;
    Views drawn;
  };
  const auto tiles = [](std::vector<std::string> keys) {
    MultiViewPlan m;
    for (const std::string& key : keys) {
      MultiViewTile tile;
      tile.key = key;
      m.tiles.push_back(tile);
    }
    return m;
  };
  // A Mix input "m" with "a" on its program and "b" on its preview.
  const auto withMix = [](FramePlan& p) {
    MixPlan mix;
    mix.key = "m";
    mix.program.active = "a";
    mix.previewKey = "b";
    p.mixes.push_back(mix);
  };
  const Case cases[] = {
      {"none: the preview is hidden and no multiview is captured", {}, {}, {"program"}},
      {"a monitor copy of the preview",
       [&](render::Compositor& c, test::SceneBuilder&) { c.display(preview, 64, 36); },
       {},
       {"program", "preview"}},
      {"a monitor copy of the program",
       [](render::Compositor& c, test::SceneBuilder&) { c.display(ViewKind{}, 64, 36); },
       {},
       {"program"}},
      {"a capture of the preview",
       [&](render::Compositor& c, test::SceneBuilder&) { capture(c, preview); },
       {},
       {"program", "preview"}},
      {"a capture of the preview's levels",
       [&](render::Compositor& c, test::SceneBuilder&) { capture(c, previewLevels); },
       {},
       {"program", "preview"}},
      {"an output's capture of the program",
       [](render::Compositor& c, test::SceneBuilder&) { capture(c, ViewKind{}); },
       {},
       {"program"}},
      // A plain input on preview goes straight into the tile at its size.
      {"a multiview with a preview tile", {},
       [&](FramePlan& p) { p.multiview1 = tiles({"preview", "a"}); },
       {"program", "multiview1"}},
      {"a multiview with a preview tile and a monitor copy of the preview",
       [&](render::Compositor& c, test::SceneBuilder&) { c.display(preview, 64, 36); },
       [&](FramePlan& p) { p.multiview1 = tiles({"preview", "a"}); },
       {"program", "multiview1", "preview"}},
      {"a multiview without one", {},
       [&](FramePlan& p) { p.multiview2 = tiles({"output", "a", "b"}); },
       {"program", "multiview2"}},
      {"a Preview input",
       [](render::Compositor&, test::SceneBuilder& s) { s.add("pre", "Preview"); },
       {},
       {"program", "preview"}},
      {"a Mix input whose preview nobody reads", {}, withMix, {"mix:m", "program"}},
      {"a monitor copy of a Mix input's preview",
       [](render::Compositor& c, test::SceneBuilder&) {
         c.display(ViewKind{ViewKind::kMixPreview, "m"}, 64, 36);
       },
       withMix,
       {"mix:m", "program", "mixPreview:m"}},
      {"a capture of a Mix input's preview",
       [](render::Compositor& c, test::SceneBuilder&) {
         capture(c, ViewKind{ViewKind::kMixPreview, "m"});
       },
       withMix,
       {"mix:m", "program", "mixPreview:m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readers);
    TearDown();
    scene = test::SceneBuilder{};
    SetUp();
    if (c.reader) c.reader(*comp, scene);
    frame(c.plan);
    EXPECT_EQ(comp->viewsDrawn(), c.drawn);
    const bool previewDrawn = std::count(c.drawn.begin(), c.drawn.end(), "preview") == 1;
    // Drawn once, from its input, into the preview or straight into the
    // reader's own picture at its size; nothing at all when nobody reads it.
    EXPECT_EQ(drawsInto("preview") + drawsInto("copy:0||0|64x36", "converted:b") +
                  drawsInto("capture:reader", "converted:b"),
              previewDrawn ? 1 : 0);
    const bool mixPreviewDrawn = std::count(c.drawn.begin(), c.drawn.end(), "mixPreview:m") == 1;
    EXPECT_EQ(drawsInto("mixPreview:m"), mixPreviewDrawn ? 1 : 0);
  }
}

TEST_F(ViewsPerReader, TheFrameStopsDrawingAPreviewNoLongerShownAndAOneOffReadDrawsIt) {
  watched = {ViewKind{ViewKind::kPreview, {}}};
  frame();
  frame();
  EXPECT_EQ(comp->viewsDrawn(), (Views{"program", "preview"}));
  // The monitor is hidden: it stops asking for its copy, which the next
  // frame no longer draws; it expires later.
  watched.clear();
  frame();
  EXPECT_EQ(comp->viewsDrawn(), Views{"program"});
  EXPECT_EQ(drawsInto("preview"), 0);
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_EQ(comp->monitorCopyCount(), 0u);

  // A one-off read after the frame draws the preview of that frame for it.
  const QImage image = comp->readSmall(ViewKind{ViewKind::kPreview, {}}, 32, 18);
  EXPECT_FALSE(image.isNull());
  EXPECT_EQ(comp->viewsDrawn(), (Views{"program", "preview"}));
  EXPECT_EQ(drawsInto("preview"), 1);
  // Read again in the same frame, it is not drawn again.
  comp->readSmall(ViewKind{ViewKind::kPreview, {}}, 32, 18);
  EXPECT_EQ(comp->viewsDrawn(), (Views{"program", "preview"}));

  // Shown again, it is drawn again every frame.
  watched = {ViewKind{ViewKind::kPreview, {}}};
  frame();
  frame();
  EXPECT_EQ(comp->viewsDrawn(), (Views{"program", "preview"}));
}

// The preview's plain input goes straight into the preview, without a
// full-frame target of its own, unless that target is drawn this frame all
// the same; one drawn later in the frame makes the preview copy it from then
// on, while the input stays on preview.
TEST_F(ViewsPerReader, APlainPreviewInputIsDrawnStraightUnlessItsOwnTargetIsDrawn) {
  const ViewKind preview{ViewKind::kPreview, {}};
  watched = {preview};
  // Shown at the output's size, the full-size preview is drawn.
  watchWidth = 320;
  watchHeight = 180;
  frame();
  EXPECT_EQ(drawsInto("preview", "converted:b"), 1);
  EXPECT_EQ(drawsInto("input:b"), 0);

  frame([](FramePlan& p) { p.viewInputs = {"b"}; });
  EXPECT_EQ(drawsInto("preview", "input:b"), 1);
  EXPECT_EQ(drawsInto("preview", "converted:b"), 0);

  // A monitor copy of the input reads its target after the preview's copy.
  watched.push_back(ViewKind{ViewKind::kInput, "b"});
  frame();
  EXPECT_EQ(drawsInto("preview", "converted:b"), 1);
  EXPECT_EQ(drawsInto("input:b", "converted:b"), 1);
  frame();
  EXPECT_EQ(drawsInto("preview", "input:b"), 1);
  EXPECT_EQ(drawsInto("preview", "converted:b"), 0);

  // Another input on preview is drawn straight again.
  scene.add("c");
  scene.snap("c", test::solidFrame(16, 9, 0, 255, 0));
  frame([](FramePlan& p) { p.previewKey = "c"; });
  EXPECT_EQ(drawsInto("preview", "converted:c"), 1);
}

// A monitor that shows an input or a layer view asks for its copy before
// each frame it repaints on (every frame for a monitor, every other one for
// a thumbnail): the frame draws the view, once, and the copy from it, only
// then. A held interest (how such monitors used to keep their view) draws
// the view every frame, whether or not anyone paints it.
// A monitor or capture smaller than the output showing the preview or an
// input's view, of a plain input, draws that input straight into its own
// picture at its size: no full-size target is drawn or read, and the program
// draws its input straight all the same. A view whose full-size picture the
// frame draws anyway, or one with levels, is copied from that picture.
TEST_F(ViewsPerReader, AViewShownSmallerThanTheOutputIsDrawnAtItsSize) {
  struct Case {
    const char* reader;
    ViewKind view;
    bool capture;
    std::function<void(FramePlan&)> plan;
    std::string into, from;  // the one draw of the view's picture
    Views drawn;
  };
  ViewKind previewLevels{ViewKind::kPreview, {}};
  previewLevels.white = 235;
  const Case cases[] = {
      {"a monitor of the preview", ViewKind{ViewKind::kPreview, {}}, false, {}, "copy:0||0|64x36",
       "converted:b", {"program", "preview"}},
      {"a capture of the preview", ViewKind{ViewKind::kPreview, {}}, true, {}, "capture:reader",
       "converted:b", {"program", "preview"}},
      {"a monitor of an input", ViewKind{ViewKind::kInput, "b"}, false, {}, "copy:2|b|0|64x36",
       "converted:b", {"program", "input:b"}},
      {"a monitor of the program's input", ViewKind{ViewKind::kInput, "a"}, false, {},
       "copy:2|a|0|64x36", "converted:a", {"program", "input:a"}},
      {"a capture of an input", ViewKind{ViewKind::kInput, "b"}, true, {}, "capture:reader",
       "converted:b", {"program", "input:b"}},
      {"a monitor of an input whose target an interest draws", ViewKind{ViewKind::kInput, "b"},
       false, [](FramePlan& p) { p.viewInputs = {"b"}; }, "input:b", "converted:b",
       {"program", "input:b"}},
      {"a capture of the preview's levels", previewLevels, true, {}, "preview", "converted:b",
       {"program", "preview"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    TearDown();
    scene = test::SceneBuilder{};
    SetUp();
    for (int i = 0; i < 2; ++i) {
      if (c.capture)
        capture(*comp, c.view);
      else
        comp->display(c.view, 64, 36);
      frame(c.plan);
    }
    EXPECT_EQ(comp->viewsDrawn(), c.drawn);
    EXPECT_EQ(drawsInto(c.into, c.from), 1);
    EXPECT_EQ(drawsInto("program", "converted:a"), 1);
    EXPECT_EQ(drawsInto("input:a"), 0);
    if (c.into != "preview") {
      EXPECT_EQ(drawsInto("preview"), 0);
    }
    if (c.into != "input:b") {
      EXPECT_EQ(drawsInto("input:b"), 0);
    }
  }
}

// Where the CPU makes the pictures, a program that only views smaller than
// the output read (the program monitor with nothing recorded) is not drawn
// at the output size: each view draws its input at its own size. Whatever
// reads it whole has it drawn: a capture at the output size, an Output
// input, a multiview, a transition. An Output input that comes after such
// frames shows nothing in its first frame, not the program copy's old
// picture, and the program copy from the next frame on.
TEST_F(ViewsPerReader, WithCpuPicturesAProgramOnlySmallerViewsReadIsDrawnAtTheirSize) {
  Compositor::Bytes bytes;
  struct Case {
    const char* readers;
    std::function<void()> more;
    std::function<void(FramePlan&)> plan;
    bool whole;
  };
  const Case cases[] = {
      {"the program monitor alone", {}, {}, false},
      {"and a recording at the output size",
       [&] {
         comp->capture("recording", ViewKind{ViewKind::kOutput, {}}, 320, 180, CaptureFormat::Nv12,
                       bytes, nullptr);
       },
       {},
       true},
      {"and an Output input", [&] { scene.add("copy", "Output"); }, {}, true},
      {"and a multiview", {}, [](FramePlan& p) { p.multiview1 = MultiViewPlan{}; }, true},
      {"during a transition",
       {},
       [](FramePlan& p) {
         TransitionPlan run;
         run.from = "a";
         run.to = "b";
         run.effectIndex = 1;
         run.position = 0.5;
         p.main.transition = run;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readers);
    TearDown();
    scene = test::SceneBuilder{};
    SetUp();
    comp->setCpuPictures(true);
    if (c.more) c.more();
    for (int i = 0; i < 2; ++i) {
      capture(*comp, ViewKind{ViewKind::kOutput, {}});
      frame(c.plan);
    }
    EXPECT_EQ(drawsInto("program") > 0, c.whole);
    if (!c.whole) {
      EXPECT_EQ(drawsInto("capture:reader", "converted:a"), 1);
    }
  }

  // An Output input on preview after frames that left the program undrawn.
  TearDown();
  scene = test::SceneBuilder{};
  SetUp();
  comp->setCpuPictures(true);
  for (int i = 0; i < 2; ++i) {
    capture(*comp, ViewKind{ViewKind::kOutput, {}});
    frame();
  }
  ASSERT_EQ(drawsInto("program"), 0);
  scene.add("copy", "Output");
  for (int shown : {0, 1}) {
    SCOPED_TRACE(shown ? "the frame after" : "its first frame");
    capture(*comp, ViewKind{ViewKind::kOutput, {}});
    capture(*comp, ViewKind{ViewKind::kPreview, {}});
    frame([](FramePlan& p) { p.previewKey = "copy"; });
    EXPECT_GT(drawsInto("program"), 0);
    EXPECT_EQ(drawsInto("preview", "programCopy"), shown);
  }
}

TEST_F(ViewsPerReader, AMonitorsInputOrLayerViewIsDrawnOnlyInTheFramesItRepaints) {
  const ViewKind inputB{ViewKind::kInput, "b"}, layers{ViewKind::kLayers, {}, 1};
  struct Case {
    const char* monitor;
    ViewKind view;
    int repaintEvery;  // 0: hidden, never repaints
    std::function<void(FramePlan&)> plan;
    std::string drawn;  // the view's name in viewsDrawn, and its target's
  };
  const Case cases[] = {
      {"a monitor of an input", inputB, 1, {}, "input:b"},
      {"a thumbnail of an input", inputB, 2, {}, "input:b"},
      {"a hidden thumbnail", inputB, 0, {}, "input:b"},
      {"a monitor of a layer view", layers, 1, {}, "layers:1"},
      {"a thumbnail of a layer view", layers, 3, {}, "layers:1"},
      {"an input view with an interest held", inputB, 0,
       [](FramePlan& p) { p.viewInputs = {"b"}; }, "input:b"},
      {"a thumbnail of the program's input, which the program draws straight in the others",
       ViewKind{ViewKind::kInput, "a"}, 2, {}, "input:a"},
  };
  // Monitors at the output's size (smaller ones draw a plain input at their
  // size, as the test above shows).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monitor);
    TearDown();
    scene = test::SceneBuilder{};
    SetUp();
    const bool interest = bool(c.plan);
    for (int i = 1; i <= 6; ++i) {
      SCOPED_TRACE(i);
      const bool repaints = c.repaintEvery > 0 && i % c.repaintEvery == 0;
      if (repaints) comp->display(c.view, 320, 180);
      frame(c.plan);
      Views drawn{"program"};
      int viewDraws = repaints || interest ? 1 : 0;
      if (c.view.key == "a") {
        // In the frames the copy is asked for, the program draws through
        // the input's own target, which the copy reads; in the others it
        // draws the input straight.
        EXPECT_EQ(drawsInto("program", "input:a"), repaints ? 1 : 0);
      } else if (viewDraws) {
        drawn.push_back(c.drawn);
      }
      EXPECT_EQ(comp->viewsDrawn(), drawn);
      EXPECT_EQ(drawsInto(c.drawn), viewDraws);
      EXPECT_EQ(drawsInto("copy:" + std::to_string(c.view.kind) + "|" + c.view.key + "|" +
                              std::to_string(c.view.index) + "|320x180",
                          c.drawn),
                repaints ? 1 : 0);
    }
  }
}

// A view painted from a capture (the monitors and thumbnails that paint
// without OpenGL) is drawn for the frames the capture records: every frame
// for a monitor; for a thumbnail repainting every 3 frames, the first frames
// after its first paint and then only the frame after each paint, which
// takes the picture of the frame after its last one (captures at the
// output's size, which read the input's own target).
TEST_F(ViewsPerReader, AViewPaintedFromACaptureIsDrawnOnlyForTheFramesItsPaintsTake) {
  struct Case {
    const char* view;
    std::string key;
    int repaintEvery;
    std::vector<int> drawnIn;  // of frames 1 to 12
  };
  const Case cases[] = {
      {"a monitor repainting every frame", "b", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"a thumbnail repainting every 3 frames", "b", 3, {1, 2, 3, 4, 7, 10}},
      // Drawn straight into the program in the other frames.
      {"a thumbnail of the program's input repainting every 3 frames", "a", 3,
       {1, 2, 3, 4, 7, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    TearDown();
    scene = test::SceneBuilder{};
    SetUp();
    std::vector<int> drawnIn;
    for (int i = 1; i <= 12; ++i) {
      SCOPED_TRACE(i);
      // It paints after frame i - 1, before frame i is drawn.
      if ((i - 1) % c.repaintEvery == 0) {
        Compositor::Bytes bytes;
        int age = -1;
        const bool took = comp->capture("thumb", ViewKind{ViewKind::kInput, c.key}, 320, 180,
                                        CaptureFormat::Rgba, bytes, &age);
        // Every paint but the first takes a picture, at most an interval old.
        EXPECT_EQ(took, i > 1);
        if (took) {
          EXPECT_LT(age, c.repaintEvery);
        }
      }
      frame();
      const int draws = drawsInto("input:" + c.key);
      EXPECT_LE(draws, 1);
      if (draws) drawnIn.push_back(i);
      if (c.key == "a") {
        EXPECT_EQ(drawsInto("program", "input:a"), draws);
      }
    }
    EXPECT_EQ(drawnIn, c.drawnIn);
  }
}

}  // namespace
}  // namespace brv
