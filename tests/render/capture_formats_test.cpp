// Capture formats on the real back ends against CPU references computed
// from the same view read as premultiplied RGBA: byte orders, alpha rules
// and the Rec. 709 limited-range planes.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/capture_rows.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

// Captures are made at this size (drawn by a pass of their own) and at the
// output's own size (read straight from the view where the format allows).
constexpr int kW = 64, kH = 36;
constexpr int kOutW = 320, kOutH = 180;

// Stripes of opaque red, an opaque mixed colour, half-transparent blue and
// nothing, as straight-alpha RGBA.
std::shared_ptr<const VideoFrame> stripes() {
  auto image = std::make_shared<QImage>(320, 180, QImage::Format_RGBA8888);
  const QColor colours[] = {QColor(255, 0, 0, 255), QColor(40, 200, 90, 255),
                            QColor(0, 0, 255, 128), QColor(0, 0, 0, 0)};
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) image->setPixelColor(x, y, colours[x / 80]);
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = 320;
  f->height = 180;
  f->data[0] = image->bits();
  f->stride[0] = static_cast<std::int32_t>(image->bytesPerLine());
  f->owner = image;
  return f;
}

struct Rgb {
  double r, g, b;
};

// Straight colour (0..1) of a premultiplied pixel; black when transparent.
Rgb straight(const QImage& ref, int x, int y) {
  const uchar* p = ref.constScanLine(y) + 4 * x;
  if (p[3] == 0) return {0, 0, 0};
  const double a = p[3] / 255.0;
  return {p[0] / 255.0 / a, p[1] / 255.0 / a, p[2] / 255.0 / a};
}
int luma(Rgb c) { return int(std::lround(255 * (16 / 255.0 + 0.1826 * c.r + 0.6142 * c.g + 0.0620 * c.b))); }
int cb(Rgb c) { return int(std::lround(255 * (128 / 255.0 - 0.1006 * c.r - 0.3386 * c.g + 0.4392 * c.b))); }
int cr(Rgb c) { return int(std::lround(255 * (128 / 255.0 + 0.4392 * c.r - 0.3989 * c.g - 0.0403 * c.b))); }
Rgb mean(std::initializer_list<Rgb> cs) {
  Rgb m{0, 0, 0};
  for (const Rgb& c : cs) m = {m.r + c.r / cs.size(), m.g + c.g / cs.size(), m.b + c.b / cs.size()};
  return m;
}
int unit(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// The expected bytes of a format, from the premultiplied reference.
std::vector<int> expected(const QImage& ref, CaptureFormat format) {
  const int kW = ref.width(), kH = ref.height();
  std::vector<int> out;
  switch (format) {
    case CaptureFormat::Nv12:
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) out.push_back(luma(straight(ref, x, y)));
      for (int y = 0; y < kH; y += 2)
        for (int x = 0; x < kW; x += 2) {
          const Rgb m = mean({straight(ref, x, y), straight(ref, x + 1, y), straight(ref, x, y + 1),
                              straight(ref, x + 1, y + 1)});
          out.push_back(cb(m));
          out.push_back(cr(m));
        }
      return out;
    case CaptureFormat::Uyvy:
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; x += 2) {
          const Rgb a = straight(ref, x, y), b = straight(ref, x + 1, y), m = mean({a, b});
          out.insert(out.end(), {cb(m), luma(a), cr(m), luma(b)});
        }
      return out;
    default:
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const uchar* p = ref.constScanLine(y) + 4 * x;
          const Rgb s = straight(ref, x, y);
          switch (format) {
            case CaptureFormat::Bgra:
              out.insert(out.end(), {p[2], p[1], p[0], p[3]});
              break;
            case CaptureFormat::BgraOpaque:
              out.insert(out.end(), {p[2], p[1], p[0], 255});
              break;
            case CaptureFormat::BgraStraight:
              out.insert(out.end(), {unit(s.b), unit(s.g), unit(s.r), p[3]});
              break;
            default:
              out.insert(out.end(), {p[0], p[1], p[2], p[3]});
          }
        }
      return out;
  }
}

