// Input effects: ".cube" reading and its limits, colour tables, alpha masks,
// the blur and effect crops, drawn through the compositor and read back;
// a blurred input drawn straight into the program; and the source-only
// view of a keyed, cropped, blurred input.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/compositor.h"
#include "render/compositor/cube_file.h"

namespace brv {
namespace {

constexpr int kEw = 160, kEh = 90;

void writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
}

// A ".cube" of size n; `dropLines` data lines left off the end; `invert`
// gives 1 - x per channel, else the identity.
QByteArray cubeText(const QByteArray& sizeWord, int n, int dropLines = 0, bool invert = false) {
  QByteArray text = "TITLE \"test\"\n# a comment\nDOMAIN_MIN 0 0 0\nLUT_3D_SIZE " + sizeWord + "\n";
  const int total = n * n * n - dropLines;
  for (int k = 0; k < total; ++k) {
    const int r = k % n, g = (k / n) % n, b = k / (n * n);
    auto v = [&](int i) { return QByteArray::number(invert ? 1 - i / double(n - 1) : i / double(n - 1), 'f', 6); };
    text += v(r) + " " + v(g) + " " + v(b) + "\n";
  }
  return text;
}

TEST(CubeFile, SizesAndLineRules) {
  QTemporaryDir dir;
  const QString path = dir.filePath("t.cube");
  writeText(path, cubeText("33", 33));
  render::CubeTable t = render::readCubeFile(path, 16384);
  EXPECT_EQ(t.size, 33);
  EXPECT_EQ(t.rgba.size(), std::size_t(1089) * 33 * 4);

  writeText(path, cubeText("33", 33, 1));
  t = render::readCubeFile(path, 16384);
  EXPECT_EQ(t.size, 0);
  EXPECT_FALSE(t.badSize);

  for (const char* word : {"-5", "1", "129", "99999999", "99999999999999999999", "x"}) {
    writeText(path, cubeText(word, 2));
    t = render::readCubeFile(path, 16384);
    EXPECT_EQ(t.size, 0) << word;
    EXPECT_TRUE(t.rgba.empty()) << word;
    EXPECT_EQ(t.badSize, std::string(word) != "x" && std::string(word) != "99999999999999999999")
        << word;
  }
  // 128 x 128 still fits llvmpipe's 16384-texel rows; the keyword is
  // case-sensitive.
  writeText(path, "lut_3d_size 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
  EXPECT_EQ(render::readCubeFile(path, 16384).size, 0);

  // Layout: entry (r, g, b) at column b x N + r, row g; tab-separated lines
  // are not data, unreadable numbers are 0, values are truncated.
  writeText(path,
            "LUT_3D_SIZE 2\n0.1\t0.2\t0.3\n"
            "0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
            "0 0 1\n-x 0.5 1.5\n-1 0.999 0.5\n1 1 1 extra\n");
  t = render::readCubeFile(path, 16384);
  ASSERT_EQ(t.size, 2);
  auto texel = [&](int column, int row) {
    const std::uint8_t* p = t.rgba.data() + (row * 4 + column) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(texel(1, 0), (std::array<int, 4>{255, 0, 0, 255}));    // r1 g0 b0
  EXPECT_EQ(texel(0, 1), (std::array<int, 4>{0, 255, 0, 255}));    // r0 g1 b0
  EXPECT_EQ(texel(3, 0), (std::array<int, 4>{0, 127, 255, 255}));  // r1 g0 b1
  EXPECT_EQ(texel(2, 1), (std::array<int, 4>{0, 254, 127, 255}));  // r0 g1 b1
  EXPECT_EQ(texel(3, 1), (std::array<int, 4>{255, 255, 255, 255}));

  EXPECT_EQ(render::readCubeFile(dir.filePath("missing.cube"), 16384).size, 0);
}

std::shared_ptr<const VideoFrame> effectFrame(const QImage& source) {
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

// Coloured 5-pixel checks with a green square in the middle.
QImage checks() {
  QImage image(kEw, kEh, QImage::Format_RGBA8888);
  for (int y = 0; y < kEh; ++y)
    for (int x = 0; x < kEw; ++x) {
      const bool on = ((x / 5) + (y / 5)) % 2;
      QColor c = on ? QColor(230, 60 + x, 40) : QColor(20, 90, 200 - y);
      if (x >= 60 && x < 100 && y >= 25 && y < 65) c = QColor(0, 255, 0);
      image.setPixelColor(x, y, c);
    }
  return image;
}

int maxDiff(const QImage& a, const QImage& b, const QRect& area) {
  int worst = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      for (int ch = 0; ch < 4; ++ch)
        worst = std::max(worst, std::abs(int(a.constScanLine(y)[x * 4 + ch]) -
                                         int(b.constScanLine(y)[x * 4 + ch])));
  return worst;
}

// One direction of the blur of `radius` pixels: sigma radius / 2.5 (at
// least 0.5), taps radius / 16 apart (at least one pixel, whole pixels for
// the radii used here) or with `dense` every pixel as far, up to 16 taps a
// side less the outer ones weighing below 1e-4 together; edges clamped,
// rounded to bytes like a pass into a target.
QImage referenceBlur(const QImage& in, bool across, double radius = 0.5, bool dense = false) {
  const double sigma = std::max(0.5, radius / 2.5);
  const int step = dense ? 1 : static_cast<int>(std::max(1.0, radius / 16));
  const int most = dense ? std::max(16, static_cast<int>(radius)) : 16;
  std::vector<double> w(most + 1);
  double total = 0;
  for (int i = 0; i <= most; ++i) {
    w[i] = std::exp(-(i * step) * (i * step) / (2 * sigma * sigma));
    total += i == 0 ? w[i] : 2 * w[i];
  }
  int taps = most;
  double dropped = 0;
  while (taps > 0 && dropped + 2 * w[taps] < 1e-4 * total) dropped += 2 * w[taps--];
  QImage out = in;
  for (int y = 0; y < in.height(); ++y)
    for (int x = 0; x < in.width(); ++x)
      for (int ch = 0; ch < 4; ++ch) {
        double sum = 0;
        for (int i = -taps; i <= taps; ++i) {
          const int sx = across ? std::clamp(x + i * step, 0, in.width() - 1) : x;
          const int sy = across ? y : std::clamp(y + i * step, 0, in.height() - 1);
          sum += w[std::abs(i)] * in.constScanLine(sy)[sx * 4 + ch];
        }
        out.scanLine(y)[x * 4 + ch] = static_cast<uchar>(std::lround(sum / (total - dropped)));
      }
  return out;
}

class Effects : public ::testing::TestWithParam<test::BackEnd> {
 protected:
  void SetUp() override {
    std::string error;
    device = test::makeDevice(GetParam(), &error);
    if (!device) GTEST_SKIP() << error;
    setGpu(device.get());
    comp = std::make_unique<render::Compositor>();
    ASSERT_TRUE(comp->init(nullptr));
    comp->setOutputSize(kEw, kEh);
    frame = effectFrame(checks());
  }
  void TearDown() override {
    if (!device) return;
    comp.reset();
    setGpu(nullptr);
    device->release();
  }
  // The input drawn with these settings, rows top first.
  QImage draw(const InputState& input, int variant = 0) {
    auto state = std::make_shared<FrameState>();
    state->index = {{input.key, 0}};
    state->inputs = {input};
    state->sources[input.key].frame = frame;
    state->sources[input.key].generation = 1;
    FramePlan plan;
    plan.main.active = input.key;
    plan.state = state;
    comp->post(std::move(plan));
    return comp->readImage(ViewKind{ViewKind::kInput, input.key, variant});
  }
  static InputState withEffect(const std::string& type, double strength,
                               std::optional<std::string> file = {}, EffectCrop crop = {}) {
    InputState in;
    in.key = "fx";
    in.type = "Image";
    EffectState e;
    e.type = type;
    e.strength = strength;
    e.file = std::move(file);
    e.crop = crop;
    in.effects.push_back(e);
    return in;
  }
  InputState plain() const {
    InputState in;
    in.key = "fx";
    in.type = "Image";
    return in;
  }

  std::unique_ptr<Gpu> device;
  std::unique_ptr<render::Compositor> comp;
  std::shared_ptr<const VideoFrame> frame;
  QTemporaryDir dir;
};

const QRect kAll(0, 0, kEw, kEh);

TEST_P(Effects, BlurAtStrengthZeroIsSigmaHalf) {
  const QImage original = draw(plain());
  const QImage blurred = draw(withEffect("GaussianBlur", 0));
  const QImage want = referenceBlur(referenceBlur(original, true), false);
  EXPECT_GT(maxDiff(original, blurred, kAll), 20);
  EXPECT_LE(maxDiff(blurred, want, kAll), 2);
}

// The blur must give the Gaussian it stands for, every tap read. A narrow
// one is drawn at the output size with its faintest outer taps left out; a
// wide one over a half or quarter size copy of the picture (one drawn at
// the output size would read every 2nd or 4th pixel for these radii and
// show the checks through), its outermost pixels within 4.
TEST_P(Effects, BlursMatchTheGaussian) {
  comp->setOutputSize(192, 108);  // halves twice into whole pixels
  const QImage original = draw(plain());
  const QRect all(0, 0, 192, 108), inside(1, 1, 190, 106);
  for (const double strength : {0.05, 0.25, 0.5, 1.0}) {
    SCOPED_TRACE(strength);
    const double radius = strength * 64;
    const QImage blurred = draw(withEffect("GaussianBlur", strength));
    const QImage want = referenceBlur(referenceBlur(original, true, radius, true), false, radius, true);
    EXPECT_GT(maxDiff(original, blurred, all), 40);
    EXPECT_LE(maxDiff(blurred, want, inside), 2);
    EXPECT_LE(maxDiff(blurred, want, all), 4);
  }
}

// The checks as an I420 frame (BT.709 limited range), rows top first, as a
// decoder delivers one.
std::shared_ptr<const VideoFrame> i420Of(const QImage& source) {
  const int w = source.width(), h = source.height();
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<size_t>(w) * h * 3 / 2);
  std::uint8_t* y = bytes->data();
  std::uint8_t* u = y + w * h;
  std::uint8_t* v = u + w * h / 4;
  auto clamp = [](double x) { return static_cast<std::uint8_t>(std::clamp(std::lround(x), 0L, 255L)); };
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const QColor c = source.pixelColor(col, row);
      const double r = c.redF(), g = c.greenF(), b = c.blueF();
      const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      y[row * w + col] = clamp(16 + 219 * luma);
      if (row % 2 || col % 2) continue;
      u[row / 2 * (w / 2) + col / 2] = clamp(128 + 224 * (b - luma) / 1.8556);
      v[row / 2 * (w / 2) + col / 2] = clamp(128 + 224 * (r - luma) / 1.5748);
    }
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::I420;
  f->width = w;
  f->height = h;
  f->topDown = true;
  f->data[0] = y;
  f->data[1] = u;
  f->data[2] = v;
  f->stride[0] = w;
  f->stride[1] = f->stride[2] = w / 2;
  f->owner = bytes;
  return f;
}

// A blurred input on a plain cut is drawn straight into the program, its
// last blur pass writing there over black, and looks as when a view has it
// drawn into its own target first and that copied over black: keyed and
// corrected or not, a narrow blur at the output size or a wide one over a
// reduced copy, from converted pixels or from a frame's planes, over the
// whole frame or zoomed out so black shows around it; a layer stays sharp
// over the blur.
TEST_P(Effects, ABlurredInputDrawnStraightIntoTheProgramLooksTheSame) {
  const auto rgba = frame, yuv = i420Of(checks());
  struct Case {
    const char* what;
    std::shared_ptr<const VideoFrame> picture;
    double strength;
    bool keyed;
    double zoom;
  };
  const Case cases[] = {
      {"narrow, keyed and corrected", rgba, 0.05, true, 1},
      {"wide, zoomed out", rgba, 0.3, false, 0.7},
      {"narrow, from planes", yuv, 0.05, false, 1},
      {"narrow, from planes, keyed and corrected, zoomed out", yuv, 0.05, true, 0.8},
      {"wide, from planes, keyed", yuv, 0.3, true, 1},
  };
  QImage logo(32, 18, QImage::Format_RGBA8888);
  logo.fill(QColor(250, 250, 20));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputState input = withEffect("GaussianBlur", c.strength);
    input.key = c.what;
    input.positionMain.zoom = c.zoom;
    if (c.keyed) {
      input.colourKey.enabled = true;
      input.colourKey.colour = "#00FF00";
      input.colourCorrection.on = true;
      input.colourCorrection.saturation = 0.4;
      input.colourCorrection.hue = 10;
    }
    input.layers[0].input = "logo";
    input.layers[0].position.zoom = 0.25;
    InputState layer = plain();
    layer.key = "logo";
    auto state = std::make_shared<FrameState>();
    state->index = {{input.key, 0}, {"logo", 1}};
    state->inputs = {input, layer};
    state->sources[input.key].frame = c.picture;
    state->sources[input.key].generation = 1;
    state->sources["logo"].frame = effectFrame(logo);
    state->sources["logo"].generation = 1;
    auto program = [&](bool viewed) {
      FramePlan plan;
      plan.main.active = input.key;
      if (viewed) plan.viewInputs = {input.key};
      plan.state = state;
      comp->post(std::move(plan));
      return comp->readImage(ViewKind{});
    };
    // A new frame state drops the targets of inputs it no longer has.
    const QImage straight = program(false);
    EXPECT_EQ(comp->inputTargetCount(), 0u);
    const QImage throughTarget = program(true);
    EXPECT_EQ(comp->inputTargetCount(), 1u);
    ASSERT_EQ(straight.size(), throughTarget.size());
    EXPECT_LE(test::largestDifference(straight, throughTarget), 2);
    // Blurred, opaque, the layer sharp in the middle.
    const QImage unblurred = draw(plain());
    EXPECT_GT(maxDiff(straight, unblurred, kAll), 20);
    for (const QPoint at : {QPoint(1, 1), QPoint(kEw / 2, kEh / 2), QPoint(kEw - 2, kEh - 2)})
      EXPECT_EQ(qAlpha(straight.pixel(at)), 255);
    const QRgb middle = straight.pixel(kEw / 2, kEh / 2);
    EXPECT_NEAR(qRed(middle), 250, 1);
    EXPECT_NEAR(qGreen(middle), 250, 1);
    EXPECT_NEAR(qBlue(middle), 20, 1);
  }
}

// A view of a blurred input shown smaller than the output is drawn at its
// size with the blur's radius scaled to it: the Gaussian of half the radius
// over the plain input drawn at half the size.
TEST_P(Effects, ABlurredViewDrawnAtItsSizeBlursAtThatSize) {
  comp->setOutputSize(192, 108);
  auto atHalfSize = [&](const InputState& input) {
    // On program, which draws it straight: no full-size view of it to copy.
    auto state = std::make_shared<FrameState>();
    state->index = {{input.key, 0}};
    state->inputs = {input};
    state->sources[input.key].frame = frame;
    state->sources[input.key].generation = 1;
    FramePlan plan;
    plan.main.active = input.key;
    plan.state = state;
    comp->post(std::move(plan));
    EXPECT_EQ(comp->inputTargetCount(), 0u);
    brv::Compositor::Bytes bytes;
    EXPECT_TRUE(comp->captureNow("half", ViewKind{ViewKind::kInput, input.key}, 96, 54, CaptureFormat::Rgba,
                                 bytes));
    QImage image(96, 54, QImage::Format_RGBA8888);
    if (bytes.size() == 96 * 54 * 4) std::memcpy(image.bits(), bytes.data(), bytes.size());
    return image;
  };
  const QImage plainView = atHalfSize(plain());
  const QRect all(0, 0, 96, 54), inside(1, 1, 94, 52);
  for (const double strength : {0.05, 0.25}) {
    SCOPED_TRACE(strength);
    const double radius = strength * 64 / 2;
    const QImage blurred = atHalfSize(withEffect("GaussianBlur", strength));
    const QImage want =
        referenceBlur(referenceBlur(plainView, true, radius, true), false, radius, true);
    EXPECT_GT(maxDiff(plainView, blurred, all), 40);
    EXPECT_LE(maxDiff(blurred, want, inside), 2);
    EXPECT_LE(maxDiff(blurred, want, all), 4);
  }
}

TEST_P(Effects, CropsConfineTheEffect) {
  const QImage original = draw(plain());
  const QImage whole = draw(withEffect("GaussianBlur", 0.1));
  // Within 0.001 of the edges is the whole frame; an empty crop is ignored.
  EXPECT_EQ(draw(withEffect("GaussianBlur", 0.1, {}, {0.0005, 0, 1, 1})), whole);
  EXPECT_EQ(draw(withEffect("GaussianBlur", 0.1, {}, {0.6, 0.2, 0.4, 0.8})), whole);
  // The left half blurs only there.
  const QImage left = draw(withEffect("GaussianBlur", 0.1, {}, {0, 0, 0.5, 1}));
  EXPECT_EQ(maxDiff(left, whole, QRect(0, 0, kEw / 2, kEh)), 0);
  EXPECT_EQ(maxDiff(left, original, QRect(kEw / 2, 0, kEw / 2, kEh)), 0);
  // The top-right quarter: rows are measured from the top.
  const QImage quarter = draw(withEffect("GaussianBlur", 0.1, {}, {0.5, 0, 1, 0.5}));
  EXPECT_EQ(maxDiff(quarter, whole, QRect(kEw / 2, 0, kEw / 2, kEh / 2)), 0);
  EXPECT_EQ(maxDiff(quarter, original, QRect(0, 0, kEw / 2, kEh)), 0);
  EXPECT_EQ(maxDiff(quarter, original, QRect(0, kEh / 2, kEw, kEh / 2)), 0);
}

TEST_P(Effects, ColourTables) {
  const QImage original = draw(plain());
  const QString identity = dir.filePath("identity.cube"), invert = dir.filePath("invert.cube");
  writeText(identity, cubeText("17", 17));
  writeText(invert, cubeText("2", 2, 0, true));
  EXPECT_LE(maxDiff(draw(withEffect("LUT", 1, identity.toStdString())), original, kAll), 1);
  const QImage inverted = draw(withEffect("LUT", 1, invert.toStdString()));
  EXPECT_EQ(inverted.pixel(80, 45), qRgb(255, 0, 255));  // the green square
  const QImage half = draw(withEffect("LUT", 0.5, invert.toStdString()));
  EXPECT_NEAR(qRed(half.pixel(80, 45)), 128, 1);
  EXPECT_NEAR(qGreen(half.pixel(80, 45)), 128, 1);

  // Unusable tables leave the picture alone; the failure is kept for the run.
  const QString shortFile = dir.filePath("short.cube");
  writeText(shortFile, cubeText("33", 33, 1, true));
  for (const char* word : {"-5", "0", "129", "99999999"}) {
    const QString bad = dir.filePath(QString("bad%1.cube").arg(word));
    writeText(bad, cubeText(word, 2, 0, true));
    EXPECT_EQ(draw(withEffect("LUT", 1, bad.toStdString())), original) << word;
  }
  EXPECT_EQ(draw(withEffect("LUT", 1, shortFile.toStdString())), original);
  int size = -1;
  comp->runSync([&] { EXPECT_EQ(comp->lutTexture(shortFile.toStdString(), &size), nullptr); });
  EXPECT_EQ(size, 0);
  // A file rewritten under the same path is read again (a re-applied match).
  QFile::remove(shortFile);
  writeText(shortFile, cubeText("2", 2, 0, true));
  EXPECT_EQ(draw(withEffect("LUT", 1, shortFile.toStdString())).pixel(80, 45), qRgb(255, 0, 255));
  writeText(identity, cubeText("2", 2, 0, true));
  EXPECT_EQ(draw(withEffect("LUT", 1, identity.toStdString())).pixel(80, 45), qRgb(255, 0, 255));
  EXPECT_EQ(draw(withEffect("LUT", 1, std::string())), original);
  EXPECT_EQ(draw(withEffect("LUT", 1)), original);

  const QString big = dir.filePath("big.cube");
  writeText(big, cubeText("33", 33));
  comp->runSync([&] {
    GpuTex* t = comp->lutTexture(big.toStdString(), &size);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 1089);
    EXPECT_EQ(t->height, 33);
  });
  EXPECT_EQ(size, 33);
}

