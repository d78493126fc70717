// An input replaced under the same key (an opened show whose input 2 is a
// Blank where the operator's was a red Colour, a rebuilt source) shows the
// new source's first picture on the program at once, never the old one's,
// on each real back end (also through a frame delay): the new feed counts
// its frames from the start again, so its first frame has the number the
// old source's last one had. The same input rebuilt shows its old picture,
// held, until the new source's first frame.
#include <gtest/gtest.h>

#include <QImage>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace replaced_input_cases {

constexpr int kW = 320, kH = 180;

std::shared_ptr<const VideoFrame> solidFrame(QColor colour, int w, int h, bool premultiplied) {
  QImage image(w, h, QImage::Format_RGBA8888);
  image.fill(colour);
  auto frame = std::make_shared<VideoFrame>(*test::frameOf(image));
  if (premultiplied) frame->format = PixFmt::RgbaPremultiplied;
  return frame;
}

struct Shown {
  const char* type;
  std::shared_ptr<const VideoFrame> frame;
  bool held = false;
  double frameDelay = 0;
};

class ReplacedInput : public test::PictureTest {
 protected:
  void SetUp() override {
    test::PictureTest::SetUp();
    if (!device) return;
    comp = std::make_unique<render::Compositor>();
    ASSERT_TRUE(comp->init(nullptr));
    comp->setOutputSize(kW, kH);
  }
  void TearDown() override {
    comp.reset();
    test::PictureTest::TearDown();
  }
  // The program with input "k2" on air, shown by the source of feed `feed`
  // at its first frame; the pixel at the centre.
  QRgb program(const Shown& shown, std::uint64_t feed, std::uint64_t generation = 1) {
    auto state = std::make_shared<FrameState>();
    InputState in;
    in.key = "k2";
    in.number = 2;
    in.type = shown.type;
    in.frameDelay = shown.frameDelay;
    state->index[in.key] = 0;
    state->inputs.push_back(in);
    SourceSnap& snap = state->sources[in.key];
    snap.frame = shown.frame;
    snap.generation = generation;
    snap.feedSerial = feed;
    snap.paused = shown.held;
    FramePlan plan;
    plan.main.active = "k2";
    plan.state = state;
    comp->post(std::move(plan));
    return comp->readImage(ViewKind{}).pixel(kW / 2, kH / 2);
  }
  std::unique_ptr<render::Compositor> comp;
};

TEST_P(ReplacedInput, TheNewSourcesFirstPictureIsOnAirAtOnce) {
  const auto red = [](int w, int h, bool pm) { return solidFrame(QColor(255, 0, 0), w, h, pm); };
  const struct {
    const char* what;
    Shown before, after;
    QRgb want;
  } cases[] = {
      {"a Blank where a red Colour was",
       {"Colour", red(64, 36, true)},
       {"Blank", solidFrame(Qt::transparent, 64, 36, true)},
       qRgb(0, 0, 0)},
      {"another picture file in an Image input",
       {"Image", red(kW, kH, false)},
       {"Image", solidFrame(QColor(0, 0, 255), kW, kH, false)},
       qRgb(0, 0, 255)},
      {"a held camera where a held one was",
       {"Camera", red(kW, kH, false), true},
       {"Camera", solidFrame(QColor(0, 255, 0), kW, kH, false), true},
       qRgb(0, 255, 0)},
      {"a delayed input's new source",
       {"Image", red(kW, kH, false), false, 3},
       {"Image", solidFrame(Qt::white, kW, kH, false), false, 3},
       qRgb(255, 255, 255)},
  };
  std::uint64_t feed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++feed;
    for (int frame = 0; frame < 5; ++frame) program(c.before, feed);
    const QRgb old = program(c.before, feed);
    EXPECT_EQ(qRed(old), 255) << "the first source's picture is not on air";
    for (int frame = 0; frame < 2; ++frame) {
      const QRgb now = program(c.after, feed + 1);
      EXPECT_LE(std::abs(qRed(now) - qRed(c.want)), 2) << "frame " << frame;
      EXPECT_LE(std::abs(qGreen(now) - qGreen(c.want)), 2) << "frame " << frame;
      EXPECT_LE(std::abs(qBlue(now) - qBlue(c.want)), 2) << "frame " << frame;
    }
    ++feed;
  }
}

TEST_P(ReplacedInput, ARebuiltInputsHeldPictureGivesWayToItsNewSourcesFirst) {
  // The same input rebuilt: its old source's last picture is drawn under
  // that source's name, held, until the new source's first frame.
  const struct {
    const char* what;
    bool newHeld;  // the new source holds its pictures (a live one, paused)
  } cases[] = {{"a file", false}, {"a paused camera", true}};
  std::uint64_t feed = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown old{"Image", solidFrame(QColor(255, 0, 0), kW, kH, false)};
    for (int frame = 0; frame < 3; ++frame) program(old, feed, 7);
    Shown held = old;
    held.held = true;
    for (int frame = 0; frame < 3; ++frame) {
      const QRgb now = program(held, feed, 7);
      EXPECT_EQ(qRed(now), 255) << "frame " << frame;
      EXPECT_LE(qBlue(now), 2) << "frame " << frame;
    }
    const Shown next{"Image", solidFrame(QColor(0, 0, 255), kW, kH, false), c.newHeld};
    for (int frame = 0; frame < 2; ++frame) {
      const QRgb now = program(next, feed + 1);
      EXPECT_LE(qRed(now), 2) << "frame " << frame;
      EXPECT_GE(qBlue(now), 253) << "frame " << frame;
    }
    feed += 2;
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ReplacedInput,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         test::paramName);

}  // namespace replaced_input_cases
}  // namespace brv
