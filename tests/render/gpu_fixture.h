// Shared helpers of the drawing tests: the three back ends, blocks of the
// programs, a full-target quad and a read-back that waits.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/sources/video_frame.h"
#include "render/gpu/gl_gpu.h"
#include "render/gpu/gpu.h"
#include "render/gpu/rhi_gpu.h"

namespace brv::test {

enum class BackEnd { Gl, RhiGl, RhiVulkan };

inline const char* backEndName(BackEnd b) {
  switch (b) {
    case BackEnd::Gl:
      return "GlGpu";
    case BackEnd::RhiGl:
      return "RhiGpuGl";
    default:
      return "RhiGpuVulkan";
  }
}

inline void PrintTo(BackEnd b, std::ostream* os) { *os << backEndName(b); }

inline std::unique_ptr<Gpu> makeDevice(BackEnd b, std::string* error) {
  switch (b) {
    case BackEnd::Gl:
      return GlGpu::make(error);
    case BackEnd::RhiGl:
      return RhiGpu::make(RhiApi::OpenGL, error);
    default: {
      auto device = RhiGpu::make(RhiApi::Vulkan, error);
      if (device && !device->description().endsWith("(Vulkan)")) {
        *error = "no Vulkan device; got " + device->description().toStdString();
        return nullptr;
      }
      return device;
    }
  }
}

struct BlitBlock {
  float tint[4] = {1, 1, 1, 1};
  float borderColour[4] = {0, 0, 0, 0};
  float fill[4] = {0, 0, 0, 0};
  float sizePx[2] = {1, 1};
  float opacity = 1;
  float border = 0;
  float radius = 0;
  std::int32_t noTex = 0;
  std::int32_t swapRB = 0;
};
static_assert(sizeof(BlitBlock) == 76);

struct YuvBlock {
  float texel[2] = {0, 0};
  std::int32_t plane = 0;
};
static_assert(sizeof(YuvBlock) == 12);

// Maps the unit square onto the target pixels [x0, x1) x [y0, y1), rows in
// memory order.
// The largest difference of any channel of any pixel of two same-sized
// images; alpha counts only with `withAlpha`.
inline int largestDifference(const QImage& one, const QImage& other, bool withAlpha = true) {
  int worst = 0;
  for (int y = 0; y < one.height(); ++y)
    for (int x = 0; x < one.width(); ++x) {
      const QRgb a = one.pixel(x, y), b = other.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b)),
                        withAlpha ? std::abs(qAlpha(a) - qAlpha(b)) : 0});
    }
  return worst;
}

inline Gpu::Quad quadOver(double x0, double y0, double x1, double y1, double width,
                          double height) {
  Gpu::Quad q;
  const double sx = 2 * (x1 - x0) / width, sy = 2 * (y1 - y0) / height;
  q.matrix = Mat3{{sx, 0, 2 * x0 / width - 1, 0, sy, 2 * y0 / height - 1, 0, 0, 1}};
  return q;
}

inline Gpu::Quad fullQuad() { return quadOver(0, 0, 1, 1, 1, 1); }

inline RenderTarget targetOf(GpuTex* tex) {
  RenderTarget rt;
  rt.tex = tex;
  rt.width = tex ? tex->width : 0;
  rt.height = tex ? tex->height : 0;
  rt.format = tex ? tex->format : TexFormat::RGBA8;
  return rt;
}

// Reads the texture back after a waiting submit.
inline QByteArray readNow(Gpu& gpu, GpuTex* tex) {
  QByteArray out;
  bool called = false;
  gpu.readBack(tex, [&](const QByteArray& bytes) {
    // The bytes may be the device's mapped memory: keep a copy of them.
    out = QByteArray(bytes.constData(), bytes.size());
    called = true;
  });
  gpu.submit(true);
  EXPECT_TRUE(called) << "read-back not delivered";
  return out;
}

inline std::vector<int> bytesOf(const QByteArray& b) {
  std::vector<int> v;
  for (char c : b) v.push_back(static_cast<unsigned char>(c));
  return v;
}

