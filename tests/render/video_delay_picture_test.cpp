// A video delay ring on each real back end: the recorded pictures read back
// top row first, newest first by index, and the delayed picture the input
// shows.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>

#include "../compositor/compositor_fakes.h"
#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

// Green above, yellow below: tells the top from the bottom.
QImage halves(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, y < h / 2 ? qRgb(0, 255, 0) : qRgb(255, 255, 0));
  return image;
}

class VideoDelayPicture : public test::PictureTest {};

TEST_P(VideoDelayPicture, RecordedFramesReadBackTopFirstNewestFirst) {
  // Time stands still: every frame posted counts as one frame of the ring.
  render::Compositor comp(std::make_unique<test::VirtualClock>());
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(320, 180);

  auto state = std::make_shared<FrameState>();
  state->fps = 30;
  InputState camera, delay;
  camera.key = "cam";
  camera.type = "Image";
  delay.key = "vd";
  delay.type = "VideoDelay";
  delay.source.delaySeconds = 0.1;  // a ring of three frames
  delay.source.delaySource = "cam";
  delay.source.resolution = "160x90";
  state->index = {{"cam", 0}, {"vd", 1}};
  state->inputs = {camera, delay};
  QImage blue(16, 9, QImage::Format_RGBA8888);
  blue.fill(QColor(0, 0, 255));
  const auto post = [&](const QImage& picture, std::uint64_t generation) {
    auto next = std::make_shared<FrameState>(*state);
    next->sources["cam"].frame = test::frameOf(picture);
    next->sources["cam"].generation = generation;
    FramePlan plan;
    plan.main.active = "vd";
    plan.state = next;
    comp.post(std::move(plan));
  };
  post(halves(320, 180), 1);
  post(halves(320, 180), 1);
  post(blue, 2);

  ASSERT_EQ(comp.delayFrameCount("vd"), 3);
  const auto image = [&](int back) {
    const RgbaPicture p = comp.delayFrame("vd", back);
    return p.empty() ? QImage()
                     : QImage(p.pixels.data(), p.width, p.height, p.width * 4,
                              QImage::Format_RGBA8888_Premultiplied)
                           .copy();
  };
  const QImage newest = image(0);
  ASSERT_EQ(newest.size(), QSize(160, 90));
  EXPECT_EQ(newest.pixel(10, 10), qRgb(0, 0, 255));
  const QImage oldest = image(2);
  ASSERT_EQ(oldest.size(), QSize(160, 90));
  EXPECT_EQ(oldest.pixel(10, 10), qRgb(0, 255, 0));
  EXPECT_EQ(oldest.pixel(150, 80), qRgb(255, 255, 0));
  EXPECT_TRUE(comp.delayFrame("vd", 3).empty());

  // The program still shows the first recorded frame, scaled up.
  const QImage program = comp.readSmall(ViewKind{}, 32, 18);
  EXPECT_EQ(program.pixel(4, 2), qRgb(0, 255, 0));
  EXPECT_EQ(program.pixel(28, 16), qRgb(255, 255, 0));
  // Once the ring is full the picture is two frames behind the newest.
  post(blue, 2);
  post(blue, 2);
  EXPECT_EQ(comp.readSmall(ViewKind{}, 32, 18).pixel(4, 2), qRgb(0, 0, 255));
}

// A delay of the program whose pictures the CPU made: a grey I420 input
// of the output's size on the program, the delay of three frames shown as
// a view. Time stands still, so every frame posted is one frame of the ring.
class DelayedProgram {
 public:
  // `source` is what the delay records: the program ("Output") or the
  // camera ("cam").
  explicit DelayedProgram(bool cpuPictures, const std::string& source = "Output")
      : comp(std::make_unique<test::VirtualClock>()) {
    comp.init(nullptr);
    comp.setOutputSize(kW, kH);
    comp.setCpuPictures(cpuPictures);
    InputState camera, delay;
    camera.key = "cam";
    camera.type = "Camera";
    delay.key = "vd";
    delay.type = "VideoDelay";
    delay.source.delaySeconds = 0.1;  // three frames at 30 fps
    delay.source.resolution = "32x18";
    delay.source.delaySource = source;
    state.fps = 30;
    state.index = {{"cam", 0}, {"vd", 1}};
    state.inputs = {camera, delay};
  }
  // Posts a frame whose camera shows `level`; returns the grey levels of
  // the program and of the delay's view after it.
  std::pair<int, int> post(int level, bool withDelay = true, bool delayOnProgram = false) {
    auto next = std::make_shared<FrameState>(state);
    if (!withDelay) {
      next->inputs.pop_back();
      next->index.erase("vd");
    }
    next->sources["cam"].frame = greyFrame(level);
    next->sources["cam"].generation = ++generation_;
    FramePlan plan;
    plan.main.active = delayOnProgram ? "vd" : "cam";
    if (withDelay && !delayOnProgram) plan.viewInputs = {"vd"};
    plan.state = next;
    const Gpu::Counts before = gpu()->counts();
    comp.post(std::move(plan));
    shadedLast = gpu()->counts().pixels - before.pixels;
    const int program = qRed(comp.readSmall(ViewKind{}, 8, 4).pixel(4, 2));
    // Read from its own target, the delay would not be drawn straight into
    // the program.
    const int delayed =
        withDelay && !delayOnProgram
            ? qRed(comp.readSmall(ViewKind{ViewKind::kInput, "vd"}, 8, 4).pixel(4, 2))
            : -1;
    return {program, delayed};
  }
  // Waits until the workers have made every picture handed over.
  void settle() {
    const auto ring = comp.videoDelayRings().find("vd");
    if (ring != comp.videoDelayRings().end()) comp.delayScaler().wait(ring->second.id);
  }
  // Whether the workers make the ring's pictures here: the device takes
  // the CPU's pixels for the program (a software renderer's GL back end).
  bool handsOver() {
    comp.delayScaler().hold(true);
    post(10);
    post(10);
    const bool queued = comp.delayScaler().pending() > 0;
    comp.delayScaler().hold(false);
    settle();
    return queued;
  }
  const render::Compositor::VideoDelayRing& ring() const { return comp.videoDelayRings().at("vd"); }

