// Input drawing on a logging Gpu: one conversion per source frame, layers
// and their recursion guard, the short cuts of inputs that show other
// pictures, the frame delay, levels views and queued feeds.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#include "logging_gpu.h"
#include "render/compositor/compositor.h"
#include "render/compositor/program_blocks.h"

namespace brv {
namespace {

class InputDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    setGpu(&gpu);
    comp = std::make_unique<render::Compositor>(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp->init(nullptr));
    comp->setOutputSize(320, 180);
  }
  void TearDown() override {
    comp.reset();
    EXPECT_EQ(gpu.liveTextures.load(), 0);
    setGpu(nullptr);
  }
  // Draws one frame of the scene with the plan's other fields as given.
  // The tests change the scene in place between frames; each frame gets its
  // own copy, as every frame's state is a new one.
  void frame(FramePlan plan = {}) {
    gpu.clearLog();
    if (scene.livePictures) scene.advance();
    plan.state = std::make_shared<FrameState>(*scene.state);
    comp->post(std::move(plan));
  }
  // The program shows `active`, which is also asked for as a view: it is
  // then drawn into its own target, which these tests look into.
  FramePlan showing(const std::string& active) {
    FramePlan plan;
    plan.main.active = active;
    plan.viewInputs = {active};
    return plan;
  }
  std::string name(const GpuTex* t) {
    const auto names = comp->targetNames();
    const auto n = names.find(t);
    return n == names.end() ? "?" : n->second;
  }
  // Clearing passes into a target in the last frame.
  int clearsOf(const std::string& target) {
    int n = 0;
    for (const auto& p : gpu.passList) n += p.clear && name(p.target) == target ? 1 : 0;
    return n;
  }
  // Draws in the last frame from one texture into another.
  int drawsFromInto(const std::string& from, const std::string& into) {
    int n = 0;
    for (const auto& d : gpu.draws)
      n += !d.textures.empty() && name(d.textures[0]) == from && name(gpu.targetOf(d)) == into;
    return n;
  }
  // The texture the program shows in the last frame.
  std::string programSource() {
    for (const auto& d : gpu.draws)
      if (name(gpu.targetOf(d)) == "program") return name(d.textures[0]);
    return "none";
  }

  test::LoggingGpu gpu;
  test::SceneBuilder scene;
  std::unique_ptr<render::Compositor> comp;
};

TEST_F(InputDrawing, OneSnapshotInTwoInputsAndThreeViewsConvertsOnce) {
  scene.add("a");
  scene.add("b").virtualOf = "a";
  auto red = test::solidFrame(16, 9, 255, 0, 0);
  scene.snap("a", red, 5);
  scene.snap("b", red, 5);
  FramePlan plan = showing("a");
  plan.previewKey = "b";
  plan.viewInputs = {"a", "b"};
  frame(plan);
  EXPECT_EQ(gpu.drawsOf(Prog::Convert), 1);
  // Each input's target is drawn once, straight over what it held.
  EXPECT_EQ(drawsFromInto("converted:a", "input:a"), 1);
  EXPECT_EQ(drawsFromInto("converted:a", "input:b"), 1);
  EXPECT_EQ(clearsOf("input:a") + clearsOf("input:b"), 0);
  EXPECT_EQ(comp->conversions().count("a"), 1u);
  EXPECT_EQ(comp->conversions().count("b"), 0u);

  frame(plan);  // the same frame: nothing to convert
  EXPECT_EQ(gpu.drawsOf(Prog::Convert), 0);
  scene.snap("a", red, 6);
  scene.snap("b", red, 6);
  frame(plan);
  EXPECT_EQ(gpu.drawsOf(Prog::Convert), 1);
  // A held source keeps its converted picture, whatever its feed did.
  scene.snap("a", test::solidFrame(32, 18, 0, 255, 0), 7).paused = true;
  scene.snap("b", test::solidFrame(32, 18, 0, 255, 0), 7).paused = true;
  frame(plan);
  EXPECT_EQ(gpu.drawsOf(Prog::Convert), 0);
  EXPECT_EQ(comp->conversions().at("a").converted().width, 16);
}

