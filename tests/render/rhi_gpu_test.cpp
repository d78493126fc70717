// What only the QRhi back end does: one synchronous frame per submit, a
// uniform buffer that grows, and the frame-buffer orientation of each API.
#include "gpu_fixture.h"

using namespace brv;
using namespace brv::test;

namespace {

class RhiGpuTest : public DeviceTest {
 protected:
  RhiGpu& rhiGpu() { return static_cast<RhiGpu&>(gpu()); }
};

TEST_P(RhiGpuTest, UniformsBeyondOneMebibyteGrowTheBufferAndStillDraw) {
  EXPECT_EQ(rhiGpu().uniformBufferSize(), 1 << 20);
  constexpr int kDraws = 20;
  RenderTarget rt;
  rt.create(kDraws, 1, TexFormat::RGBA8);
  rt.bind(true, {0, 0, 0, 0});
  // A caller may pass more bytes than the block holds; 64 KiB per draw.
  std::vector<char> block(64 * 1024, 0);
  for (int i = 0; i < kDraws; ++i) {
    BlitBlock b;
    b.noTex = 1;
    b.fill[0] = i / 20.0f;
    b.fill[3] = 1;
    std::memcpy(block.data(), &b, sizeof(b));
    gpu().draw(Prog::Blit, quadOver(i, 0, i + 1, 1, kDraws, 1), block.data(), block.size(),
               nullptr, 0, false, nullptr);
  }
  const auto px = bytesOf(readNow(gpu(), rt.tex));
  EXPECT_EQ(rhiGpu().uniformBufferSize(), 2 << 20);
  ASSERT_EQ(px.size(), 4u * kDraws);
  for (int i = 0; i < kDraws; ++i) EXPECT_NEAR(px[i * 4], i * 255 / 20.0, 1) << "column " << i;
  rt.dispose();
}

TEST_P(RhiGpuTest, NonWaitingSubmitIsSynchronous) {
  GpuTex* t = gpu().createTexture(3, 2, TexFormat::RGBA8, true);
  bool read = false;
  gpu().readBack(t, [&](const QByteArray& b) { read = b.size() == 24; });
  const quint64 n = gpu().submit(false);
  EXPECT_TRUE(read);
  EXPECT_EQ(gpu().completedFrame.load(), n);
  EXPECT_FALSE(gpu().readsInFlight());
  gpu().destroyTexture(t);
}

TEST_P(RhiGpuTest, OrientationOfTheFrameBuffer) {
  QRhi* rhi = gpu().rhi();
  ASSERT_TRUE(rhi);
  if (GetParam() == BackEnd::RhiVulkan) {
    // Rows run down in memory and in clip space: the scissor is turned
    // over, the vertex y is not.
    EXPECT_FALSE(rhi->isYUpInFramebuffer());
    EXPECT_FALSE(rhi->isYUpInNDC());
    EXPECT_TRUE(gpu().description().endsWith(" (Vulkan)"));
  } else {
    EXPECT_TRUE(rhi->isYUpInFramebuffer());
    EXPECT_TRUE(gpu().description().endsWith(" (OpenGL)"));
  }
  EXPECT_TRUE(rhiGpu().vertexYUp());
  EXPECT_FALSE(gpu().isMetal());
  EXPECT_TRUE(gpu().vendor().startsWith("0x"));
}

INSTANTIATE_TEST_SUITE_P(BackEnds, RhiGpuTest,
                         ::testing::Values(BackEnd::RhiGl, BackEnd::RhiVulkan), paramName);

}  // namespace
