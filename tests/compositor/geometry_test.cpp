// The compositor's geometry: pixel rectangles, placements of a Position,
// fitting pictures into the output frame, and the scratch targets.
#include <gtest/gtest.h>

#include <cmath>

#include "compositor_fakes.h"
#include "render/compositor/compositor.h"
#include "render/compositor/geometry.h"

namespace brv {
namespace {

using render::geometry::fitRect;
using render::geometry::positionMatrix;
using render::geometry::rectMatrix;

// Where the matrix takes the unit-square point (u, v).
std::pair<double, double> apply(const Mat3& m, double u, double v) {
  return {m(0, 0) * u + m(0, 1) * v + m(0, 2), m(1, 0) * u + m(1, 1) * v + m(1, 2)};
}

void expectCorners(const Mat3& m, double x0, double y0, double x1, double y1) {
  const auto [ax, ay] = apply(m, 0, 0);
  const auto [bx, by] = apply(m, 1, 1);
  EXPECT_NEAR(ax, x0, 1e-9);
  EXPECT_NEAR(ay, y0, 1e-9);
  EXPECT_NEAR(bx, x1, 1e-9);
  EXPECT_NEAR(by, y1, 1e-9);
}

TEST(Geometry, RectMatrixCorners) {
  expectCorners(rectMatrix(0, 0, 1920, 1080, 1920, 1080), -1, -1, 1, 1);
  expectCorners(rectMatrix(960, 0, 960, 540, 1920, 1080), 0, -1, 1, 0);
  // A negative height turns the picture over: v = 0 lands on the last row.
  expectCorners(rectMatrix(0, 180, 320, -180, 320, 180), -1, 1, 1, -1);
}

TEST(Geometry, PositionPlacements) {
  const Placement whole = positionMatrix(Position{}, 1920, 1080, true, 1920, 1080);
  expectCorners(whole.matrix, -1, -1, 1, 1);
  EXPECT_EQ(whole.uv, (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_FLOAT_EQ(whole.drawnWidth, 1920);

  // The right half cropped off the left stays where it was.
  Position rightHalf;
  rightHalf.cropX1 = 0.5;
  const Placement cropped = positionMatrix(rightHalf, 1920, 1080, true, 1920, 1080);
  expectCorners(cropped.matrix, 0, -1, 1, 1);
  EXPECT_FLOAT_EQ(cropped.uv[0], 0.5f);
  EXPECT_FLOAT_EQ(cropped.drawnWidth, 960);
  // Without cropping the whole picture is drawn.
  expectCorners(positionMatrix(rightHalf, 1920, 1080, false, 1920, 1080).matrix, -1, -1, 1, 1);

  // The top third cropped: uv counts from the bottom row.
  Position top;
  top.cropY2 = 1.0 / 3;
  EXPECT_NEAR(positionMatrix(top, 300, 300, true, 300, 300).uv[1], 2.0 / 3, 1e-6);

  // Quarter size in the top-right quadrant (positive panY moves up).
  Position quarter;
  quarter.zoom = 0.5;
  quarter.panX = 0.5;
  quarter.panY = 0.5;
  expectCorners(positionMatrix(quarter, 320, 180, true, 320, 180).matrix, 0, 0, 1, 1);

  // A quarter turn clockwise takes the unit square's origin corner to the
  // top-left of a square output.
  Position turned;
  turned.rotate = 90;
  const auto [x, y] = apply(positionMatrix(turned, 100, 100, true, 100, 100).matrix, 0, 0);
  EXPECT_NEAR(x, -1, 1e-9);
  EXPECT_NEAR(y, 1, 1e-9);
}

TEST(Geometry, FitRectTable) {
  struct Case {
    double pw, ph;
    const char* mode;
    const char* aspect;
    double w, h;
  };
  const Case cases[] = {
      {1280, 720, "", "Widescreen", 1920, 1080},
      {640, 480, "", "Widescreen", 1440, 1080},
      {640, 480, "Widescreen", "Widescreen", 1920, 1080},
      {1920, 1080, "Normal", "Widescreen", 1440, 1080},
      {640, 480, "Anamorphic", "Widescreen", 1920, 1080},
      {1920, 800, "Source", "Widescreen", 1920, 800},
      {1920, 1080, "", "Normal", 1920, 810},
      {100, 0, "", "Widescreen", 1920, 1080.0 * (16.0 / 9) / 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pw) + "x" + std::to_string(c.ph) + " " + c.mode);
    const FitBox box = fitRect(c.pw, c.ph, c.mode, 1920, 1080, c.aspect);
    EXPECT_NEAR(box.width, c.w, 1e-6);
    EXPECT_NEAR(box.height, c.h, 1e-6);
  }
}

TEST(Geometry, ScratchTargetsAreReusedNextFrame) {
  test::RecordingGpu gpu;
  setGpu(&gpu);
  {
    render::Compositor comp(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp.init(nullptr));
    comp.post(FramePlan{});
    RenderTarget* a = comp.tmp();
    RenderTarget* b = comp.tmp();
    RenderTarget* c = comp.tmp();
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a->tex, c->tex);
    EXPECT_EQ(a->width, 1920);
    comp.post(FramePlan{});
    EXPECT_EQ(comp.tmp(), a);
    EXPECT_EQ(comp.tmp()->tex, b->tex);
  }
  EXPECT_EQ(gpu.liveTextures.load(), 0);
  setGpu(nullptr);
}

}  // namespace
}  // namespace brv
