// The Blit and Yuv programs against their formulas computed on the CPU, and
// one scene of every program drawn alike by every back end.
#include <algorithm>
#include <array>
#include <cmath>

#include "gpu_fixture.h"
#include "render/compositor/program_blocks.h"

using namespace brv;
using namespace brv::test;

namespace {

using Rgba = std::array<double, 4>;

// Clamps before scaling, so a value outside 0 to 1 saturates instead of wrapping when the caller
// narrows it to a char. Halves round up: 0.5 becomes 127.5 and then 128.
int toByte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// Reads tightly packed RGBA with no row padding and no bounds check; the caller keeps x and y
// inside the picture. Channels stay premultiplied.
Rgba texel(const QByteArray& picture, int width, int x, int y) {
  const auto* p = reinterpret_cast<const unsigned char*>(picture.constData()) + (y * width + x) * 4;
  return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

// Divides the alpha out, so (128, 0, 0, 128) becomes full red. Zero alpha returns black, which
// avoids dividing by zero and gives transparent pixels a defined luma of 16.
std::array<double, 3> straight(const Rgba& c) {
  if (c[3] <= 0) return {0, 0, 0};
  return {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
}

// Limited range: the three weights sum to 0.8588, so black lands on 16 and white on 235.
double lumaOf(const std::array<double, 3>& c) {
  return 16 / 255.0 + 0.1826 * c[0] + 0.6142 * c[1] + 0.0620 * c[2];
}
// The weights sum to zero here and in vOf, so any grey, black and white included, gives exactly
// 128.
double uOf(const std::array<double, 3>& c) {
  return 128 / 255.0 - 0.1006 * c[0] - 0.3386 * c[1] + 0.4392 * c[2];
}
double vOf(const std::array<double, 3>& c) {
  return 128 / 255.0 + 0.4392 * c[0] - 0.3989 * c[1] - 0.0403 * c[2];
}

// Premultiplied pixels: transparent, white, half-transparent red and some
// plain colours.
QByteArray yuvSource() {
  // Read as four pixels by two: the first four entries are row 0. The column pairs matter, because
  // the chroma checks average neighbours.
  const unsigned char px[8][4] = {{0, 0, 0, 0},       {255, 255, 255, 255}, {128, 0, 0, 128},
                                  {30, 60, 90, 255},  {255, 0, 0, 255},     {0, 255, 0, 255},
                                  {0, 0, 255, 255},   {100, 50, 25, 200}};
  return QByteArray(reinterpret_cast<const char*>(px), sizeof(px));
}

class Programs : public DeviceTest {
 protected:
  // Draws one plane of `src` over a whole new target and returns its bytes. The caller picks a
  // size and format that suit the plane: chroma halves both sides in RG8, UYVY halves only the
  // width in RGBA8. The read comes before dispose because the target's texture is what is being
  // read.
  QByteArray drawYuv(GpuTex* src, int plane, int width, int height, TexFormat format) {
    RenderTarget rt;
    rt.create(width, height, format);
    rt.bind(true, {0, 0, 0, 0});
    YuvBlock b;
    // One source texel in texture coordinates, taken from the source and not from the target,
    // which may be smaller.
    b.texel[0] = 1.0f / src->width;
    b.texel[1] = 1.0f / src->height;
    b.plane = plane;
    GpuTex* textures[] = {src};
    gpu().draw(Prog::Yuv, fullQuad(), &b, sizeof(b), textures, 1, false, nullptr);
    QByteArray out = readNow(gpu(), rt.tex);
    rt.dispose();
    return out;
  }
};

TEST_P(Programs, YuvPlanesFollowTheRec709Formulas) {
  const QByteArray pic = yuvSource();
  GpuTex* src = gpu().createTexture(4, 2, TexFormat::RGBA8, false);
  gpu().upload(src, pic.constData(), 16, {});

  QByteArray luma, chroma, uyvy;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) luma.append(char(toByte(lumaOf(straight(texel(pic, 4, x, y))))));
  EXPECT_TRUE(closeBytes(drawYuv(src, 0, 4, 2, TexFormat::R8), luma, 1)) << "luma";
  // These two check the expected bytes, not the drawing, so the CPU formulas are held to known
  // values as well.
  EXPECT_EQ(static_cast<unsigned char>(luma[0]), 16) << "transparent is black";
  EXPECT_EQ(static_cast<unsigned char>(luma[1]), 235) << "white";

  for (int cx = 0; cx < 2; ++cx) {
    std::array<double, 3> sum{0, 0, 0};
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        // Alpha is divided out before averaging, and each of the four pixels weighs a quarter
        // whatever its alpha. For cx 0, transparent, white, red and green average to (0.5, 0.5,
        // 0.25), giving U 100 and V 131.
        const auto s = straight(texel(pic, 4, cx * 2 + dx, dy));
        for (int i = 0; i < 3; ++i) sum[i] += s[i] / 4;
      }
    chroma.append(char(toByte(uOf(sum))));
    chroma.append(char(toByte(vOf(sum))));
  }
  EXPECT_TRUE(closeBytes(drawYuv(src, 1, 2, 1, TexFormat::RG8), chroma, 1)) << "chroma";

  for (int y = 0; y < 2; ++y)
    for (int cx = 0; cx < 2; ++cx) {
      // One output texel carries two source pixels as U, Y of the left, V, Y of the right. Chroma
      // is averaged across the pair only, not down the rows, while each pixel keeps its own luma.
      const auto a = straight(texel(pic, 4, cx * 2, y)), b = straight(texel(pic, 4, cx * 2 + 1, y));
      const std::array<double, 3> m{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
      for (double v : {uOf(m), lumaOf(a), vOf(m), lumaOf(b)}) uyvy.append(char(toByte(v)));
    }
  EXPECT_TRUE(closeBytes(drawYuv(src, 2, 2, 2, TexFormat::RGBA8), uyvy, 1)) << "UYVY";
  // Transparent (black) beside white: grey, so no chroma.
  EXPECT_EQ(bytesOf(uyvy.left(4)), (std::vector<int>{128, 16, 128, 235}));

  // All three planes write blue first and differ in alpha. Half-transparent red (128, 0, 0, 128)
  // becomes 0, 0, 128, 255 in plane 3, 0, 0, 128, 128 in plane 4 and 0, 0, 255, 128 in plane 5.
  for (int plane = 3; plane <= 5; ++plane) {
    QByteArray bgra;
    for (int i = 0; i < 8; ++i) {
      Rgba c = texel(pic, 4, i % 4, i / 4);
      if (plane == 3) c[3] = 1;
      if (plane == 5) {
        const auto s = straight(c);
        c = {s[0], s[1], s[2], c[3]};
      }
      for (double v : {c[2], c[1], c[0], c[3]}) bgra.append(char(toByte(v)));
    }
    EXPECT_TRUE(closeBytes(drawYuv(src, plane, 4, 2, TexFormat::RGBA8), bgra, 1))
        << "plane " << plane;
  }
  gpu().destroyTexture(src);
}

// Needs e0 and e1 to differ, since it divides by their distance.
double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The Blit program's picture, computed per pixel centre.
QByteArray cpuBlit(const BlitBlock& b, const QByteArray& picture, int w, int h) {
  QByteArray out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The texel is taken by index without filtering, which holds only while picture and target
      // have the same size.
      Rgba c = b.noTex ? Rgba{b.fill[0], b.fill[1], b.fill[2], b.fill[3]} : texel(picture, w, x, y);
      for (int i = 0; i < 3; ++i) c[i] *= b.tint[i];
      // Distance of the pixel's centre from the quad's centre, in pixels: with a width of 16, x 0
      // gives -7.5.
      const double px = ((x + 0.5) / w - 0.5) * b.sizePx[0];
      const double py = ((y + 0.5) / h - 0.5) * b.sizePx[1];
      const double qx = std::abs(px) - b.sizePx[0] / 2 + b.radius;
      const double qy = std::abs(py) - b.sizePx[1] / 2 + b.radius;
      // Signed distance to the rounded rectangle: negative inside, zero on its outline. The hypot
      // term acts in the corners, the min term along the sides and within.
      const double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) +
                       std::min(std::max(qx, qy), 0.0) - b.radius;
      // Coverage fades over the last pixel inside the outline, so an outermost pixel at d -0.5 is
      // half covered. Without radius or border it stays 1, or a plain picture would get a dimmed
      // rim.
      const double inside = (b.radius > 0 || b.border > 0) ? 1 - smoothstep(-1, 0, d) : 1;
      if (b.border > 0) {
        // With a border of 4, d -3.5 is wholly border and d -4.5 is half. Alpha is mixed too, and
        // the tint, applied earlier, leaves the border colour alone.
        const double edge = smoothstep(-1, 0, d + b.border);
        for (int i = 0; i < 4; ++i) c[i] = c[i] + (b.borderColour[i] - c[i]) * edge;
      }
      // Scaling all four channels alike keeps the colour premultiplied.
      for (double& v : c) v *= inside * b.opacity;
      // Comes last, so a border's red and blue are swapped along with the picture's.
      if (b.swapRB) std::swap(c[0], c[2]);
      for (double v : c) out.append(char(toByte(v)));
    }
  return out;
}

