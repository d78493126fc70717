// One device contract, checked on every back end: GlGpu, RhiGpu on OpenGL
// and RhiGpu on Vulkan (lavapipe) keep the same memory layout.
#include "gpu_fixture.h"

using namespace brv;
using namespace brv::test;

namespace {

// A row of pixels takes 20 bytes and the stride is 32, so each row carries 12 bytes of padding
// that must not turn up in a read-back.
constexpr int kW = 5, kH = 3, kStride = kW * 4 + 12;

// Every pixel differs, so a flip or a swap of rows or columns shows.
QByteArray asymmetricPicture() {
  QByteArray tight(kW * kH * 4, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      char* p = tight.data() + (y * kW + x) * 4;
      // Red runs from 10 to 170 with the column, green from 20 to 180 with the row, and blue falls
      // from 200 to 110. Red and green together identify the pixel, and no value leaves the range
      // of a byte.
      p[0] = static_cast<char>(10 + 40 * x);
      p[1] = static_cast<char>(20 + 80 * y);
      p[2] = static_cast<char>(200 - 15 * (x + y));
      p[3] = static_cast<char>(255);
    }
  return tight;
}

// Spreads tight four-byte pixels over rows of the given stride, which must be at least width * 4.
// The gaps hold 0xEE rather than zero, so padding mistaken for pixels fails the comparison.
QByteArray padded(const QByteArray& tight, int width, int height, int stride) {
  QByteArray out(stride * height, static_cast<char>(0xEE));
  for (int y = 0; y < height; ++y)
    std::memcpy(out.data() + y * stride, tight.constData() + y * width * 4, width * 4);
  return out;
}

class Conformance : public DeviceTest {};

TEST_P(Conformance, PaddedPictureIsBlittedAndReadBackRowsUnflipped) {
  const QByteArray picture = asymmetricPicture();
  const QByteArray rows = padded(picture, kW, kH, kStride);
  GpuTex* src = gpu().createTexture(kW, kH, TexFormat::RGBA8, false);
  ASSERT_TRUE(src);
  // Source and target have the same size, so nearest sampling gives each pixel exactly one texel
  // and the blit can be compared byte for byte.
  src->nearest = true;
  gpu().upload(src, rows.constData(), kStride, {});
  EXPECT_EQ(bytesOf(readNow(gpu(), src)), bytesOf(picture)) << "upload then read-back";

  RenderTarget rt;
  rt.create(kW, kH, TexFormat::RGBA8);
  ASSERT_TRUE(rt.tex);
  rt.bind(true, {0, 0, 0, 0});
  BlitBlock b;
  b.sizePx[0] = kW;
  b.sizePx[1] = kH;
  GpuTex* textures[] = {src};
  gpu().draw(Prog::Blit, fullQuad(), &b, sizeof(b), textures, 1, false, nullptr);
  EXPECT_EQ(bytesOf(readNow(gpu(), rt.tex)), bytesOf(picture)) << "blitted";

  // A row stride below the row length would read past the rows: refused,
  // and the texture keeps its picture.
  gpu().upload(src, rows.constData(), kW * 4 - 4, {});
  EXPECT_EQ(bytesOf(readNow(gpu(), src)), bytesOf(picture)) << "after a refused upload";
  gpu().destroyTexture(src);
  // destroyTexture clears the caller's own pointer, so a destroyed texture can't be used again
  // through it.
  EXPECT_EQ(src, nullptr);
  rt.dispose();
}

TEST_P(Conformance, SizesBelowTwoBecomeOneAndSmallReadsAreTight) {
  GpuTex* r8 = gpu().createTexture(0, -5, TexFormat::R8, false);
  ASSERT_TRUE(r8);
  EXPECT_EQ(r8->width, 1);
  EXPECT_EQ(r8->height, 1);
  EXPECT_EQ(r8->format, TexFormat::R8);
  const char value = 77;
  gpu().upload(r8, &value, 1, {});
  // A single byte comes back, not a row padded to the four bytes of OpenGL's default pack
  // alignment.
  EXPECT_EQ(bytesOf(readNow(gpu(), r8)), (std::vector<int>{77}));
  gpu().destroyTexture(r8);

  // Format 7 lies outside the 1 to 4 of the round-trip test. The texture is still made, with four
  // bytes per pixel: 3 * 4 = 12 per row, 24 for both rows.
  GpuTex* odd = gpu().createTexture(3, 2, static_cast<TexFormat>(7), false);
  ASSERT_TRUE(odd);
  const QByteArray six(24, 9);
  gpu().upload(odd, six.constData(), 12, {});
  EXPECT_EQ(readNow(gpu(), odd).size(), 24);
  gpu().destroyTexture(odd);
}

TEST_P(Conformance, EveryFormatRoundTrips) {
  for (int f = 1; f <= 4; ++f) {
    const auto format = static_cast<TexFormat>(f);
    // Four bytes of padding follow each row whatever the format. With one byte per pixel that
    // makes a row of 3 and a stride of 7, which is no multiple of four.
    const int row = 3 * bytesPerPixel(format), stride = row + 4;
    QByteArray rows(stride * 2, static_cast<char>(0xEE)), tight;
    for (int y = 0; y < 2; ++y)
      for (int i = 0; i < row; ++i) {
        rows[y * stride + i] = static_cast<char>(7 + 31 * y + 13 * i);
        tight.append(rows[y * stride + i]);
      }
    // Even formats are created as targets and odd ones as plain textures, so uploads and reads are
    // tried on both kinds.
    GpuTex* t = gpu().createTexture(3, 2, format, f % 2 == 0);
    ASSERT_TRUE(t) << "format " << f;
    gpu().upload(t, rows.constData(), stride, {});
    EXPECT_EQ(bytesOf(readNow(gpu(), t)), bytesOf(tight)) << "format " << f;
    gpu().destroyTexture(t);
  }
}

TEST_P(Conformance, NewTargetsAreTransparentAroundWhatIsDrawn) {
  GpuTex* tex = gpu().createTexture(6, 4, TexFormat::RGBA8, true);
  ASSERT_TRUE(tex);
  // Nothing has been uploaded or drawn yet, so the zeros must come from creation itself.
  EXPECT_EQ(readNow(gpu(), tex), QByteArray(6 * 4 * 4, 0));

  // Created and drawn into in the same frame: only the draw on transparent.
  GpuTex* fresh = gpu().createTexture(6, 4, TexFormat::RGBA8, true);
  const RenderTarget rt = targetOf(fresh);
  // This pass does not clear. The transparent right half therefore depends on the new texture
  // being cleared before its first draw, even within the same frame.
  gpu().beginPass(rt, false, 0, 0, 0, 0);
  BlitBlock b;
  b.noTex = 1;
  b.fill[0] = b.fill[3] = 1;
  // The quad covers columns 0 to 2 of 6 over the full height, and noTex lets the draw go without
  // textures.
  gpu().draw(Prog::Blit, quadOver(0, 0, 3, 4, 6, 4), &b, sizeof(b), nullptr, 0, false, nullptr);
  const auto px = bytesOf(readNow(gpu(), fresh));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const int* p = &px[(y * 6 + x) * 4];
      const std::vector<int> got(p, p + 4);
      const std::vector<int> want =
          x < 3 ? std::vector<int>{255, 0, 0, 255} : std::vector<int>{0, 0, 0, 0};
      EXPECT_EQ(got, want) << x << "," << y;
    }
  gpu().destroyTexture(tex);
  gpu().destroyTexture(fresh);
}