// The largest difference between `bytes` and the reference, with where it is.
std::string worstDifference(const std::vector<std::uint8_t>& bytes, const std::vector<int>& want,
                            int* worst) {
  *worst = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < want.size() && i < bytes.size(); ++i)
    if (std::abs(int(bytes[i]) - want[i]) > *worst) {
      *worst = std::abs(int(bytes[i]) - want[i]);
      at = i;
    }
  return "byte " + std::to_string(at) + ": " + std::to_string(int(bytes[at])) + " for " +
         std::to_string(want.empty() ? 0 : want[at]);
}

// The conversions made while a view's own texture is copied out, on a
// picture whose top half is opaque (the fast forms) and whose bottom half
// has every kind of alpha.
TEST(CaptureRows, EachFormatMatchesItsCpuReference) {
  QImage straightImage(kW, kH, QImage::Format_RGBA8888);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int alpha = y < kH / 2 ? 255 : (x * 37 + y * 11) % 256;
      straightImage.setPixelColor(x, y, QColor(x * 4, 255 - y * 7, (x * y) % 256, alpha));
    }
  const QImage ref = straightImage.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  // As read back from a texture: bottom row first.
  std::vector<std::uint8_t> texture;
  for (int y = kH - 1; y >= 0; --y)
    texture.insert(texture.end(), ref.constScanLine(y), ref.constScanLine(y) + kW * 4);
  for (int f = 0; f <= 5; ++f) {
    const auto format = static_cast<CaptureFormat>(f);
    const std::vector<int> want = expected(ref, format);
    std::vector<std::uint8_t> bytes(render::captureBytes(kW, kH, format));
    ASSERT_EQ(bytes.size(), want.size()) << f;
    render::convertRows(texture.data(), bytes.data(), kW, kH, format);
    int worst = 0;
    const std::string where = worstDifference(bytes, want, &worst);
    EXPECT_LE(worst, 1) << "format " << f << " " << where;
  }
}

class CaptureFormats : public test::PictureTest {};

TEST_P(CaptureFormats, EachFormatMatchesItsCpuReference) {
  render::Compositor comp;
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(320, 180);
  auto state = std::make_shared<FrameState>();
  InputState image;
  image.key = "img";
  image.type = "Image";
  state->index = {{"img", 0}};
  state->inputs = {image};
  state->sources["img"].frame = stripes();
  FramePlan plan;
  plan.main.active = "img";
  plan.state = state;
  comp.post(std::move(plan));

  // The input by itself keeps its transparent parts; the program is opaque.
  for (const ViewKind& view : {ViewKind{ViewKind::kInput, "img"}, ViewKind{}})
    for (const QSize size : {QSize(kW, kH), QSize(kOutW, kOutH)}) {
      const QImage ref = comp.readSmall(view, size.width(), size.height());
      ASSERT_EQ(ref.size(), size);
      for (int f = 0; f <= 5; ++f) {
        const auto format = static_cast<CaptureFormat>(f);
        brv::Compositor::Bytes bytes;
        ASSERT_TRUE(comp.captureNow("f" + std::to_string(f) + view.key, view, size.width(),
                                    size.height(), format, bytes))
            << f;
        const std::vector<int> want = expected(ref, format);
        ASSERT_EQ(bytes.size(), want.size()) << f;
        int worst = 0;
        const std::string where = worstDifference(bytes, want, &worst);
        EXPECT_LE(worst, 1) << "format " << f << " view " << view.kind << " width "
                            << size.width() << " " << where;
      }
      if (view.kind == ViewKind::kInput) {
        // Transparent stays transparent in formats 0 and 1.
        EXPECT_EQ(ref.pixelColor(ref.width() * 60 / 64, ref.height() / 2).alpha(), 0);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CaptureFormats,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
