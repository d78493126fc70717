// Frames that show what the frame before showed: from the third alike frame
// on nothing is drawn again, captures hand out the picture read last, and
// monitor copies stay as they are; any change draws the next frame again,
// and what reads earlier frames keeps every frame drawn.
#include <gtest/gtest.h>

#include <functional>

#include "logging_gpu.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

// Each read-back delivers bytes of its own count, so a picture handed out
// again is told from one read again.
class CountingGpu : public test::LoggingGpu {
 public:
  void readBack(GpuTex* t, std::function<void(const QByteArray&)> done) override {
    ++reads;
    done(QByteArray(t->width * t->height * 4, static_cast<char>(reads)));
  }
  quint64 nativeTexture(GpuTex* t) override { return reinterpret_cast<quint64>(t); }
  int reads = 0;
};

class UnchangedFrames : public ::testing::Test {
 public:
  void SetUp() override {
    setGpu(&gpu);
    comp = std::make_unique<render::Compositor>(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp->init(nullptr));
    comp->setOutputSize(320, 180);
    scene.add("a");
    scene.add("b");
    scene.snap("a", test::solidFrame(16, 9, 255, 0, 0));
    scene.snap("b", test::solidFrame(16, 9, 0, 0, 255));
    plan.main.active = "a";
    plan.previewKey = "b";
  }
  void TearDown() override {
    comp.reset();
    EXPECT_EQ(gpu.liveTextures.load(), 0);
    setGpu(nullptr);
  }
  // One frame with a monitor of the preview asking for its copy first;
  // every frame's state is a new copy of the scene, as the planner makes.
  void frame() {
    comp->display(ViewKind{ViewKind::kPreview, {}}, 64, 36);
    gpu.clearLog();
    FramePlan next = plan;
    next.state = std::make_shared<FrameState>(*scene.state);
    comp->post(std::move(next));
  }
  bool programDrawn() const {
    const auto& v = comp->viewsDrawn();
    return std::find(v.begin(), v.end(), "program") != v.end();
  }

  CountingGpu gpu;
  std::unique_ptr<render::Compositor> comp;
  test::SceneBuilder scene;
  FramePlan plan;
};

TEST_F(UnchangedFrames, FromTheThirdAlikeFrameNothingIsDrawnAndCapturesRepeatTheLastRead) {
  std::vector<int> passes, reads, taken;
  for (int i = 1; i <= 6; ++i) {
    Compositor::Bytes bytes;
    int age = -1;
    const bool took = comp->capture("out", ViewKind{}, 64, 36, CaptureFormat::Rgba, bytes, &age);
    taken.push_back(took && !bytes.empty() ? bytes.front() : 0);
    const int readsBefore = gpu.reads;
    frame();
    passes.push_back(static_cast<int>(gpu.passList.size()));
    reads.push_back(gpu.reads - readsBefore);
  }
  // Frames 1 and 2 draw the program, the preview, its copy and the capture;
  // the second alike one too, as a picture shown again draws as a repeat.
  EXPECT_GT(passes[0], 0);
  EXPECT_GT(passes[1], 0);
  EXPECT_EQ((std::vector<int>(passes.begin() + 2, passes.end())), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(reads, (std::vector<int>{1, 1, 0, 0, 0, 0}));
  // Each call takes the frame before's picture: frames 3 to 5 hand out the
  // second read again.
  EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 2, 2, 2}));
  EXPECT_EQ(comp->unchangedFrames.load(), 4);
  EXPECT_TRUE(comp->viewsDrawn().empty());
}