TEST_P(Conformance, ScissorClipsMemoryRows) {
  RenderTarget rt;
  rt.create(4, 100, TexFormat::RGBA8);
  rt.bind(true, {0, 0, 0, 0});
  BlitBlock b;
  b.noTex = 1;
  b.fill[1] = b.fill[3] = 1;
  // The clip counts rows from the start of memory. Counted from the other end, it would let rows
  // 90 to 99 through instead of 0 to 9.
  const QRect rows(0, 0, 4, 10);
  gpu().draw(Prog::Blit, fullQuad(), &b, sizeof(b), nullptr, 0, false, &rows);
  const auto px = bytesOf(readNow(gpu(), rt.tex));
  ASSERT_EQ(px.size(), 4u * 100 * 4);
  // Looks at the green byte of the third pixel in each row; for row 9 that is index (9 * 4 + 2) *
  // 4 + 1 = 153, the last one expected to be 255.
  for (int y = 0; y < 100; ++y)
    EXPECT_EQ(px[(y * 4 + 2) * 4 + 1], y < 10 ? 255 : 0) << "row " << y;
  rt.dispose();
}

TEST_P(Conformance, LutWithOneTextureSamplesTheDefaultTexture) {
  GpuTex* lut = gpu().createTexture(4, 2, TexFormat::RGBA8, false);
  const QByteArray white(4 * 2 * 4, static_cast<char>(255));
  gpu().upload(lut, white.constData(), 16, {});
  RenderTarget rt;
  rt.create(3, 3, TexFormat::RGBA8);
  rt.bind(true, {1, 1, 1, 1});
  struct {
    float size = 2, strength = 1;
    std::int32_t mode = 0;
  } block;
  GpuTex* textures[] = {lut};
  gpu().draw(Prog::Lut, fullQuad(), &block, sizeof(block), textures, 1, false, nullptr);
  // Both the texture given and the cleared target are white, so the zeros show that the slot left
  // empty read a transparent default texture and that the draw covered every pixel.
  EXPECT_EQ(readNow(gpu(), rt.tex), QByteArray(3 * 3 * 4, 0));
  gpu().destroyTexture(lut);
  rt.dispose();
}