TEST_P(Programs, BlitFollowsItsFormula) {
  constexpr int kW = 16, kH = 12;
  QByteArray picture;
  // Each colour channel has its own gradient, so a flipped, transposed or channel-swapped picture
  // cannot match. The largest value is 255, so nothing wraps.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int v : {x * 16, y * 20, 255 - x * 8, 255}) picture.append(char(v));
  GpuTex* src = gpu().createTexture(kW, kH, TexFormat::RGBA8, false);
  gpu().upload(src, picture.constData(), kW * 4, {});

  struct Case {
    const char* name;
    BlitBlock block;
  };
  std::vector<Case> cases(4);
  cases[0].name = "flat, no edge";
  cases[0].block.noTex = 1;
  cases[0].block.fill[2] = cases[0].block.fill[3] = 1;
  // Copies the whole case, name included, so the name and the changed fields are set afterwards.
  // The last case likewise inherits tint, opacity and the swap from the one before it.
  cases[1] = cases[0];
  cases[1].name = "border 4, radius 0";
  cases[1].block.border = 4;
  cases[1].block.borderColour[0] = cases[1].block.borderColour[3] = 1;
  cases[2].name = "picture, tint, opacity, radius 3, red and blue swapped";
  cases[2].block.tint[0] = 0.5f;
  cases[2].block.opacity = 0.8f;
  cases[2].block.radius = 3;
  cases[2].block.swapRB = 1;
  cases[3] = cases[2];
  cases[3].name = "picture, radius 5, border 2";
  cases[3].block.radius = 5;
  cases[3].block.border = 2;
  cases[3].block.borderColour[1] = cases[3].block.borderColour[3] = 1;
  for (Case& c : cases) {
    // Equal to the target's size, so radius and border count in target pixels.
    c.block.sizePx[0] = kW;
    c.block.sizePx[1] = kH;
    RenderTarget rt;
    rt.create(kW, kH, TexFormat::RGBA8);
    rt.bind(true, {0, 0, 0, 0});
    GpuTex* textures[] = {src};
    gpu().draw(Prog::Blit, fullQuad(), &c.block, sizeof(c.block), textures, 1, false, nullptr);
    EXPECT_TRUE(closeBytes(readNow(gpu(), rt.tex), cpuBlit(c.block, picture, kW, kH), 1))
        << c.name;
    rt.dispose();
  }
  gpu().destroyTexture(src);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, Programs,
                         ::testing::Values(BackEnd::Gl, BackEnd::RhiGl, BackEnd::RhiVulkan),
                         paramName);