TEST_F(UnchangedFrames, AChangeDrawsTheNextFrameAgain) {
  struct Case {
    const char* change;
    std::function<void(UnchangedFrames&)> apply;
    const char* drawn = "program";  // the view drawn again
  };
  const Case cases[] = {
      {"a new picture", [](UnchangedFrames& t) { ++t.scene.state->sources["a"].generation; }},
      // The program, which does not show it, is kept.
      {"a new picture on preview",
       [](UnchangedFrames& t) { ++t.scene.state->sources["b"].generation; }, "preview"},
      {"an input's position", [](UnchangedFrames& t) { t.scene.at("a").positionMain.zoom = 0.5; }},
      // The program, which stands still, is kept.
      {"another input on preview", [](UnchangedFrames& t) { t.plan.previewKey = "a"; }, "preview"},
      {"fade to black", [](UnchangedFrames& t) { t.plan.main.ftbLevel = 0.5; }},
      {"an overlay",
       [](UnchangedFrames& t) {
         t.plan.main.overlays = {OverlayPlan{"b", {}}};
       }},
      {"the output size", [](UnchangedFrames& t) { t.comp->setOutputSize(160, 90); }},
      {"the deinterlacing", [](UnchangedFrames& t) { t.scene.state->deintVideo = "Blend"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TearDown();
    scene = test::SceneBuilder{};
    plan = FramePlan{};
    SetUp();
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_FALSE(programDrawn());
    const auto drawn = [&] {
      const auto& v = comp->viewsDrawn();
      return std::find(v.begin(), v.end(), c.drawn) != v.end();
    };
    c.apply(*this);
    frame();
    EXPECT_TRUE(drawn());
    EXPECT_FALSE(gpu.passList.empty());
    // Then alike again: drawn once more, then left standing.
    frame();
    EXPECT_TRUE(drawn());
    frame();
    EXPECT_FALSE(drawn());
    EXPECT_FALSE(programDrawn());
  }
}

// Every frame is drawn while something reads earlier frames. The program
// itself is drawn every frame only when what it draws reads them; else,
// standing still, it keeps its picture from the fourth frame on (the third
// alike one), while the preview is drawn every frame.
TEST_F(UnchangedFrames, WhatReadsEarlierFramesKeepsEveryFrameDrawn) {
  struct Case {
    const char* reader;
    bool inProgram;
    std::function<void(UnchangedFrames&)> apply;
  };
  const Case cases[] = {
      {"an Output input", false, [](UnchangedFrames& t) { t.scene.add("o", "Output"); }},
      {"a Preview input", false, [](UnchangedFrames& t) { t.scene.add("p", "Preview"); }},
      {"a frame delay", true, [](UnchangedFrames& t) { t.scene.at("a").frameDelay = 2; }},
      {"a video delay of an input", false,
       [](UnchangedFrames& t) { t.scene.add("d", "VideoDelay").source.delaySource = "b"; }},
      {"a video delay of an input as a layer of the program", true,
       [](UnchangedFrames& t) {
         t.scene.add("d", "VideoDelay").source.delaySource = "b";
         t.scene.layer("a", 0, "d");
         t.scene.at("a").layers[0].enabled = true;
       }},
      {"an input showing the program", false,
       [](UnchangedFrames& t) {
         t.scene.state->views["b"] = ViewKind{ViewKind::kOutput, {}};
       }},
      {"the program's input showing the program", true,
       [](UnchangedFrames& t) {
         t.scene.state->views["a"] = ViewKind{ViewKind::kOutput, {}};
       }},
      {"a colour table read from its file", true,
       [](UnchangedFrames& t) {
         EffectState lut;
         lut.type = "LUT";
         lut.file = "/nonexistent/look.cube";
         t.scene.at("a").effects.push_back(lut);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    TearDown();
    scene = test::SceneBuilder{};
    plan = FramePlan{};
    SetUp();
    c.apply(*this);
    for (int i = 1; i <= 6; ++i) {
      frame();
      EXPECT_EQ(programDrawn(), c.inProgram || i <= 3) << i;
      EXPECT_FALSE(gpu.passList.empty()) << i;
    }
    EXPECT_EQ(comp->unchangedFrames.load(), 0);
  }
}

// A kept program is drawn again as soon as it changes, and the Output
// input, which shows the program's copy, shows its picture meanwhile.
TEST_F(UnchangedFrames, AKeptProgramIsDrawnAgainWhenItChanges) {
  scene.add("o", "Output");
  plan.previewKey = "o";
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_FALSE(programDrawn());
  const GpuTex* program = comp->peekTexture(ViewKind{ViewKind::kOutput, {}});
  frame();
  // Neither target of the pair turned: the Output input shows the other,
  // which holds the same picture.
  EXPECT_EQ(comp->peekTexture(ViewKind{ViewKind::kOutput, {}}), program);
  EXPECT_NE(comp->programCopy().tex, program);
  ++scene.state->sources["a"].generation;
  frame();
  EXPECT_TRUE(programDrawn());
  EXPECT_NE(comp->peekTexture(ViewKind{ViewKind::kOutput, {}}), program);
  for (int i = 0; i < 2; ++i) {
    frame();
    EXPECT_TRUE(programDrawn()) << i;
  }
  frame();
  EXPECT_FALSE(programDrawn());
}

// The program stands still while a picture it does not show changes (the
// preview's camera here; a web page that only its card shows): it is kept
// from the third frame on, and drawn again once its own input's picture
// changes, or a layer of it shows the changing one.
TEST_F(UnchangedFrames, AProgramStandsStillWhileAPictureItDoesNotShowChanges) {
  for (int i = 1; i <= 6; ++i) {
    ++scene.state->sources["b"].generation;
    frame();
    EXPECT_EQ(programDrawn(), i <= 3) << i;
  }
  ++scene.state->sources["a"].generation;
  frame();
  EXPECT_TRUE(programDrawn());
  scene.layer("a", 0, "b");
  scene.at("a").layers[0].enabled = true;
  for (int i = 1; i <= 5; ++i) {
    ++scene.state->sources["b"].generation;
    frame();
    EXPECT_TRUE(programDrawn()) << i;
  }
}

// Every way the program shows another input's picture keeps it drawn while
// that picture changes: a layer, a key fill, an overlay, a held T-bar's
// transition, a virtual input of it and an input showing its view on
// program.
TEST_F(UnchangedFrames, AProgramShowingAChangingPictureIsDrawnEachFrame) {
  struct Case {
    const char* name;
    std::function<void(UnchangedFrames&)> apply;
  };
  const Case cases[] = {
      {"a layer",
       [](UnchangedFrames& t) {
         t.scene.layer("a", 0, "b");
         t.scene.at("a").layers[0].enabled = true;
       }},
      {"a key fill", [](UnchangedFrames& t) { t.scene.at("a").colourKey.keyFillInput = "b"; }},
      {"an overlay",
       [](UnchangedFrames& t) {
         OverlayPlan overlay;
         overlay.input = "b";
         t.plan.main.overlays.push_back(overlay);
       }},
      {"a held transition",
       [](UnchangedFrames& t) {
         TransitionPlan held;
         held.from = "a";
         held.to = "b";
         held.effectIndex = 1;
         held.position = 0.5;
         t.plan.main.transition = held;
       }},
      {"a virtual input",
       [](UnchangedFrames& t) {
         t.scene.add("v").virtualOf = "b";
         t.plan.main.active = "v";
       }},
      {"an input showing its view",
       [](UnchangedFrames& t) {
         t.scene.add("w");
         t.scene.state->views["w"] = ViewKind{ViewKind::kInput, "b"};
         t.plan.main.active = "w";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh compositor, scene and plan for each case.
    TearDown();
    scene = test::SceneBuilder{};
    plan = FramePlan{};
    SetUp();
    c.apply(*this);
    for (int i = 1; i <= 6; ++i) {
      ++scene.state->sources["b"].generation;
      frame();
      EXPECT_TRUE(programDrawn()) << i;
    }
    // Without a change nothing is drawn again from the second still frame.
    for (int i = 1; i <= 4; ++i) {
      frame();
      EXPECT_EQ(programDrawn(), i <= 1) << "still, " << i;
    }
  }
}

// A view first read in an unchanged frame is drawn then, once, and its
// monitor copy stays as drawn until something changes.
TEST_F(UnchangedFrames, AViewFirstReadInAnUnchangedFrameIsDrawnOnce) {
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_FALSE(programDrawn());
  const ViewKind inputA{ViewKind::kInput, "a"};
  comp->display(inputA, 64, 36);
  frame();
  EXPECT_EQ(comp->viewsDrawn(), std::vector<std::string>{"input:a"});
  comp->display(inputA, 64, 36);
  frame();
  EXPECT_TRUE(comp->viewsDrawn().empty());
  EXPECT_TRUE(gpu.passList.empty());
}

// A monitor's copy left standing through alike frames is handed out as the
// same picture, texture and frame alike, so its view has nothing to paint;
// a new picture is handed out as another.
TEST_F(UnchangedFrames, AStandingMonitorCopyIsHandedOutAsTheSamePicture) {
  gpu.completedFrame = 1'000'000;  // every frame's work finished
  const ViewKind preview{ViewKind::kPreview, {}};
  const auto look = [&] { return comp->display(preview, 64, 36, false); };
  for (int i = 0; i < 4; ++i) frame();
  const render::Compositor::DisplayTexture standing = look();
  ASSERT_TRUE(standing.valid);
  for (int i = 0; i < 3; ++i) {
    frame();
    const render::Compositor::DisplayTexture again = look();
    EXPECT_EQ(again.texture, standing.texture);
    EXPECT_EQ(again.stamp, standing.stamp);
  }
  ++scene.state->sources["b"].generation;
  frame();
  const render::Compositor::DisplayTexture next = look();
  EXPECT_TRUE(next.valid);
  EXPECT_GT(next.stamp, standing.stamp);
}

}  // namespace
}  // namespace brv