// A plain premultiplied RGBA picture (a web page's) is drawn from its own
// plane, with no conversion pass; over the preview's opaque black its
// transparency is blended over a clear, and a straight-alpha picture is
// converted as before.
TEST_F(InputDrawing, APlainPremultipliedPictureIsDrawnFromItsPlane) {
  scene.add("a", "Browser");
  auto page = std::make_shared<VideoFrame>(*test::solidFrame(16, 9, 100, 0, 0, 128));
  page->format = PixFmt::RgbaPremultiplied;
  scene.snap("a", page, 1);
  FramePlan plan = showing("a");
  frame(plan);
  EXPECT_EQ(gpu.drawsOf(Prog::Convert), 0);
  EXPECT_EQ(comp->conversions().at("a").shownPlane() != nullptr, true);
  EXPECT_EQ(drawsFromInto("converted:a", "input:a"), 0);
  ASSERT_EQ(clearsOf("input:a"), 0);  // its own pixels over transparent

  plan = FramePlan{};
  plan.main.active = "none";
  plan.previewKey = "a";
  comp->display(ViewKind{ViewKind::kPreview, {}}, 64, 36);
  scene.snap("a", page, 2);
  frame(plan);
  EXPECT_EQ(gpu.drawsOf(Prog::Convert), 0);
  const auto blended = std::find_if(gpu.draws.begin(), gpu.draws.end(), [&](const auto& d) {
    const auto& pass = gpu.passList[d.pass];
    return d.blend && pass.clear && pass.colour[3] == 1 && !d.textures.empty() &&
           d.textures[0] == comp->conversions().at("a").shownPlane();
  });
  EXPECT_NE(blended, gpu.draws.end());

  scene.snap("a", test::solidFrame(16, 9, 100, 0, 0, 128), 3);
  frame(showing("a"));
  EXPECT_EQ(gpu.drawsOf(Prog::Convert), 1);
}

TEST_F(InputDrawing, UnreadableFramesAndMissingInputsDrawNothing) {
  scene.add("a");
  auto broken = std::const_pointer_cast<VideoFrame>(test::solidFrame(16, 9, 255, 0, 0));
  broken->stride[0] = 10;  // below the row's 64 bytes
  scene.snap("a", broken);
  frame(showing("a"));
  EXPECT_EQ(gpu.drawsOf(Prog::Convert), 0);
  EXPECT_EQ(gpu.drawsOf(Prog::Process), 0);
  EXPECT_EQ(clearsOf("input:a"), 1);
  frame(showing("nobody"));
  EXPECT_EQ(programSource(), "none");
}

TEST_F(InputDrawing, LayersAndTheirRecursionGuard) {
  // A layer of itself is drawn nowhere.
  scene.add("self");
  scene.snap("self", test::solidFrame(8, 8, 1, 2, 3));
  scene.layer("self", 0, "self");
  frame(showing("self"));
  EXPECT_EQ(drawsFromInto("input:self", "input:self"), 0);
  EXPECT_EQ(clearsOf("input:self"), 1);

  // Layers of each other: each drawn once, the inner one showing the other's
  // previous picture.
  scene.add("a");
  scene.add("b");
  scene.layer("a", 0, "b");
  scene.layer("b", 0, "a");
  frame(showing("a"));
  EXPECT_EQ(clearsOf("input:a"), 1);
  EXPECT_EQ(clearsOf("input:b"), 1);
  EXPECT_EQ(drawsFromInto("input:b", "input:a"), 1);
  EXPECT_EQ(drawsFromInto("input:a", "input:b"), 1);

  // A chain of eight stops at depth 7: the eighth is never drawn.
  for (int i = 0; i < 8; ++i) scene.add("c" + std::to_string(i));
  for (int i = 0; i < 7; ++i) scene.layer("c" + std::to_string(i), 0, "c" + std::to_string(i + 1));
  frame(showing("c0"));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(clearsOf("input:c" + std::to_string(i)), 1) << i;
  EXPECT_EQ(clearsOf("input:c7"), 0);
  EXPECT_EQ(drawsFromInto("input:c6", "input:c5"), 1);
}