// Draws one picture with every program, blending, scissors and a tilt.
QByteArray drawScene(Gpu& gpu) {
  constexpr int kW = 64, kH = 32;
  QByteArray pic;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int v : {x * 32, y * 32, 128, 200}) pic.append(char(v));
  GpuTex* a = gpu.createTexture(8, 8, TexFormat::RGBA8, false);
  gpu.upload(a, pic.constData(), 32, {});
  QByteArray lutBytes;  // a 2x2x2 table that swaps red and blue
  // The table lies flat as a 4 by 2 texture: green picks the row, blue the pair of columns, red
  // the column within it. Input red (r 1, g 0, b 0) is texel (1, 0) and holds blue.
  for (int g = 0; g < 2; ++g)
    for (int b = 0; b < 2; ++b)
      for (int r = 0; r < 2; ++r)
        for (int v : {b * 255, g * 255, r * 255, 255}) lutBytes.append(char(v));
  GpuTex* lut = gpu.createTexture(4, 2, TexFormat::RGBA8, false);
  gpu.upload(lut, lutBytes.constData(), 16, {});

  // Convert fills this texture first because the Process, Blit and Transition draws below sample
  // it.
  GpuTex* mid = gpu.createTexture(8, 8, TexFormat::RGBA8, true);
  RenderTarget midRt = targetOf(mid);
  midRt.bind(true, {0, 0, 0.2f, 1});
  // Handed over as raw bytes, so the order and size of the members are the layout the program
  // reads. The same goes for the transition and lutBlock structs below.
  struct {
    float range[4] = {0, 1, 0, 1};
    std::int32_t format = 0, matrix = 0, flip = 1;
    float width = 8;
  } convert;
  GpuTex* three[] = {a, nullptr, nullptr};
  gpu.draw(Prog::Convert, fullQuad(), &convert, sizeof(convert), three, 3, false, nullptr);

  GpuTex* out = gpu.createTexture(kW, kH, TexFormat::RGBA8, true);
  RenderTarget rt = targetOf(out);
  rt.bind(true, {0.1f, 0.1f, 0.1f, 1});
  // A block of zeros with a single float set at byte 560; the offset and the size must follow the
  // program's block layout if that changes.
  std::vector<char> process(672, 0);
  const float alpha = 0.75f;
  std::memcpy(process.data() + 560, &alpha, 4);
  GpuTex* one[] = {mid};
  gpu.draw(Prog::Process, quadOver(0, 0, 16, 16, kW, kH), process.data(), process.size(), one, 1,
           true, nullptr);
  BlitBlock blit;
  blit.sizePx[0] = blit.sizePx[1] = 16;
  blit.radius = 4;
  blit.border = 2;
  blit.borderColour[0] = blit.borderColour[3] = 1;
  blit.opacity = 0.9f;
  gpu.draw(Prog::Blit, quadOver(16, 0, 32, 16, kW, kH), &blit, sizeof(blit), one, 1, true,
           nullptr);
  struct {
    float t = 0.3f;
    std::int32_t effect = 0;
    float aspect = 1;
  } transition;
  GpuTex* two[] = {a, mid};
  gpu.draw(Prog::Transition, quadOver(32, 0, 48, 16, kW, kH), &transition, sizeof(transition),
           two, 2, false, nullptr);
  // The two blurs run along different axes, this one across and the narrow one down; 1/8 is one
  // texel of the 8 by 8 picture.
  const render::BlurBlock blur = render::blurBlock({1.0f / 8, 0}, 4);
  GpuTex* pics[] = {a};
  gpu.draw(Prog::Blur, quadOver(48, 0, 64, 8, kW, kH), &blur, sizeof(blur), pics, 1, false,
           nullptr);
  // Copied out of the result so that `opaque` can be changed. It is dereferenced directly, so the
  // arguments must be ones that yield a block.
  render::BlurBlock narrow = *render::narrowBlurBlock({0, 1.0f / 8}, 2);
  narrow.opaque = 1;
  gpu.draw(Prog::BlurNarrow, quadOver(48, 8, 64, 16, kW, kH), &narrow, sizeof(narrow), pics, 1, false,
           nullptr);
  struct {
    float size = 2, strength = 0.7f;
    std::int32_t mode = 0;
  } lutBlock;
  GpuTex* lutTextures[] = {lut, a, nullptr};
  gpu.draw(Prog::Lut, quadOver(0, 16, 16, 32, kW, kH), &lutBlock, sizeof(lutBlock), lutTextures,
           3, false, nullptr);
  YuvBlock yuv;
  yuv.texel[0] = yuv.texel[1] = 1.0f / 8;
  yuv.plane = 2;
  gpu.draw(Prog::Yuv, quadOver(16, 16, 32, 32, kW, kH), &yuv, sizeof(yuv), pics, 1, false,
           nullptr);
  // Ends at x 56, where the Copy quad begins, so the tilted quad, which runs to 62 before its
  // tilt, is cut off there.
  const QRect clip(32, 18, 24, 10);
  Gpu::Quad tilted = quadOver(34, 17, 62, 31, kW, kH);
  tilted.tilt = {0.3f, -0.4f};
  // Starts from defaults again; otherwise the radius, red border and opacity of the earlier Blit
  // would carry over.
  blit = BlitBlock{};
  blit.sizePx[0] = 28;
  blit.sizePx[1] = 14;
  gpu.draw(Prog::Blit, tilted, &blit, sizeof(blit), pics, 1, true, &clip);
  // Stretched to twice its height, so filtered.
  gpu.draw(Prog::Copy, quadOver(56, 16, 64, 32, kW, kH), nullptr, 0, pics, 1, false, nullptr);

  // The bytes are read back before the textures are destroyed, and they outlive the device that
  // drew them.
  const QByteArray bytes = readNow(gpu, out);
  for (GpuTex* t : {a, lut, mid, out}) gpu.destroyTexture(t);
  return bytes;
}

// The first back end's picture becomes the reference for the other two. A back end that cannot be
// made fails the test instead of being skipped, as the comparison needs all three.
TEST(ProgramScene, EveryProgramDrawsAlikeOnEveryBackEnd) {
  QByteArray reference;
  for (BackEnd b : {BackEnd::Gl, BackEnd::RhiGl, BackEnd::RhiVulkan}) {
    std::string error;
    auto device = makeDevice(b, &error);
    ASSERT_TRUE(device) << backEndName(b) << ": " << error;
    const QByteArray picture = drawScene(*device);
    device->release();
    // Also ensures that the reference is not empty after the first round, so later pictures are
    // compared and do not replace it.
    ASSERT_EQ(picture.size(), 64 * 32 * 4) << backEndName(b);
    if (reference.isEmpty())
      reference = picture;
    else
      EXPECT_TRUE(closeBytes(picture, reference, 1)) << backEndName(b) << " against GlGpu";
  }
}

}  // namespace
