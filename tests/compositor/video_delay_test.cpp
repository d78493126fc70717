// Video delay rings: their size from the input's settings, the play
// position while recording and looping, which target holds a frame, and on
// a logging Gpu what is recorded into the ring and shown from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "logging_gpu.h"
#include "render/compositor/compositor.h"
#include "render/compositor/video_delay_ring.h"

namespace brv {
namespace {

namespace vd = render::videodelay;

TEST(VideoDelayRing, CapacityKeepsAtMostSixtySecondsAndAtLeastOneFrame) {
  const struct {
    double fps, seconds;
    int frames;
  } cases[] = {
      {29.97, 60, 1798}, {29.97, 120, 1798}, {29.97, 2, 60}, {0, 2, 60},  // 0 fps reads as 29.97
      {-5, 1, 30},       {50, 0, 1},         {50, -3, 1},    {25, 1e300, 1500},
      {60, 0.001, 1},    {59.94, 10, 599},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vd::capacity(c.fps, c.seconds), c.frames) << c.fps << " fps, " << c.seconds << " s";
}

TEST(VideoDelayRing, WidthFromTheResolutionCappedAndNarrowedWithinTheLimit) {
  const struct {
    std::optional<std::string> resolution;
    int outW, outH, capacity, width;
  } cases[] = {
      {std::nullopt, 1920, 1080, 1798, 384},  // 1798 x 384 x 216 x 4 = 596,533,248
      {std::nullopt, 1920, 1080, 60, 960},
      {"1280x720", 1920, 1080, 60, 1280},
      {"4096x2160", 1920, 1080, 1, 1920},  // no wider than the output
      {"junk", 1920, 1080, 60, 960},
      {"640", 1920, 1080, 60, 960},  // one number does not read as "%dx%d"
      {"0x0", 1920, 1080, 60, 960},
      {"-640x360", 1920, 1080, 60, 960},
      {"640x1", 1920, 1080, 60, 640},  // only the width counts
      // Narrowing stops at 320 even when the ring is still too large.
      {std::nullopt, 1000, 100000, 1800, 320},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vd::width(c.resolution, c.outW, c.outH, c.capacity), c.width)
        << c.resolution.value_or("(none)") << " " << c.outW << "x" << c.outH;
  EXPECT_EQ(vd::height(384, 1920, 1080), 216);
  EXPECT_EQ(vd::height(960, 1920, 1080), 540);
  EXPECT_EQ(vd::height(1, 1920, 1080), 1);
  // The 64-bit size rule: 1798 x 960 x 540 x 4 does not fit in 32 bits.
  EXPECT_GT(std::int64_t(1798) * 960 * 540 * 4, std::int64_t(INT32_MAX));
}

TEST(VideoDelayRing, RateIsAtMostOneAndZeroOrLessIsOne) {
  const std::pair<double, double> cases[] = {{0.5, 0.5}, {1, 1}, {2, 1}, {0, 1}, {-1, 1},
                                             {NAN, 1}};
  for (const auto& [rate, want] : cases) EXPECT_EQ(vd::playRate(rate), want) << rate;
}

// A ring of `capacity` targets driven frame by frame as the compositor does.
struct Ring {
  int capacity;
  std::int64_t count = 0;
  int targets = 0;
  double position = -1;
  // The frame number shown after one frame.
  int frame(bool recording, double rate) {
    if (recording) {
      targets = std::min(targets + 1, capacity);
      ++count;
    }
    position = vd::nextPosition(position, rate, count, targets, capacity, recording);
    return static_cast<int>(std::floor(position));
  }
  std::vector<int> frames(int n, bool recording, double rate) {
    std::vector<int> shown;
    for (int i = 0; i < n; ++i) shown.push_back(frame(recording, rate));
    return shown;
  }
};

TEST(VideoDelayRing, RecordingShowsTheFrameCapacityBehindWhateverTheRate) {
  for (double rate : {1.0, 0.5}) {
    Ring ring{4};
    // The first frame holds until the ring is full, then frame D - d.
    EXPECT_EQ(ring.frames(8, true, rate), (std::vector<int>{0, 0, 0, 0, 1, 2, 3, 4})) << rate;
  }
}

TEST(VideoDelayRing, RecordingOffPlaysOnAtTheRateAndLoopsOverTheRing) {
  Ring half{4};
  half.frames(8, true, 0.5);  // frames 4..7 kept, showing 4
  // A position past the newest frame (7.5) starts again from the oldest.
  EXPECT_EQ(half.frames(10, false, 0.5), (std::vector<int>{4, 5, 5, 6, 6, 7, 4, 4, 5, 5}));
  Ring whole{4};
  whole.frames(8, true, 1);
  EXPECT_EQ(whole.frames(9, false, 1), (std::vector<int>{5, 6, 7, 4, 5, 6, 7, 4, 5}));
  // Recording again jumps back behind the newest frame.
  EXPECT_EQ(whole.frames(2, true, 1), (std::vector<int>{5, 6}));
}

TEST(VideoDelayRing, ShownAndReadTargets) {
  EXPECT_EQ(vd::shownTarget(9, 4, 4), 1);  // frame 9 was written to slot 9 mod 4
  EXPECT_EQ(vd::shownTarget(2, 3, 4), 2);
  EXPECT_EQ(vd::shownTarget(0, 0, 4), -1);
  const struct {
    std::int64_t count;
    int targets, capacity, back, target;
  } cases[] = {
      {10, 4, 4, 0, 1},  // the newest, frame 9
      {10, 4, 4, 3, 2},  // the oldest kept, frame 6
      {10, 4, 4, 4, -1}, {10, 4, 4, -1, -1}, {0, 0, 4, 0, -1},
      {2, 2, 4, 0, 1},   {2, 2, 4, 1, 0},    {2, 2, 4, 2, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vd::frameTarget(c.count, c.targets, c.capacity, c.back), c.target)
        << c.count << " frames, " << c.back << " back";
}

TEST(VideoDelayRing, FramesAreCountedByTheTimeThatPassed) {
  // Gaps between drawn frames (ms) at 30 fps for a ring of 60 frames, and
  // the frames each one counts (the first drawn frame counts one).
  const struct {
    const char* what;
    bool continuous;
    std::vector<double> gaps;
    std::vector<int> steps;
  } cases[] = {
      {"at the rate, with jitter", true, {33.4, 30, 36, 33.3}, {1, 1, 1, 1}},
      {"at 20 fps", true, {50, 50, 50, 50}, {2, 1, 2, 1}},
      {"at 10 fps", true, {100, 100}, {3, 3}},
      {"faster than the rate", true, {10, 10, 10}, {1, 1, 1}},
      {"a frame of 1.5 s", true, {1500, 33.3}, {45, 1}},
      {"a stall longer than the ring", true, {5000, 33.3}, {60, 1}},
      {"not drawn in between", false, {5000, 100}, {1, 1}},
      {"a clock going back", true, {-50, 33.3}, {1, 1}},
  };
  for (const auto& c : cases) {
    vd::RingClock clock;
    std::int64_t t = 1'000'000'000;
    EXPECT_EQ(vd::frameSteps(clock, t, 30, true, 60), 1) << c.what;
    std::vector<int> steps;
    for (double gap : c.gaps) {
      t += static_cast<std::int64_t>(gap * 1e6);
      steps.push_back(vd::frameSteps(clock, t, 30, c.continuous, 60));
    }
    EXPECT_EQ(steps, c.steps) << c.what;
  }
}

class VideoDelayDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    setGpu(&gpu);
    auto virtualClock = std::make_unique<test::VirtualClock>();
    clock = virtualClock.get();
    comp = std::make_unique<render::Compositor>(std::move(virtualClock));
    ASSERT_TRUE(comp->init(nullptr));
    comp->setOutputSize(320, 180);
    scene.state->fps = 30;
    scene.add("a");
    scene.snap("a", test::solidFrame(16, 9, 255, 0, 0), 1);
    InputState& delay = scene.add("vd", "VideoDelay");
    delay.source.delaySeconds = 0.1;  // three frames
    delay.source.delaySource = "a";
  }
  void TearDown() override {
    comp.reset();
    EXPECT_EQ(gpu.liveTextures.load(), 0);
    setGpu(nullptr);
  }
  void frame() {
    gpu.clearLog();
    FramePlan plan;
    plan.main.active = active;
    plan.previewKey = previewKey;
    // A new copy of the scene each frame, as the planner makes.
    plan.state = std::make_shared<FrameState>(*scene.state);
    comp->post(std::move(plan));
  }
  std::string name(const GpuTex* t) {
    const auto names = comp->targetNames();
    const auto n = names.find(t);
    return n == names.end() ? "?" : n->second;
  }
  // Where the input's picture on the program (drawn straight into it or
  // into its own target) came from in the last frame.
  std::string shown() {
    for (const auto& d : gpu.draws) {
      const std::string target = name(gpu.targetOf(d));
      if ((target == "input:vd" || target == "program") && !d.textures.empty())
        return name(d.textures[0]);
    }
    return "none";
  }
  std::string recordedInto() {
    for (const auto& d : gpu.draws)
      if (name(gpu.targetOf(d)).rfind("videodelay:", 0) == 0)
        return name(d.textures[0]) + " -> " + name(gpu.targetOf(d));
    return "none";
  }
  const render::Compositor::VideoDelayRing& ring() { return comp->videoDelayRings().at("vd"); }

