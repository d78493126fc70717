// The first pictures on each real back end: an input of four coloured
// quadrants carried as a quarter-size layer by a red input on the program,
// read back top row first; a view without a picture reads as opaque black.
#include <gtest/gtest.h>

#include <QImage>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

QImage quadrants(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      image.setPixel(x, y,
                     !bottom ? (right ? qRgb(0, 0, 255) : qRgb(0, 255, 0))
                             : (right ? qRgb(255, 255, 0) : qRgb(255, 255, 255)));
    }
  return image;
}

class CompositorPicture : public test::PictureTest {};

TEST_P(CompositorPicture, QuarterSizeLayerOverARedInput) {
  render::Compositor comp;
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(320, 180);

  auto state = std::make_shared<FrameState>();
  InputState image, red;
  image.key = "img";
  image.type = "Image";
  red.key = "red";
  red.type = "Colour";
  LayerState& layer = red.layers[0];
  layer.input = "img";
  layer.position.zoom = 0.5;
  layer.position.panX = 0.5;
  layer.position.panY = 0.5;
  state->index = {{"img", 0}, {"red", 1}};
  state->inputs = {image, red};
  QImage solidRed(16, 9, QImage::Format_RGBA8888);
  solidRed.fill(QColor(255, 0, 0));
  state->sources["img"].frame = test::frameOf(quadrants(320, 180));
  state->sources["red"].frame = test::frameOf(solidRed);
  FramePlan plan;
  plan.main.active = "red";
  plan.previewKey = "img";
  plan.state = state;
  comp.post(std::move(plan));

  const QImage program = comp.readImage(ViewKind{});
  ASSERT_EQ(program.size(), QSize(320, 180));
  EXPECT_EQ(program.format(), QImage::Format_RGBA8888_Premultiplied);
  // The layer covers the top-right quarter: x 160..320, rows 0..90.
  const std::pair<QPoint, QRgb> expected[] = {
      {{200, 22}, qRgb(0, 255, 0)},   {{280, 22}, qRgb(0, 0, 255)},
      {{200, 67}, qRgb(255, 255, 255)}, {{280, 67}, qRgb(255, 255, 0)},
      {{80, 45}, qRgb(255, 0, 0)},    {{80, 135}, qRgb(255, 0, 0)},
      {{240, 135}, qRgb(255, 0, 0)},
  };
  for (const auto& [at, colour] : expected)
    EXPECT_EQ(program.pixel(at), colour) << at.x() << "," << at.y();

  // The preview shows the image itself, full frame, top row first.
  const QImage small = comp.readSmall(ViewKind{ViewKind::kPreview, {}}, 32, 18);
  ASSERT_EQ(small.size(), QSize(32, 18));
  EXPECT_EQ(small.pixel(4, 2), qRgb(0, 255, 0));
  EXPECT_EQ(small.pixel(28, 16), qRgb(255, 255, 0));
  // An input view by itself.
  const QImage input = comp.readSmall(ViewKind{ViewKind::kInput, "img"}, 32, 18);
  EXPECT_EQ(input.pixel(4, 16), qRgb(255, 255, 255));

  // Nothing to show: opaque black.
  const QImage none = comp.readImage(ViewKind{ViewKind::kMixPreview, "no such mix"});
  ASSERT_EQ(none.size(), QSize(320, 180));
  EXPECT_EQ(none.pixel(10, 10), qRgba(0, 0, 0, 255));
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CompositorPicture,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
