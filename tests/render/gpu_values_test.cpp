// The device's value types and free functions, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/gpu/colour.h"
#include "render/gpu/cudagl.h"
#include "render/gpu/gpu.h"

using namespace brv;

TEST(GpuValues, VertexBlockOfTheIdentity) {
  Gpu::Quad q;
  const VsBlock b = vsBlock(q, true);
  // The block is twenty floats, 80 bytes: three matrix columns padded to four floats each, the uv
  // rectangle, then the tilt, a constant 0.35 and a sign that is 1 for true and -1 for false.
  const VsBlock want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0.35f, 1};
  EXPECT_EQ(b, want);
  EXPECT_EQ(sizeof(b), 80u);
}

TEST(GpuValues, VertexBlockTakesMatrixColumnsUvTiltAndSign) {
  Gpu::Quad q;
  q.matrix = Mat3{{1, 2, 3, 4, 5, 6, 0, 0, 1}};
  q.uvRect = {0.1f, 0.2f, 0.3f, 0.4f};
  q.tilt = {0.5f, -0.25f};
  const VsBlock b = vsBlock(q, false);
  // The matrix is written row by row but stored by column, so the rows 1 2 3 and 4 5 6 become 1 4
  // 0, 2 5 0 and 3 6 1.
  const VsBlock want = {1, 4, 0, 0, 2, 5, 0, 0, 3, 6, 1, 0, 0.1f, 0.2f, 0.3f, 0.4f,
                        0.5f, -0.25f, 0.35f, -1};
  EXPECT_EQ(b, want);
}

TEST(GpuValues, HexToRgb) {
  struct Case {
    const char* text;
    std::array<float, 3> rgb;
  };
  // Three digits are doubled, so the 8 of f80 is 0x88, 136 / 255 = 0.53333. Five digits give
  // black, while #12zzzz keeps 0x12 in the lowest byte, blue: 18 / 255 = 0.07059.
  const Case cases[] = {
      {"#FF8000", {1, 0.50196f, 0}}, {"f80", {1, 0.53333f, 0}},  {"#12345", {0, 0, 0}},
      {"zzzzzz", {0, 0, 0}},        {"", {0, 0, 0}},            {"#12zzzz", {0, 0, 0.07059f}},
  };
  for (const Case& c : cases) {
    const auto rgb = hexToRgb(c.text);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], c.rgb[i], 1e-4) << c.text << " channel " << i;
  }
  // Digits after the sixth do not change the colour.
  EXPECT_EQ(hexToRgb("#ABCDEFAB"), hexToRgb("ABCDEF"));
}

TEST(GpuValues, RotationTurnsXIntoY) {
  const Mat3 r = Mat3::rotate(std::numbers::pi / 2);
  const double col[3] = {1, 0, 1};
  double out[3];
  // The matrix multiplies a column vector from the left; swapping the indices would turn x into
  // -y.
  for (int i = 0; i < 3; ++i) out[i] = r(i, 0) * col[0] + r(i, 1) * col[1] + r(i, 2) * col[2];
  EXPECT_NEAR(out[0], 0, 1e-12);
  EXPECT_NEAR(out[1], 1, 1e-12);
  EXPECT_NEAR(out[2], 1, 1e-12);
  // Two quarter turns are a half turn.
  const Mat3 half = r * r;
  EXPECT_NEAR(half(0, 0), -1, 1e-12);
  EXPECT_NEAR(half(1, 1), -1, 1e-12);
  EXPECT_NEAR(half(0, 1), 0, 1e-12);
}

TEST(GpuValues, FormatsAndPrograms) {
  // Values outside the enum fall back to RGBA8 and its four bytes.
  EXPECT_EQ(normalisedFormat(static_cast<TexFormat>(7)), TexFormat::RGBA8);
  EXPECT_EQ(bytesPerPixel(static_cast<TexFormat>(7)), 4);
  EXPECT_EQ(bytesPerPixel(static_cast<TexFormat>(-1)), 4);
  const int bpp[] = {4, 1, 2, 2, 4};
  // The tables are indexed by enum value, so reordering an enum breaks these checks.
  for (int f = 0; f < 5; ++f) EXPECT_EQ(bytesPerPixel(static_cast<TexFormat>(f)), bpp[f]);
  // The last is no program.
  const int samplers[] = {3, 3, 1, 2, 1, 3, 1, 1, 3, 3, 3, 1};
  for (int p = 0; p < 12; ++p) EXPECT_EQ(samplerCount(static_cast<Prog>(p)), samplers[p]);
  EXPECT_STREQ(fragmentShaderName(Prog::Yuv), "yuv.frag");
  EXPECT_EQ(fragmentBlockSize(Prog::Process), 736);
  EXPECT_EQ(fragmentBlockSize(Prog::Planes), 56);
}

TEST(GpuValues, RenderTargetWithoutTextureRecordsNothing) {
  RenderTarget rt;
  rt.bind(true, {1, 0, 0, 1});  // no device, no texture: nothing happens
  rt.dispose();
  EXPECT_EQ(rt.tex, nullptr);
  EXPECT_EQ(rt.renderedFrame, -1);
}

TEST(GpuValues, MetalAndCudaAreAbsent) {
  std::string error;
  // Holds only in a build or on a machine without Metal and CUDA.
  EXPECT_EQ(createMetalGpu(&error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(cudagl::available());
  EXPECT_EQ(cudagl::sharedContext(), nullptr);
}