  int recordings() {
    int n = 0;
    for (const auto& d : gpu.draws) n += name(gpu.targetOf(d)).rfind("videodelay:", 0) == 0;
    return n;
  }
  bool drawnInto(const std::string& target) {
    return std::any_of(gpu.draws.begin(), gpu.draws.end(),
                       [&](const auto& d) { return name(gpu.targetOf(d)) == target; });
  }

  std::string active = "vd", previewKey;

  test::LoggingGpu gpu;
  test::VirtualClock* clock = nullptr;
  test::SceneBuilder scene;
  std::unique_ptr<render::Compositor> comp;
};

TEST_F(VideoDelayDrawing, RecordsTheSourceIntoTheRingAndShowsItDelayed) {
  const char* expected[][2] = {
      {"input:a -> videodelay:vd/0", "videodelay:vd/0"},
      {"input:a -> videodelay:vd/1", "videodelay:vd/0"},
      {"input:a -> videodelay:vd/2", "videodelay:vd/0"},
      {"input:a -> videodelay:vd/0", "videodelay:vd/1"},  // frame 3 overwrites frame 0
      {"input:a -> videodelay:vd/1", "videodelay:vd/2"},
  };
  for (const auto& [recorded, picture] : expected) {
    frame();
    EXPECT_EQ(recordedInto(), recorded);
    EXPECT_EQ(shown(), picture);
  }
  EXPECT_EQ(ring().targets.size(), 3u);
  EXPECT_EQ(ring().count, 5);
  EXPECT_EQ(ring().width, 320);  // 960 capped at the output width
  EXPECT_EQ(ring().height, 180);
  EXPECT_EQ(comp->delayFrameCount("vd"), 3);
  EXPECT_EQ(comp->delayFrameCount("a"), 0);
}

TEST_F(VideoDelayDrawing, ADrawingBehindTheRateRecordsEveryPeriodThatPassed) {
  frame();
  clock->advanceMs(100);  // three frame periods at 30 fps
  frame();
  // Three frames of one picture, copied once into the target the
  // overwritten oldest frame no longer needs.
  EXPECT_EQ(recordings(), 1);
  EXPECT_EQ(recordedInto(), "input:a -> videodelay:vd/0");
  EXPECT_EQ(ring().count, 4);
  EXPECT_EQ(ring().frames, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(ring().targets.size(), 1u);
  // Full after four frames' time: the picture is the one d frames back.
  EXPECT_EQ(shown(), "videodelay:vd/0");
  // The next frame overwrites one of the three; the other two keep the
  // shared picture, so the new one gets a target of its own.
  clock->advanceMs(33);
  frame();
  EXPECT_EQ(recordedInto(), "input:a -> videodelay:vd/1");
  EXPECT_EQ(ring().frames, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(ring().users, (std::vector<int>{2, 1}));
}

// A delay of a program that stands still records the program once and its
// later frames share that picture, so once the ring shows it nothing is
// drawn again on the preview; on the program, which it records itself, a
// frame is drawn only where the ring passes from one recorded picture to the
// next. A new program picture is recorded in the next frame and shown as
// many frames later as the ring holds, as when every frame was drawn.
TEST_F(VideoDelayDrawing, AStillProgramsDelayDrawsNothingNewUntilTheProgramChanges) {
  constexpr int d = 30;
  for (const char* shownOn : {"preview", "program"}) {
    SCOPED_TRACE(shownOn);
    TearDown();
    scene = test::SceneBuilder{};
    SetUp();
    scene.at("vd").source.delaySource = "Output";
    scene.at("vd").source.delaySeconds = 1;
    const bool onProgram = shownOn == std::string("program");
    active = onProgram ? "vd" : "a";
    previewKey = onProgram ? "a" : "vd";
    const auto step = [&] {
      clock->advanceMs(33);
      comp->display(ViewKind{ViewKind::kPreview, {}}, 64, 36);
      frame();
    };
    for (int i = 0; i < 4 * d; ++i) step();
    int recorded = 0, drawn = 0;
    const std::int64_t unchanged = comp->unchangedFrames.load();
    for (int i = 0; i < 2 * d; ++i) {
      step();
      recorded += recordings();
      drawn += !gpu.draws.empty();
    }
    EXPECT_LE(recorded, onProgram ? 4 : 0);
    EXPECT_LE(drawn, onProgram ? 6 : 0);
    EXPECT_GE(comp->unchangedFrames.load(), unchanged + 2 * d - 6);
    if (onProgram) continue;

    // The program changes: recorded in the frame after, shown d frames after
    // the frame it was drawn in.
    scene.snap("a", test::solidFrame(16, 9, 0, 0, 255), 2);
    step();
    EXPECT_TRUE(drawnInto("program"));
    EXPECT_EQ(recordings(), 0);
    step();
    EXPECT_EQ(recordings(), 1);
    const int blue = ring().lastInto;
    for (int i = 2; i <= d; ++i) {
      step();
      EXPECT_EQ(ring().shownTarget == blue, i == d) << i;
      if (i == d) {
        EXPECT_FALSE(gpu.draws.empty());
      }
    }
  }
}

TEST_F(VideoDelayDrawing, UnknownOrOutputSourceRecordsTheProgramCopy) {
  for (const char* source : {"no such input", "Output"}) {
    scene.at("vd").source.delaySource = source;
    frame();
    EXPECT_EQ(recordedInto().substr(0, 15), "programCopy -> ") << source;
  }
}

// The ring takes one copy of its picture in every frame, shown or not: the
// program, the preview and a thumbnail play from it, and a thumbnail draws
// the input at its own size, not through its full-size target.
TEST_F(VideoDelayDrawing, TheRingCopiesOnceAFrameWhoeverShowsIt) {
  const struct {
    const char* what;
    const char* active;
    const char* preview;
    bool thumbnail;
  } cases[] = {
      {"nothing shows it", "a", "", false},
      {"a thumbnail", "a", "", true},
      {"program, preview and a thumbnail", "vd", "vd", true},
  };
  std::int64_t count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    active = c.active;
    previewKey = c.preview;
    for (int i = 0; i < 4; ++i) {
      if (c.thumbnail) comp->display(ViewKind{ViewKind::kInput, "vd"}, 64, 36);
      clock->advanceMs(33);
      frame();
      EXPECT_EQ(recordings(), 1) << i;
      if (c.active != std::string("vd")) {
        EXPECT_FALSE(drawnInto("input:vd")) << i;
      }
    }
    count += 4;
    EXPECT_EQ(ring().count, count);
  }
}

// A delay of the output records the program's copy, so the program still
// draws its input straight; a delay of that input reads its own target.
TEST_F(VideoDelayDrawing, OnlyADelayOfTheProgramsInputDrawsItsTarget) {
  active = "a";
  for (const char* source : {"Output", "a"}) {
    SCOPED_TRACE(source);
    scene.at("vd").source.delaySource = source;
    frame();
    frame();
    EXPECT_EQ(drawnInto("input:a"), source == std::string("a"));
    EXPECT_TRUE(drawnInto("program"));
  }
}

TEST_F(VideoDelayDrawing, SavingOrStoppedRecordsNothingAndPlaysOn) {
  frame();
  frame();
  for (const char* params : {R"({"delaySaving": true})", R"({"delayRecording": false})"}) {
    scene.at("vd").source.params = json::parse(params);
    const std::int64_t before = ring().count;
    frame();
    EXPECT_EQ(recordedInto(), "none") << params;
    EXPECT_EQ(ring().count, before) << params;
  }
  // Not an object: recording as by default.
  scene.at("vd").source.params = json::array();
  frame();
  EXPECT_EQ(recordedInto(), "input:a -> videodelay:vd/2");
}

TEST_F(VideoDelayDrawing, ChangedSizeRebuildsTheRingAndDisposalFreesIt) {
  frame();
  frame();
  scene.at("vd").source.resolution = "160x90";
  frame();
  EXPECT_EQ(ring().count, 1);
  EXPECT_EQ(ring().targets.size(), 1u);
  EXPECT_EQ(ring().width, 160);
  EXPECT_EQ(ring().height, 90);
  scene.at("vd").source.delaySeconds = 0.2;
  frame();
  EXPECT_EQ(ring().capacity, 6);
  EXPECT_EQ(ring().count, 1);
  comp->disposeInput("vd");
  EXPECT_EQ(comp->videoDelayRings().count("vd"), 0u);
  frame();
  comp->setOutputSize(640, 360);
  frame();
  EXPECT_EQ(ring().count, 1);  // freed by the resize, made again
}

TEST_F(VideoDelayDrawing, ReadingBackAnEmptyOrMissingRingGivesNothing) {
  EXPECT_TRUE(comp->delayFrame("vd", 0).empty());
  frame();
  EXPECT_TRUE(comp->delayFrame("vd", 1).empty());
}

// A ring frame copied from the program is opaque everywhere: the program
// showing it draws it as it stands, without a clear or blending. A frame of
// another input may hold transparency, and the first frame's copy holds no
// program yet: those are drawn over the cleared target.
TEST_F(VideoDelayDrawing, AProgramCopyIsDrawnWithoutAClear) {
  const struct {
    const char* source;
    int frames;
    bool clearAndBlend;
  } cases[] = {
      {"Output", 1, true},
      {"Output", 5, false},
      {"a", 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " after " + std::to_string(c.frames));
    comp->disposeInput("vd");
    scene.at("vd").source.delaySource = c.source;
    for (int i = 0; i < c.frames; ++i) {
      clock->advanceMs(33);
      frame();
    }
    int shownDraws = 0;
    for (const auto& d : gpu.draws) {
      if (name(gpu.targetOf(d)) != "program" || d.textures.empty() ||
          name(d.textures[0]).rfind("videodelay:", 0) != 0)
        continue;
      ++shownDraws;
      EXPECT_EQ(d.program, Prog::Copy);
      EXPECT_EQ(d.blend, c.clearAndBlend);
      EXPECT_EQ(gpu.passList[d.pass].clear, c.clearAndBlend);
    }
    EXPECT_EQ(shownDraws, 1);
  }
}

}  // namespace
}  // namespace brv