  static constexpr int kW = 64, kH = 36;
  render::Compositor comp;
  std::uint64_t shadedLast = 0;  // pixels the device shaded in the last frame posted

 private:
  static std::shared_ptr<const VideoFrame> greyFrame(int level) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(kW) * kH * 3 / 2, 128);
    std::fill(bytes->begin(), bytes->begin() + kW * kH, static_cast<std::uint8_t>(level));
    auto f = std::make_shared<VideoFrame>();
    f->format = PixFmt::I420;
    f->width = kW;
    f->height = kH;
    f->owner = bytes;
    f->data[0] = bytes->data();
    f->data[1] = f->data[0] + kW * kH;
    f->data[2] = f->data[1] + kW * kH / 4;
    f->stride[0] = kW;
    f->stride[1] = f->stride[2] = kW / 2;
    return f;
  }
  FrameState state;
  std::uint64_t generation_ = 0;
};

constexpr int kDelayLevelStep = 18;
int delayLevel(int frame) { return 30 + kDelayLevelStep * frame; }
// Levels of two frames told apart: they differ by at least the step less
// the conversion's rounding.
void expectLevel(int actual, int expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 3) << what;
}

TEST_P(VideoDelayPicture, DelayedProgramShowsTheProgramThreeFramesBackWithTheWorkersOrWithout) {
  for (const bool cpu : {false, true}) {
    DelayedProgram delay(cpu);
    std::vector<int> program;
    for (int i = 0; i < 10; ++i) {
      const auto [shown, delayed] = delay.post(delayLevel(i));
      program.push_back(shown);
      // Frame i records the program frame i-1 left; it shows the frame two
      // before that, recorded in frame i-2.
      if (i >= 3)
        expectLevel(delayed, program[i - 3],
                    "frame " + std::to_string(i) + (cpu ? " (workers)" : ""));
      delay.settle();
    }
    // Without the CPU's pictures nothing goes to the workers.
    if (!cpu) {
      EXPECT_EQ(delay.comp.delayScaler().pending(), 0);
    }
  }
}

TEST_P(VideoDelayPicture, ADelayOfAnInputShowsItTwoFramesBackWithTheWorkersOrWithout) {
  for (const bool cpu : {false, true}) {
    DelayedProgram delay(cpu, "cam");
    std::vector<int> program;
    for (int i = 0; i < 8; ++i) {
      const auto [shown, delayed] = delay.post(delayLevel(i));
      program.push_back(shown);
      // Frame i records the camera as it is in frame i and shows the
      // frame recorded two before.
      if (i >= 2)
        expectLevel(delayed, program[i - 2],
                    "frame " + std::to_string(i) + (cpu ? " (workers)" : ""));
      // Where the device takes the CPU's pixels, the camera's picture the
      // CPU made went to the workers.
      if (cpu && gpu()->takesPassPixels()) {
        EXPECT_EQ(delay.comp.delayScaler().pending(), 1) << "frame " << i;
      }
      delay.settle();
    }
  }
}

TEST_P(VideoDelayPicture, ADelayOfTheProgramPutOnItShowsItsFramesWhetherTheCpuDrawsThemOrNot) {
  for (const bool cpu : {false, true}) {
    DelayedProgram delay(cpu);
    std::vector<int> program;
    std::vector<std::uint64_t> shaded;
    for (int i = 0; i < 16; ++i) {
      // The camera for six frames, then the delay of the program.
      program.push_back(delay.post(delayLevel(i), true, i >= 6).first);
      shaded.push_back(delay.shadedLast);
      // On the program, frame i shows what frame i-3 left: the camera's
      // last frames, then itself again.
      if (i >= 6)
        expectLevel(program[i], program[i - 3],
                    "frame " + std::to_string(i) + (cpu ? " (CPU)" : " (device)"));
      delay.settle();
    }
    // A software renderer's program is then drawn and recorded by the CPU,
    // the delay's view at its size aside.
    if (cpu && delay.handsOver()) {
      EXPECT_LT(shaded.back(), std::uint64_t(delay.kW * delay.kH) / 4) << "pixels shaded";
    }
  }
}