TEST_P(Conformance, ShortFragmentBlocksAreZeroFilled) {
  RenderTarget rt;
  rt.create(2, 1, TexFormat::RGBA8);
  rt.bind(true, {1, 1, 1, 1});
  BlitBlock full;
  full.noTex = 1;
  full.fill[0] = full.fill[3] = 1;
  gpu().draw(Prog::Blit, quadOver(0, 0, 1, 1, 2, 1), &full, sizeof(full), nullptr, 0, false,
             nullptr);
  // Tint, border colour and fill only: the rest reads as zero (opacity 0),
  // not as what the previous draw left.
  BlitBlock shortBlock = full;
  shortBlock.fill[0] = 0;
  shortBlock.fill[1] = 1;
  // The 48 bytes are three vectors of four floats. Had the first draw's opacity survived, the
  // second pixel would come out as 0,255,0,255; instead the white beneath it is replaced by zeros.
  gpu().draw(Prog::Blit, quadOver(1, 0, 2, 1, 2, 1), &shortBlock, 48, nullptr, 0, false, nullptr);
  EXPECT_EQ(bytesOf(readNow(gpu(), rt.tex)), (std::vector<int>{255, 0, 0, 255, 0, 0, 0, 0}));
  rt.dispose();
}

TEST_P(Conformance, TextureDestroyedBetweenDrawAndSubmitStillDraws) {
  GpuTex* red = gpu().createTexture(2, 2, TexFormat::RGBA8, false);
  const char px[16] = {'\xff', 0, 0, '\xff', '\xff', 0, 0, '\xff',
                       '\xff', 0, 0, '\xff', '\xff', 0, 0, '\xff'};
  gpu().upload(red, px, 8, {});
  RenderTarget rt;
  rt.create(2, 2, TexFormat::RGBA8);
  rt.bind(true, {0, 0, 0, 0});
  BlitBlock b;
  GpuTex* textures[] = {red};
  gpu().draw(Prog::Blit, fullQuad(), &b, sizeof(b), textures, 1, false, nullptr);
  EXPECT_TRUE(gpu().hasPendingWork());
  // The draw is only recorded at this point and runs when readNow submits it, so the back end has
  // to keep the texture's storage alive until then, although the caller's pointer is already null.
  gpu().destroyTexture(red);
  EXPECT_EQ(red, nullptr);
  EXPECT_EQ(readNow(gpu(), rt.tex), QByteArray(px, 16));
  rt.dispose();
}

TEST_P(Conformance, FramesCountSubmitsWithWork) {
  // Submits whatever is still pending, so that the counts below start from a known frame number.
  const quint64 before = gpu().submit(false);
  EXPECT_EQ(gpu().submit(false), before) << "nothing recorded";
  bool ran = false;
  // A callback alone counts as work: the next submit gets a new frame number, and because it
  // waits, the callback has run before it returns.
  gpu().afterFrame([&] { ran = true; });
  const quint64 n = gpu().submit(true);
  EXPECT_EQ(n, before + 1);
  EXPECT_TRUE(ran);
  EXPECT_EQ(gpu().completedFrame.load(), n);
  // An empty submit returns the last frame's number again and leaves completedFrame where it was.
  EXPECT_EQ(gpu().submit(false), n);
  EXPECT_EQ(gpu().completedFrame.load(), n);
}

// Runs each test above once per back end, so an expectation added to the suite has to hold on all
// three.
INSTANTIATE_TEST_SUITE_P(BackEnds, Conformance,
                         ::testing::Values(BackEnd::Gl, BackEnd::RhiGl, BackEnd::RhiVulkan),
                         paramName);

}  // namespace