// The program draws its active input straight into its own target only on a
// plain cut of an input whose own target nothing else reads (the preview
// draws such an input straight too); otherwise the input is drawn into its
// own target and that copied into the program.
TEST_F(InputDrawing, TheProgramDrawsItsInputStraightOnlyWhenNothingElseReadsIt) {
  struct Case {
    const char* what;
    std::function<void(FramePlan&)> change;
    bool straight;
  };
  const Case cases[] = {
      {"a plain cut", [](FramePlan&) {}, true},
      {"also on preview", [](FramePlan& p) { p.previewKey = "a"; }, true},
      {"a wanted view", [](FramePlan& p) { p.viewInputs = {"a"}; }, false},
      {"in a transition",
       [](FramePlan& p) {
         TransitionPlan t;
         t.from = "b";
         t.to = "a";
         p.main.transition = t;
       },
       false},
      {"an overlay channel",
       [](FramePlan& p) {
         p.main.overlays = {OverlayPlan{"a", {}}};
       },
       false},
      // The tile draws it at its own size.
      {"a multiview tile",
       [](FramePlan& p) {
         p.multiview1 = MultiViewPlan{0, true, {MultiViewTile{"a", {}}}, {}, {}, {}};
       },
       true},
      {"a mix's preview",
       [](FramePlan& p) {
         p.mixes = {MixPlan{"m", {}, "a"}};
       },
       false},
  };
  scene.add("a");
  scene.add("b");
  scene.add("top");
  scene.layer("a", 0, "top");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FramePlan plan;
    plan.main.active = "a";
    c.change(plan);
    frame(plan);
    EXPECT_EQ(clearsOf("input:a"), c.straight ? 0 : 1);
    EXPECT_EQ(drawsFromInto("input:top", c.straight ? "program" : "input:a"), 1);
  }

  // What the input itself draws apart or reads back, and other inputs
  // drawing it.
  const std::pair<const char*, std::function<void()>> inputs[] = {
      {"a frame delay", [&] { scene.at("a").frameDelay = 2; }},
      {"flattened layers", [&] { scene.at("a").flattenLayers = true; }},
      {"a colour table", [&] {
         EffectState lut;
         lut.type = "LUT";
         scene.at("a").effects.push_back(lut);
       }},
      {"a blur confined to a crop", [&] {
         EffectState blur;
         blur.crop = {0, 0, 0.5, 1};
         scene.at("a").effects.push_back(blur);
       }},
      {"a layer of another input", [&] { scene.layer("b", 1, "a"); }},
      {"another input's key fill", [&] { scene.at("b").colourKey.keyFillInput = "a"; }},
  };
  const InputState original = scene.at("a"), other = scene.at("b");
  for (const auto& [what, change] : inputs) {
    SCOPED_TRACE(what);
    change();
    frame(showing("a"));
    EXPECT_EQ(clearsOf("input:a"), 1);
    scene.at("a") = original;
    scene.at("b") = other;
  }

  // A reader the program does not foresee still gets the input drawn; the
  // input is then drawn through its own target until that has gone unread
  // for two frames, or another input is active. The input's picture is live:
  // every frame has a new one.
  scene.livePictures = true;
  FramePlan plain;
  plain.main.active = "a";
  frame(plain);
  EXPECT_EQ(clearsOf("input:a"), 0);
  comp->readImage(ViewKind{ViewKind::kInput, "a"});
  EXPECT_EQ(clearsOf("input:a"), 1);
  frame(plain);
  EXPECT_EQ(clearsOf("input:a"), 1);
  frame(plain);
  EXPECT_EQ(clearsOf("input:a"), 1);
  frame(plain);
  EXPECT_EQ(clearsOf("input:a"), 0);
  comp->readImage(ViewKind{ViewKind::kInput, "a"});
  frame(plain);
  EXPECT_EQ(clearsOf("input:a"), 1);
  FramePlan otherActive;
  otherActive.main.active = "b";
  frame(otherActive);
  frame(plain);
  EXPECT_EQ(clearsOf("input:a"), 0);

  // On program and on a preview a monitor shows at 64 x 36: drawn straight
  // into the program and into the monitor's copy at that size, never into
  // its own target or a full-size preview.
  FramePlan both = plain;
  both.previewKey = "a";
  for (int i = 0; i < 3; ++i) {
    comp->display(ViewKind{ViewKind::kPreview, {}}, 64, 36);
    frame(both);
    EXPECT_EQ(clearsOf("input:a"), 0) << i;
    EXPECT_EQ(drawsFromInto("input:top", "program"), 1) << i;
    EXPECT_EQ(drawsFromInto("input:top", "preview"), 0) << i;
    EXPECT_EQ(drawsFromInto("input:top", "copy:0||0|64x36"), 1) << i;
  }
}