TEST_P(Effects, AlphaMasks) {
  const QImage original = draw(plain());
  QImage white(8, 8, QImage::Format_RGB32), black(8, 8, QImage::Format_RGB32);
  white.fill(Qt::white);
  black.fill(Qt::black);
  QImage halves(2, 2, QImage::Format_RGB32);  // white on top, black below
  halves.fill(Qt::black);
  halves.setPixel(0, 0, qRgb(255, 255, 255));
  halves.setPixel(1, 0, qRgb(255, 255, 255));
  const QString w = dir.filePath("white.png"), b = dir.filePath("black.png"),
                h = dir.filePath("halves.png");
  ASSERT_TRUE(white.save(w) && black.save(b) && halves.save(h));
  EXPECT_LE(maxDiff(draw(withEffect("AlphaMask", 1, w.toStdString())), original, kAll), 1);
  const QImage cleared = draw(withEffect("AlphaMask", 1, b.toStdString()));
  EXPECT_EQ(cleared.pixel(10, 10), qRgba(0, 0, 0, 0));
  EXPECT_EQ(cleared.pixel(150, 80), qRgba(0, 0, 0, 0));
  // Stretched over the frame, top row first.
  const QImage split = draw(withEffect("AlphaMask", 1, h.toStdString()));
  EXPECT_EQ(qAlpha(split.pixel(80, 2)), 255);
  EXPECT_EQ(qAlpha(split.pixel(80, 87)), 0);
  // A file that is no image does nothing.
  const QString junk = dir.filePath("junk.png");
  writeText(junk, "not an image");
  EXPECT_EQ(draw(withEffect("AlphaMask", 1, junk.toStdString())), original);
}

TEST_P(Effects, SourceViewShowsThePlainPictureWithItsColourAdjustment) {
  InputState adjusted = plain();
  adjusted.colourAdjust.red = -0.5;
  const QImage want = draw(adjusted);

  InputState busy = withEffect("GaussianBlur", 0.3);
  busy.colourAdjust.red = -0.5;
  busy.colourKey.enabled = true;
  busy.positionMain.cropX1 = 0.25;
  busy.positionMain.cropY2 = 0.5;
  busy.mask.shape = "Ellipse";
  busy.colourCorrection.gain = {2, 2, 2};
  const QImage drawn = draw(busy);
  EXPECT_GT(maxDiff(drawn, want, kAll), 50);
  const QImage source = draw(busy, 2);
  EXPECT_EQ(maxDiff(source, want, kAll), 0);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, Effects,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
