// A video delay ring on each real back end: the recorded pictures read back
// top row first, newest first by index, and the delayed picture the input
// shows.
#include <gtest/gtest.h>

#include <QImage>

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

INSTANTIATE_TEST_SUITE_P(BackEnds, VideoDelayPicture,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