TEST_F(InputDrawing, LayerBlitCarriesPositionCropAndBorder) {
  scene.add("bg");
  scene.add("top");
  scene.layer("bg", 2, "top");
  LayerState& layer = scene.at("bg").layers[2];
  layer.position.zoom = 0.5;
  layer.cropping = true;
  layer.position.cropX1 = 0.25;
  layer.border.thickness = 3;
  layer.border.radius = 6;
  layer.border.colour = "#FF0000";
  frame(showing("bg"));
  ASSERT_EQ(drawsFromInto("input:top", "input:bg"), 1);
  for (std::size_t i = 0; i < gpu.draws.size(); ++i) {
    const auto& d = gpu.draws[i];
    if (name(d.textures[0]) != "input:top") continue;
    const auto block = gpu.blockOf<render::BlitBlock>(d);
    EXPECT_FLOAT_EQ(block.sizePx[0], 320 * 0.75 * 0.5);
    EXPECT_FLOAT_EQ(block.sizePx[1], 90);
    EXPECT_FLOAT_EQ(block.border, 3);
    EXPECT_FLOAT_EQ(block.radius, 6);
    EXPECT_FLOAT_EQ(block.borderColour[0], 1);
    EXPECT_FLOAT_EQ(gpu.quads[i].uvRect[0], 0.25f);
    EXPECT_TRUE(d.blend);
  }
}

TEST_F(InputDrawing, OutputAndPreviewInputsShowTheLastFramesPicturesWithoutACopy) {
  scene.add("cam");
  scene.snap("cam", test::solidFrame(16, 9, 255, 0, 0));
  scene.add("out", "Output");
  scene.add("pre", "Preview");
  FramePlan first = showing("cam");
  first.previewKey = "cam";
  frame(first);
  const GpuTex* lastProgram = comp->programTarget().tex;
  const GpuTex* lastPreview = comp->previewTarget().tex;

  FramePlan plan = showing("out");
  plan.previewKey = "pre";
  frame(plan);
  // This frame draws into the other target of each pair, from the textures
  // the last frame drew, which nothing drew into since.
  EXPECT_NE(comp->programTarget().tex, lastProgram);
  EXPECT_NE(comp->previewTarget().tex, lastPreview);
  EXPECT_EQ(comp->programCopy().tex, lastProgram);
  EXPECT_EQ(comp->previewCopy().tex, lastPreview);
  int intoProgram = 0, intoPreview = 0;
  for (const auto& d : gpu.draws) {
    const GpuTex* into = gpu.targetOf(d);
    EXPECT_NE(into, lastProgram);
    EXPECT_NE(into, lastPreview);
    if (into == comp->programTarget().tex && d.textures[0] == lastProgram) ++intoProgram;
    if (into == comp->previewTarget().tex && d.textures[0] == lastPreview) ++intoPreview;
  }
  EXPECT_EQ(intoProgram, 1);
  EXPECT_EQ(intoPreview, 1);
}

TEST_F(InputDrawing, ShortCutsOfOutputPreviewAndMixInputs) {
  scene.add("out", "Output");
  scene.add("pre", "Preview");
  scene.add("m", "Mix");
  scene.add("cam");
  FramePlan plan = showing("out");
  plan.previewKey = "pre";
  plan.mixes.push_back(test::mixPlan("m", "cam"));
  frame(plan);
  EXPECT_EQ(programSource(), "programCopy");
  EXPECT_EQ(drawsFromInto("previewCopy", "preview"), 1);

  // A plain Mix input shows its mix's program target itself ...
  frame(showing("m"));
  EXPECT_EQ(programSource(), "mixProgram:m");
  // ... until it changes the picture: then it is drawn like any input.
  scene.at("m").positionMain.zoom = 0.5;
  FramePlan zoomed = showing("m");
  zoomed.mixes.push_back(test::mixPlan("m", "cam"));
  frame(zoomed);
  EXPECT_EQ(programSource(), "input:m");
  EXPECT_EQ(drawsFromInto("mixProgram:m", "input:m"), 1);
}

TEST_F(InputDrawing, FrameDelayHoldsTheFirstPictureUntilTheRingFills) {
  scene.add("a").frameDelay = 2.9;
  scene.snap("a", test::solidFrame(8, 8, 9, 9, 9));
  std::vector<std::string> shown;
  for (int i = 0; i < 5; ++i) {
    frame(showing("a"));
    shown.push_back(programSource());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"delay:a/0", "delay:a/0", "delay:a/0", "delay:a/1",
                                             "delay:a/2"}));
  scene.at("a").frameDelay = 100;
  frame(showing("a"));
  int ring = 0;
  for (const auto& [t, n] : comp->targetNames()) ring += n.rfind("delay:a/", 0) == 0 ? 1 : 0;
  EXPECT_EQ(ring, 61);
  // A second use in the same frame gets the same delayed picture.
  EXPECT_EQ(name(comp->renderInput("a", 0)), "delay:a/0");
}

