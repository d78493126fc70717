// Draws one small asymmetric picture through every GPU back end and writes
// what each read back as PNG, so the pictures can be compared outside:
//   xvfb-run -a ./build/tools/gpu_blit_png/brv-gpu-blit OUTDIR
//   ffmpeg -i OUTDIR/blit-GlGpu.png -f rawvideo -pix_fmt rgba - | md5sum
// Each line printed names a file and the MD5 of its RGBA bytes.
#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSurfaceFormat>
#include <cstdio>
#include <cstring>
#include "display_needed.h"

#include "render/gpu/gl_gpu.h"
#include "render/gpu/rhi_gpu.h"

using namespace brv;

namespace {

// Makes each GPU back end in turn, has it copy a small padded picture from one texture to another
// of the same size, and reads the result back. The bytes are checked for size, saved as a picture
// and hashed. A back end that fails at any of these steps is counted and the rest still run; one
// failure is enough for exit code 1. Rows are 32 bytes apart, 20 of pixels and 12 of padding.
constexpr int kW = 5, kH = 3, kStride = kW * 4 + 12;

// Rows top first; every pixel differs, so a flip or swap shows.
QByteArray paddedPicture() {
  // The filler stays in the padding, so a back end that ignored the stride would pull it into the
  // picture.
  QByteArray rows(kStride * kH, static_cast<char>(0xEE));
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      char* p = rows.data() + y * kStride + x * 4;
      // Red follows the column and green the row, and all values fit a byte: the last pixel,
      // column 4 of row 2, is 170, 180, 110.
      p[0] = static_cast<char>(10 + 40 * x);
      p[1] = static_cast<char>(20 + 80 * y);
      p[2] = static_cast<char>(200 - 15 * (x + y));
      p[3] = static_cast<char>(255);
    }
  return rows;
}

QByteArray blit(Gpu& gpu) {
  const QByteArray rows = paddedPicture();
  GpuTex* src = gpu.createTexture(kW, kH, TexFormat::RGBA8, false);
  // Source and target have the same size, so unfiltered sampling should hand over each pixel
  // unchanged.
  src->nearest = true;
  gpu.upload(src, rows.constData(), kStride, {});
  GpuTex* dst = gpu.createTexture(kW, kH, TexFormat::RGBA8, true);
  RenderTarget rt;
  rt.tex = dst;
  rt.width = kW;
  rt.height = kH;
  gpu.beginPass(rt, true, 0, 0, 0, 0);
  float block[19] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, kW, kH, 1, 0, 0, 0, 0};
  Gpu::Quad quad;
  // Read by rows, this takes 0..1 to -1..1 on both axes (0 becomes -1, 1 becomes 1), which covers
  // the whole target.
  quad.matrix = Mat3{{2, 0, -1, 0, 2, -1, 0, 0, 1}};
  GpuTex* textures[] = {src};
  gpu.draw(Prog::Blit, quad, block, sizeof(block), textures, 1, false, nullptr);
  QByteArray out;
  // Copies the bytes, since the array passed in may not outlive the callback. If the callback has
  // not run by the return, the result is empty and main's size check catches it.
  gpu.readBack(dst, [&](const QByteArray& b) { out = QByteArray(b.constData(), b.size()); });
  gpu.submit(true);
  gpu.destroyTexture(src);
  gpu.destroyTexture(dst);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (brv::tools::displayMissing("brv-gpu-blit", argc, argv)) return 1;
  // This attribute and the default format must be set before the application object is made.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QSurfaceFormat::setDefaultFormat(format);
  QGuiApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(dir);

  struct BackEnd {
    const char* name;
    std::function<std::unique_ptr<Gpu>(std::string*)> make;
  };
  const BackEnd backEnds[] = {
      {"GlGpu", [](std::string* e) -> std::unique_ptr<Gpu> { return GlGpu::make(e); }},
      {"RhiGpuGl",
       [](std::string* e) -> std::unique_ptr<Gpu> { return RhiGpu::make(RhiApi::OpenGL, e); }},
      {"RhiGpuVulkan",
       [](std::string* e) -> std::unique_ptr<Gpu> { return RhiGpu::make(RhiApi::Vulkan, e); }},
  };
  int failures = 0;
  for (const BackEnd& b : backEnds) {
    std::string error;
    std::unique_ptr<Gpu> gpu = b.make(&error);
    if (!gpu) {
      std::fprintf(stderr, "%s: %s\n", b.name, error.c_str());
      ++failures;
      continue;
    }
    const QByteArray rgba = blit(*gpu);
    gpu->release();
    // 5 x 3 pixels of 4 bytes make 60. The image below reads this buffer directly, so a shorter
    // one must not get that far.
    if (rgba.size() != kW * kH * 4) {
      std::fprintf(stderr, "%s: read back %lld bytes\n", b.name, static_cast<long long>(rgba.size()));
      ++failures;
      continue;
    }
    // Wraps the bytes without copying them; they have to stay alive and unchanged as long as the
    // image is used.
    const QImage image(reinterpret_cast<const uchar*>(rgba.constData()), kW, kH, kW * 4,
                       QImage::Format_RGBA8888);
    const QString path = dir + "/blit-" + b.name + ".png";
    if (!image.save(path)) {
      std::fprintf(stderr, "%s: cannot write %s\n", b.name, qPrintable(path));
      ++failures;
      continue;
    }
    // Hashes the pixels and not the PNG file, whose bytes also depend on the encoder.
    std::printf("%s %s\n", qPrintable(path),
                QCryptographicHash::hash(rgba, QCryptographicHash::Md5).toHex().constData());
  }
  return failures ? 1 : 0;
}