// The workers make the ring's pictures only where the device takes the
// CPU's pixels for the program, which the OpenGL device alone does (and
// there only on a software renderer).
class VideoDelayPictureOnGl : public VideoDelayPicture {};

TEST_P(VideoDelayPictureOnGl, WorkersBehindHoldTheLastPictureShownThenTheDelayKeepsItsLength) {
  if (!DelayedProgram(true).handsOver()) GTEST_SKIP() << "the device draws the program itself";

  DelayedProgram delay(true);
  std::vector<int> program, shown;
  const auto post = [&](int i) {
    const auto [p, d] = delay.post(delayLevel(i));
    program.push_back(p);
    shown.push_back(d);
  };
  for (int i = 0; i < 6; ++i) {
    post(i);
    delay.settle();
  }
  delay.comp.delayScaler().hold(true);
  for (int i = 6; i < 10; ++i) post(i);
  // Frames 6 and 7 show frames recorded before the hold; 8 and 9 want
  // pictures still in the queue and keep the one frame 7 showed, never the
  // camera's newer pictures.
  expectLevel(shown[6], program[3], "frame 6");
  expectLevel(shown[7], program[4], "frame 7");
  expectLevel(shown[8], program[4], "frame 8 held");
  expectLevel(shown[9], program[4], "frame 9 held");
  EXPECT_EQ(delay.comp.delayScaler().pending(), 4);
  delay.comp.delayScaler().hold(false);
  delay.settle();
  post(10);
  expectLevel(shown[10], program[7], "frame 10, the workers caught up");
  delay.settle();

  // Far behind: the queue stays within its bound, later frames repeat the
  // last picture handed over, and the ring never holds more than one
  // target over its frames.
  delay.comp.delayScaler().hold(true);
  for (int i = 11; i < 30; ++i) {
    post(i);
    EXPECT_LE(delay.comp.delayScaler().pending(), 6);
    EXPECT_LE(delay.ring().targets.size(), 4u);
  }
  delay.comp.delayScaler().hold(false);
  delay.settle();
  for (int i = 30; i < 33; ++i) {
    post(i);
    delay.settle();
  }
  // Frames 11 to 16 filled the queue; 17 to 29 repeat the picture of 16,
  // the program frame 15 left. Frame 30 hands its picture over again.
  expectLevel(shown[30], program[15], "frame 30 shows 28, a repeat");
  expectLevel(shown[31], program[15], "frame 31 shows 29, a repeat");
  expectLevel(shown[32], program[29], "frame 32 shows 30, handed over");
}

TEST_P(VideoDelayPictureOnGl, AClipReadWhileTheWorkersAreBehindHasEveryFrameAsRecorded) {
  if (!DelayedProgram(true).handsOver()) GTEST_SKIP() << "the device draws the program itself";

  DelayedProgram delay(true);
  std::vector<int> program;
  delay.comp.delayScaler().hold(true);
  for (int i = 0; i < 4; ++i) program.push_back(delay.post(delayLevel(i)).first);
  ASSERT_EQ(delay.comp.delayFrameCount("vd"), 3);
  // Newest first: the programs frames 2, 1 and 0 left.
  for (int back = 0; back < 3; ++back) {
    const RgbaPicture p = delay.comp.delayFrame("vd", back);
    ASSERT_FALSE(p.empty()) << back;
    expectLevel(p.pixels[(std::size_t(p.height / 2) * p.width + p.width / 2) * 4],
                program[2 - back], "frame " + std::to_string(back) + " back");
  }
  delay.comp.delayScaler().hold(false);
}

TEST_P(VideoDelayPictureOnGl,
       ADelayRemovedOrItsCompositorGoneWhileItsPicturesAreMadeLeavesNothing) {
  if (!DelayedProgram(true).handsOver()) GTEST_SKIP() << "the device draws the program itself";

  {
    DelayedProgram delay(true);
    delay.comp.delayScaler().hold(true);
    // Frame 0 records the empty program itself; 1 to 3 hand theirs over.
    for (int i = 0; i < 4; ++i) delay.post(delayLevel(i));
    EXPECT_EQ(delay.comp.delayScaler().pending(), 3);
    delay.post(delayLevel(4), false);
    EXPECT_TRUE(delay.comp.videoDelayRings().empty());
    EXPECT_EQ(delay.comp.delayScaler().pending(), 0);
    delay.comp.delayScaler().hold(false);
    // Back again, the delay starts a ring of its own, with nothing of the
    // one that went.
    for (int i = 5; i < 8; ++i) delay.post(delayLevel(i));
    delay.settle();
    EXPECT_LE(delay.comp.delayScaler().pending(), 3);
  }
  {
    // Gone with pictures waiting and held.
    DelayedProgram delay(true);
    delay.comp.delayScaler().hold(true);
    for (int i = 0; i < 4; ++i) delay.post(delayLevel(i));
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, VideoDelayPicture,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });
INSTANTIATE_TEST_SUITE_P(BackEnds, VideoDelayPictureOnGl, ::testing::Values(test::BackEnd::Gl),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