TEST_F(InputDrawing, RepeatFlagMarksAFrameDrawnInAnEarlierFrame) {
  scene.add("a");
  auto red = test::solidFrame(16, 9, 255, 0, 0);
  scene.snap("a", red, 5);
  frame(showing("a"));
  // The first frame that draws a picture is not a repeat, even when it is
  // asked again within that frame.
  EXPECT_FALSE(comp->repeatOf("a", *comp->source("a")));
  frame(showing("a"));
  EXPECT_TRUE(comp->repeatOf("a", *comp->source("a")));
  scene.snap("a", red, 6);
  frame(showing("a"));
  EXPECT_FALSE(comp->repeatOf("a", *comp->source("a")));
}

TEST_F(InputDrawing, FullFrameAndSourceOnlyVariants) {
  scene.add("a");
  scene.add("b");
  scene.snap("a", test::solidFrame(32, 18, 255, 0, 0));
  scene.snap("b", test::solidFrame(32, 18, 0, 255, 0));
  scene.layer("a", 0, "b");
  Position& p = scene.at("a").positionMain;
  p.zoom = 0.5;
  p.panX = 0.5;
  p.cropX1 = 0.5;
  frame(showing("a"));
  // The draw of the converted picture into a target (through Blit when
  // every processing stage is off): its quad and texture rectangle.
  auto processInto = [&](const std::string& target) -> const Gpu::Quad* {
    for (std::size_t i = 0; i < gpu.draws.size(); ++i) {
      const auto& d = gpu.draws[i];
      if (name(gpu.targetOf(d)) == target && !d.textures.empty() &&
          name(d.textures[0]) == "converted:a")
        return &gpu.quads[i];
    }
    return nullptr;
  };
  struct Case {
    int index;
    const char* target;
    float uvLeft;
    double left, right;  // clip-space x of the picture's sides
    int layerDraws;
  };
  const Case cases[] = {
      {0, "input:a", 0.5f, 0.5, 1.0, 1},    // as placed: zoomed, panned, cropped
      {1, "fullFrame:a", 0.5f, 0.0, 1.0, 1},  // zoom and pan undone, crop kept
      {2, "source:a", 0.0f, -1.0, 1.0, 0},    // the whole picture, no layers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    gpu.clearLog();
    GpuTex* t = comp->viewTexture(ViewKind{ViewKind::kInput, "a", c.index});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(name(t), c.target);
    if (c.index == 0) continue;  // drawn by the frame already
    const Gpu::Quad* q = processInto(c.target);
    ASSERT_NE(q, nullptr);
    EXPECT_FLOAT_EQ(q->uvRect[0], c.uvLeft);
    EXPECT_NEAR(q->matrix(0, 2), c.left, 1e-6);
    EXPECT_NEAR(q->matrix(0, 0) + q->matrix(0, 2), c.right, 1e-6);
    // The plain layer comes straight from its frame's own plane, read as
    // straight alpha with its rows top first.
    EXPECT_EQ(drawsFromInto("frame:b", c.target), c.layerDraws);
    for (std::size_t i = 0; i < gpu.draws.size(); ++i)
      if (name(gpu.draws[i].textures[0]) == "frame:b") {
        EXPECT_EQ(gpu.blockOf<render::BlitBlock>(gpu.draws[i]).source, render::kStraightAlpha);
        EXPECT_FLOAT_EQ(gpu.quads[i].uvRect[1], 1);
        EXPECT_FLOAT_EQ(gpu.quads[i].uvRect[3], 0);
      }
    // Drawn once per frame.
    gpu.clearLog();
    EXPECT_EQ(comp->viewTexture(ViewKind{ViewKind::kInput, "a", c.index}), t);
    EXPECT_EQ(gpu.draws.size(), 0u);
  }
}