// Fails when two byte pictures differ by more than `tolerance` anywhere.
inline ::testing::AssertionResult closeBytes(const QByteArray& got, const QByteArray& want,
                                             int tolerance) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure()
           << "size " << got.size() << " instead of " << want.size();
  for (qsizetype i = 0; i < got.size(); ++i) {
    const int a = static_cast<unsigned char>(got[i]), b = static_cast<unsigned char>(want[i]);
    if (std::abs(a - b) > tolerance)
      return ::testing::AssertionFailure() << "byte " << i << " is " << a << ", expected " << b;
  }
  return ::testing::AssertionSuccess();
}

// A device of one back end per test, published as the process-wide one.
class DeviceTest : public ::testing::TestWithParam<BackEnd> {
 protected:
  void SetUp() override {
    std::string error;
    device = makeDevice(GetParam(), &error);
    ASSERT_TRUE(device) << error;
    setGpu(device.get());
  }
  void TearDown() override {
    if (device) device->release();
    setGpu(nullptr);
    device.reset();
  }
  Gpu& gpu() { return *device; }
  std::unique_ptr<Gpu> device;
};

// A device of one back end per test for the compositor's picture tests,
// which skip a back end that cannot start here instead of failing.
class PictureTest : public ::testing::TestWithParam<BackEnd> {
 protected:
  void SetUp() override {
    std::string error;
    device = makeDevice(GetParam(), &error);
    if (!device) GTEST_SKIP() << error;
    setGpu(device.get());
  }
  void TearDown() override {
    if (!device) return;
    setGpu(nullptr);
    device->release();
  }
  std::unique_ptr<Gpu> device;
};

// A top-down RGBA frame over the image's own pixels.
inline std::shared_ptr<const VideoFrame> frameOf(const QImage& source) {
  auto image = std::make_shared<QImage>(source.convertToFormat(QImage::Format_RGBA8888));
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = image->width();
  f->height = image->height();
  f->data[0] = image->bits();
  f->stride[0] = static_cast<std::int32_t>(image->bytesPerLine());
  f->owner = image;
  return f;
}

// A frame of smooth ramps in luma and both chroma planes, so that scaling
// it once or twice gives the same picture but for rounding; I420 or NV12,
// its rows stored top first or bottom first.
inline std::shared_ptr<const VideoFrame> rampFrame(int w, int h, bool nv12 = false,
                                                   bool topDown = true) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<size_t>(w) * h * 3 / 2);
  auto f = std::make_shared<VideoFrame>();
  f->format = nv12 ? PixFmt::Nv12 : PixFmt::I420;
  f->width = w;
  f->height = h;
  f->topDown = topDown;
  f->owner = bytes;
  const int cw = w / 2, ch = h / 2;
  f->data[0] = bytes->data();
  f->data[1] = f->data[0] + w * h;
  f->data[2] = nv12 ? nullptr : f->data[1] + cw * ch;
  f->stride[0] = w;
  f->stride[1] = f->stride[2] = nv12 ? w : cw;
  // Rows counted from the picture's top.
  const auto row = [&](int y, int rows) { return topDown ? y : rows - 1 - y; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f->data[0][row(y, h) * w + x] = static_cast<std::uint8_t>(30 + 180 * x / w + 20 * y / h);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const auto u = static_cast<std::uint8_t>(70 + 100 * y / ch);
      const auto v = static_cast<std::uint8_t>(180 - 90 * x / cw);
      if (nv12) {
        f->data[1][row(y, ch) * w + 2 * x] = u;
        f->data[1][row(y, ch) * w + 2 * x + 1] = v;
      } else {
        f->data[1][row(y, ch) * cw + x] = u;
        f->data[2][row(y, ch) * cw + x] = v;
      }
    }
  return f;
}

inline std::string paramName(const ::testing::TestParamInfo<BackEnd>& info) {
  return backEndName(info.param);
}

}  // namespace brv::test