TEST_F(InputDrawing, ALayerOneTexelPerPixelIsReadUnfiltered) {
  scene.add("a");
  scene.add("b");
  scene.snap("b", test::solidFrame(32, 18, 0, 255, 0, 128));
  scene.layer("a", 0, "b");
  struct Case {
    double zoom, panX;
    std::int32_t source;
  };
  const Case cases[] = {
      {0.1, 0, render::kStraightAlpha | render::kTexelAligned},  // 32 x 18 at 144, 81
      {0.1, 0.5 / 160, render::kStraightAlpha},                  // half a pixel off
      {0.11, 0, render::kStraightAlpha},                         // scaled
  };
  for (const Case& c : cases) {
    scene.at("a").layers[0].position.zoom = c.zoom;
    scene.at("a").layers[0].position.panX = c.panX;
    frame(showing("a"));
    int layerDraws = 0;
    for (const auto& d : gpu.draws)
      if (name(d.textures[0]) == "frame:b") {
        ++layerDraws;
        EXPECT_EQ(gpu.blockOf<render::BlitBlock>(d).source, c.source) << c.zoom << " " << c.panX;
      }
    EXPECT_EQ(layerDraws, 1);
  }
}

TEST_F(InputDrawing, LevelsViewsAreKeyedClampedAndDrawnOnce) {
  scene.add("a");
  frame(showing("a"));
  gpu.clearLog();
  struct Case {
    int black, white;
    const char* key;
    float wantBlack, wantWhite;
  };
  const Case cases[] = {
      {300, 10, "1||0|300|10", 254, 255},
      {100, 50, "1||0|100|50", 100, 101},
      {16, 235, "1||0|16|235", 16, 235},
  };
  for (const Case& c : cases) {
    ViewKind view;
    view.black = c.black;
    view.white = c.white;
    gpu.clearLog();
    GpuTex* t = comp->viewTexture(view);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(name(t), std::string("levels:") + c.key);
    ASSERT_EQ(gpu.drawsOf(Prog::ProcessColour), 1) << c.key;
    const auto block = gpu.blockOf<render::ProcessBlock>(gpu.draws.back());
    EXPECT_FLOAT_EQ(block.levels[0] * 255, c.wantBlack) << c.key;
    EXPECT_FLOAT_EQ(block.levels[1] * 255, c.wantWhite) << c.key;
    EXPECT_EQ(comp->viewTexture(view), t);  // once per frame
    EXPECT_EQ(gpu.drawsOf(Prog::ProcessColour), 1);
  }
  // A view without a picture has no levels view either.
  ViewKind none{ViewKind::kMix, "nothing", 0, 10, 200};
  EXPECT_EQ(comp->viewTexture(none), nullptr);
}

TEST_F(InputDrawing, AdvanceFeedKeepsTheQueueShort) {
  FrameFeed feed;
  std::vector<std::shared_ptr<const VideoFrame>> frames;
  for (int i = 0; i < 5; ++i) {
    frames.push_back(test::solidFrame(2, 2, static_cast<std::uint8_t>(i), 0, 0));
    feed.push(std::shared_ptr<const VideoFrame>(frames.back()));
  }
  std::int64_t drops = 0;
  EXPECT_TRUE(render::Compositor::advanceFeed(feed, 2, &drops));
  EXPECT_EQ(drops, 3);
  EXPECT_EQ(feed.latest, frames[3]);
  EXPECT_EQ(feed.queue.size(), 1u);
  EXPECT_TRUE(render::Compositor::advanceFeed(feed, 0, nullptr));  // keep counts as 1
  EXPECT_EQ(feed.latest, frames[4]);
  EXPECT_FALSE(render::Compositor::advanceFeed(feed, 1, &drops));
  EXPECT_EQ(feed.counter.load(), 2);
  EXPECT_EQ(drops, 3);
}

TEST_F(InputDrawing, QueuedFeedsAdvanceOncePerFrame) {
  // A source more than 3 % faster than the production (29.97) keeps one
  // frame, any other two.
  for (double rate : {60.0, 31.0, 30.0, 25.0}) {
    SCOPED_TRACE(rate);
    const std::string key = "cam" + std::to_string(static_cast<int>(rate));
    scene.add(key);
    auto feed = std::make_shared<FrameFeed>();
    for (int i = 0; i < 4; ++i) feed->push(test::solidFrame(4, 4, 0, 0, 0));
    SourceSnap& snap = scene.snap(key, nullptr, 0);
    snap.feed = feed;
    snap.fps = rate;
    frame(showing(key));
    EXPECT_EQ(feed->queue.size(), rate > 29.97 * 1.03 ? 0u : 1u);
    EXPECT_EQ(feed->counter.load(), 1);
    // The frame just taken is the one drawn.
    EXPECT_EQ(gpu.drawsOf(Prog::Convert), 1);
  }
}

}  // namespace
}  // namespace brv
