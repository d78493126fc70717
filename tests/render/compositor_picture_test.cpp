// The first pictures on each real back end: an input of four coloured
// quadrants carried as a quarter-size layer by a red input on the program,
// read back top row first; a view without a picture reads as opaque black;
// a layer drawn from its frame's own plane as from its converted picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/capture_converter.h"
#include "render/compositor/capture_rows.h"
#include "render/compositor/compositor.h"
#include "render/compositor/planes_rgba.h"

namespace brv {
namespace {

// Takes a capture's picture once everything the frames drawn so far asked
// for has arrived: without a render thread a read of the program waits for
// the device's frames (and their read-backs), and then for the capture
// workers' conversions of the CPU's pictures.
bool arrivedCapture(render::Compositor& comp, const std::string& id, const ViewKind& view,
                    int width, int height, CaptureFormat format, Compositor::Bytes& bytes) {
  comp.readImage(ViewKind{});
  comp.captureConverter().wait();
  return comp.capture(id, view, width, height, format, bytes, nullptr);
}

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

// A Colour input carrying an Image input as its one layer, placed by zoom and
// pan; the two frames are the caller's.
std::shared_ptr<FrameState> layerOverColour(const std::string& layerKey, const std::string& colourKey,
                                            double zoom, double panX, double panY) {
  auto state = std::make_shared<FrameState>();
  InputState image, colour;
  image.key = layerKey;
  image.type = "Image";
  colour.key = colourKey;
  colour.type = "Colour";
  LayerState& layer = colour.layers[0];
  layer.input = layerKey;
  layer.position.zoom = zoom;
  layer.position.panX = panX;
  layer.position.panY = panY;
  state->index = {{layerKey, 0}, {colourKey, 1}};
  state->inputs = {image, colour};
  return state;
}

// Opaque texels next to nearly transparent ones of other colours, so
// filtering shows whether alpha was applied before it.
QImage speckled(bool premultiplied, QSize size = {48, 27}) {
  QImage pixels(size, QImage::Format_RGBA8888);
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) {
      const int a = (x + y) % 2 ? 255 : (x * 53 + y * 29) % 64;
      pixels.setPixel(x, y, qRgba(premultiplied ? a * (x % 3) / 2 : (x * 41) % 256,
                                  premultiplied ? a / 3 : (y * 67) % 256,
                                  premultiplied ? a : 255 - (x * 7) % 256, a));
    }
  return pixels;
}

class CompositorPicture : public test::PictureTest {
 protected:
  // The program `plan` draws at 320x180 with the CPU's pictures on, against
  // the device's drawing of it: within 3 levels and, on OpenGL, nothing
  // drawn by the device with them on. Returns the CPU's picture.
  QImage expectTheCpusProgram(const FramePlan& plan) {
    QImage pictures[2];
    std::uint64_t draws[2] = {0, 0};
    for (const int cpu : {1, 0}) {
      render::Compositor comp;
      EXPECT_TRUE(comp.init(nullptr));
      comp.setOutputSize(320, 180);
      comp.setCpuPictures(cpu == 1);
      const std::uint64_t before = device->counts().draws;
      comp.post(FramePlan(plan));
      draws[cpu] = device->counts().draws - before;
      pictures[cpu] = comp.readImage(ViewKind{});
    }
    const QImage& fromCpu = pictures[1];
    const QImage& fromShader = pictures[0];
    if (fromCpu.size() != QSize(320, 180) || fromShader.size() != fromCpu.size()) {
      ADD_FAILURE() << "pictures of " << fromCpu.width() << "x" << fromCpu.height() << " and "
                    << fromShader.width() << "x" << fromShader.height();
      return fromCpu;
    }
    EXPECT_LE(test::largestDifference(fromCpu, fromShader), 3);
    if (GetParam() == test::BackEnd::Gl) {
      EXPECT_EQ(draws[1], 0u);
      EXPECT_GT(draws[0], 0u);
    }
    return fromCpu;
  }
};

TEST_P(CompositorPicture, QuarterSizeLayerOverARedInput) {
  render::Compositor comp;
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(320, 180);

  auto state = layerOverColour("img", "red", 0.5, 0.5, 0.5);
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

// A packed frame drawn as a scaled layer straight from its own plane gives
// the picture its conversion gives: straight alpha premultiplied before
// filtering, BGRA order, premultiplied colour and a padding fourth byte.
TEST_P(CompositorPicture, AScaledLayerFromItsOwnPlaneMatchesItsConvertedPicture) {
  struct Case {
    PixFmt format;
    bool opaque;
    double zoom, panX, panY;
  };
  // Scaled, or one texel per pixel from a whole pixel (48 x 27 at 136, 77).
  const Case cases[] = {{PixFmt::Rgba, false, 0.37, 0.21, -0.13},
                        {PixFmt::Rgba, false, 0.15, 0, 1.0 / 180},
                        {PixFmt::Bgra, false, 0.37, 0.21, -0.13},
                        {PixFmt::Bgra, false, 0.15, 0, 1.0 / 180},
                        {PixFmt::RgbaPremultiplied, false, 0.37, 0.21, -0.13},
                        {PixFmt::Bgra, true, 0.37, 0.21, -0.13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " zoom " + std::to_string(c.zoom));
    auto logo = std::const_pointer_cast<VideoFrame>(
        test::frameOf(speckled(c.format == PixFmt::RgbaPremultiplied)));
    logo->format = c.format;
    logo->opaque = c.opaque;
    QImage grey(16, 9, QImage::Format_RGBA8888);
    grey.fill(QColor(90, 90, 90));

    render::Compositor comp;
    ASSERT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);
    auto state = layerOverColour("logo", "bg", c.zoom, c.panX, c.panY);
    state->sources["logo"].frame = logo;
    state->sources["logo"].generation = 1;
    state->sources["bg"].frame = test::frameOf(grey);
    // A copy of the logo that flattens its layers, which reads its picture
    // only as converted.
    InputState copy;
    copy.key = "copy";
    copy.type = "Image";
    copy.virtualOf = "logo";
    copy.flattenLayers = true;
    state->index["copy"] = state->inputs.size();
    state->inputs.push_back(copy);
    state->sources["copy"] = state->sources["logo"];

    auto drawn = [&](bool convertFirst) {
      FramePlan plan;
      plan.main.active = "bg";
      // A mix showing that copy by itself has the logo converted before
      // the program draws its layer.
      if (convertFirst) {
        MixPlan mix;
        mix.key = "m";
        mix.program.active = "copy";
        plan.mixes.push_back(mix);
      }
      plan.state = state;
      comp.post(std::move(plan));
      return comp.readImage(ViewKind{});
    };
    const QImage fromPlane = drawn(false);
    EXPECT_NE(comp.conversions().at("logo").shownPlane(), nullptr);
    const QImage converted = drawn(true);
    EXPECT_EQ(comp.conversions().at("logo").shownPlane(), nullptr);
    ASSERT_EQ(fromPlane.size(), converted.size());
    const int worst = test::largestDifference(fromPlane, converted);
    // The converted picture is rounded to bytes before it is filtered, the
    // plane's premultiplied texels are not: a step or two apart.
    EXPECT_LE(worst, 2);
  }
}

// A program (or a preview) showing an input that nothing else reads is drawn
// without the input's own target, and gives the same picture as when a view
// of that input has it drawn into its own target first: a half-transparent
// background over black and, over it, two layers with transparent texels,
// one scaled and one tilted with a border.
TEST_P(CompositorPicture, AnInputDrawnStraightIntoTheProgramLooksTheSame) {
  render::Compositor comp;
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(320, 180);
  auto state = layerOverColour("logo", "bg", 0.37, 0.21, -0.13);
  InputState second = state->inputs[0];
  second.key = "logo2";
  state->index["logo2"] = 2;
  state->inputs.push_back(second);
  LayerState& tilted = state->inputs[1].layers[3];
  tilted.input = "logo2";
  tilted.position.zoom = 0.6;
  tilted.position.rotateY = 20;
  tilted.border.thickness = 2;
  tilted.border.colour = "#00FF00";
  state->inputs[1].layers[0].position.rotate = 10;
  QImage seeThrough(16, 9, QImage::Format_RGBA8888);
  seeThrough.fill(QColor(200, 40, 120, 140));
  state->sources["bg"].frame = test::frameOf(seeThrough);
  state->sources["logo"].frame = test::frameOf(speckled(false));
  state->sources["logo2"].frame = test::frameOf(speckled(false));

  auto drawn = [&](bool viewed) {
    FramePlan plan;
    plan.main.active = "bg";
    if (viewed) plan.viewInputs = {"bg"};
    plan.state = state;
    comp.post(std::move(plan));
    return comp.readImage(ViewKind{});
  };
  const QImage straight = drawn(false);
  EXPECT_EQ(comp.inputTargetCount(), 0u);
  const QImage throughTarget = drawn(true);
  EXPECT_EQ(comp.inputTargetCount(), 1u);
  ASSERT_EQ(straight.size(), throughTarget.size());
  EXPECT_EQ(test::largestDifference(straight, throughTarget), 0);
  // The background alone, over black.
  const QRgb corner = straight.pixel(300, 170);
  EXPECT_EQ(qAlpha(corner), 255);
  EXPECT_NEAR(qRed(corner), 200 * 140 / 255, 1);
  EXPECT_NEAR(qBlue(corner), 120 * 140 / 255, 1);

  // The preview draws it straight as well, here for a one-off read after
  // the frame, or copies its target when a view has it drawn.
  auto previewed = [&](bool viewed) {
    FramePlan plan;
    plan.previewKey = "bg";
    if (viewed) plan.viewInputs = {"bg"};
    plan.state = state;
    comp.post(std::move(plan));
    return comp.readImage(ViewKind{ViewKind::kPreview, {}});
  };
  const QImage previewStraight = previewed(false);
  EXPECT_EQ(test::largestDifference(previewed(true), previewStraight), 0);
  EXPECT_EQ(test::largestDifference(previewStraight, straight), 0);
}

// A plain overlay input, as a bordered picture-in-picture and over the
// whole frame at part opacity, is drawn straight from its source picture and
// looks as when drawn through its own target (here kept by a frame delay,
// whose still picture is the same once it has filled).
TEST_P(CompositorPicture, APlainOverlayDrawnStraightLooksAsThroughItsTarget) {
  render::Compositor comp;
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(320, 180);
  auto state = layerOverColour("logo", "bg", 1, 0, 0);
  state->inputs[1].layers[0].enabled = false;
  InputState wash = state->inputs[0];
  wash.key = "wash";
  state->index["wash"] = 2;
  state->inputs.push_back(wash);
  QImage seeThrough(16, 9, QImage::Format_RGBA8888);
  seeThrough.fill(QColor(200, 40, 120, 255));
  state->sources["bg"].frame = test::frameOf(seeThrough);
  state->sources["logo"].frame = test::frameOf(speckled(false));
  state->sources["wash"].frame = test::frameOf(quadrants(32, 18));
  OverlayPlan pip;
  pip.input = "logo";
  pip.settings.type = "PictureInPicture";
  pip.settings.pip.zoom = 0.4;
  pip.settings.pip.panX = 0.3;
  pip.settings.border.thickness = 2;
  pip.settings.border.colour = "#00FF00";
  OverlayPlan whole;
  whole.input = "wash";
  whole.channel = 1;
  whole.settings.alpha = 150;
  auto drawn = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      FramePlan plan;
      plan.main.active = "bg";
      plan.main.overlays = {pip, whole};
      plan.state = state;
      comp.post(std::move(plan));
    }
    return comp.readImage(ViewKind{});
  };
  const QImage straight = drawn(1);
  EXPECT_EQ(comp.inputTargetCount(), 0u);
  auto delayed = std::make_shared<FrameState>(*state);
  for (InputState& input : delayed->inputs)
    if (input.key != "bg") input.frameDelay = 1;
  state = delayed;
  const QImage throughTarget = drawn(4);
  EXPECT_EQ(comp.inputTargetCount(), 2u);
  ASSERT_EQ(straight.size(), throughTarget.size());
  EXPECT_LE(test::largestDifference(straight, throughTarget), 2);
  // The whole-frame overlay over the background shows at its opacity.
  const QRgb corner = straight.pixel(5, 5);
  EXPECT_NE(corner, qRgb(200, 40, 120));
}

// Frames like the ones before draw nothing; the program, a capture of it
// and a monitor's input view keep showing the picture, and a new picture
// shows in the next frame.
TEST_P(CompositorPicture, UnchangedFramesKeepShowingTheirPicturesUntilOneChanges) {
  render::Compositor comp;
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(320, 180);
  auto state = std::make_shared<FrameState>();
  InputState colour;
  colour.key = "c";
  colour.type = "Colour";
  state->index = {{"c", 0}};
  state->inputs = {colour};
  const auto solid = [](QColor c) {
    QImage image(16, 9, QImage::Format_RGBA8888);
    image.fill(c);
    return test::frameOf(image);
  };
  state->sources["c"].frame = solid(QColor(200, 40, 120));
  state->sources["c"].generation = 1;
  Compositor::Bytes bytes;
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      comp.capture("out", ViewKind{}, 32, 18, CaptureFormat::Rgba, bytes, nullptr);
      FramePlan plan;
      plan.main.active = "c";
      plan.state = std::make_shared<FrameState>(*state);
      comp.post(std::move(plan));
    }
    // What the last frame's capture read, once it has arrived.
    EXPECT_TRUE(arrivedCapture(comp, "out", ViewKind{}, 32, 18, CaptureFormat::Rgba, bytes));
  };
  frames(6);
  EXPECT_GE(comp.unchangedFrames.load(), 3);
  EXPECT_EQ(comp.readImage(ViewKind{}).pixel(160, 90), qRgb(200, 40, 120));
  EXPECT_EQ(comp.readSmall(ViewKind{ViewKind::kInput, "c"}, 32, 18).pixel(16, 9),
            qRgb(200, 40, 120));
  ASSERT_EQ(bytes.size(), 32u * 18 * 4);
  EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}),
            (std::vector<int>{200, 40, 120, 255}));

  state->sources["c"].frame = solid(QColor(30, 160, 60));
  state->sources["c"].generation = 2;
  frames(1);
  EXPECT_EQ(comp.readImage(ViewKind{}).pixel(160, 90), qRgb(30, 160, 60));
  ASSERT_EQ(bytes.size(), 32u * 18 * 4);
  EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}),
            (std::vector<int>{30, 160, 60, 255}));
}

// A YUV 4:2:0 frame of w x h with fine luma detail and chroma that steps
// sharply and also ramps, so the chroma filtering shows.
std::shared_ptr<const VideoFrame> yuvFrame(int w, int h, bool nv12, bool topDown) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<size_t>(w) * h * 3 / 2);
  auto f = std::make_shared<VideoFrame>();
  f->format = nv12 ? PixFmt::Nv12 : PixFmt::I420;
  f->width = w;
  f->height = h;
  f->topDown = topDown;
  f->owner = bytes;
  std::uint8_t* luma = bytes->data();
  std::uint8_t* chroma = luma + w * h;
  f->data[0] = luma;
  f->stride[0] = w;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) luma[y * w + x] = static_cast<std::uint8_t>(16 + (x * 7 + y * 13) % 220);
  const int cw = w / 2, ch = h / 2;
  const auto cb = [&](int x, int y) { return static_cast<std::uint8_t>((x / 5 + y / 3) % 2 ? 40 : 16 + x * 2); };
  const auto cr = [&](int x, int y) { return static_cast<std::uint8_t>(x > cw / 2 ? 230 : 60 + y * 2); };
  if (nv12) {
    f->data[1] = chroma;
    f->stride[1] = w;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        chroma[y * w + 2 * x] = cb(x, y);
        chroma[y * w + 2 * x + 1] = cr(x, y);
      }
  } else {
    f->data[1] = chroma;
    f->data[2] = chroma + cw * ch;
    f->stride[1] = f->stride[2] = cw;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        f->data[1][y * cw + x] = cb(x, y);
        f->data[2][y * cw + x] = cr(x, y);
      }
  }
  return f;
}

// A plain YUV frame filling the program pixel for pixel, turned into RGBA by
// the CPU and written into the target, looks as the Planes program draws it,
// and a layer drawn after it lands over it.
TEST_P(CompositorPicture, AWholeFrameFromTheCpuLooksAsDrawnFromItsPlanes) {
  struct Case {
    bool nv12, topDown;
    int matrix;
  };
  for (const Case& c : {Case{false, true, 709}, Case{false, false, 601}, Case{true, true, 709}}) {
    SCOPED_TRACE(std::string(c.nv12 ? "NV12" : "I420") + (c.topDown ? " top down" : " bottom up"));
    auto state = layerOverColour("logo", "clip", 0.37, 0.21, -0.13);
    state->inputs[1].type = "Video";
    auto clip = std::const_pointer_cast<VideoFrame>(yuvFrame(320, 180, c.nv12, c.topDown));
    clip->matrix = c.matrix;
    state->sources["clip"].frame = clip;
    state->sources["logo"].frame = test::frameOf(speckled(false));
    const auto drawn = [&](bool cpu, std::uint64_t* draws) {
      render::Compositor comp;
      EXPECT_TRUE(comp.init(nullptr));
      comp.setOutputSize(320, 180);
      comp.setCpuPictures(cpu);
      FramePlan plan;
      plan.main.active = "clip";
      plan.state = state;
      const std::uint64_t before = device->counts().draws;
      comp.post(std::move(plan));
      *draws = device->counts().draws - before;
      return comp.readImage(ViewKind{});
    };
    std::uint64_t cpuDraws = 0, shaderDraws = 0;
    const QImage fromCpu = drawn(true, &cpuDraws);
    const QImage fromShader = drawn(false, &shaderDraws);
    ASSERT_EQ(fromCpu.size(), fromShader.size());
    // A software renderer rounds the filtered chroma to bytes before the
    // matrix, which magnifies it; the CPU keeps the exact sixteenths.
    EXPECT_LE(test::largestDifference(fromCpu, fromShader), 2);
    // The OpenGL device takes the pixels: only the layer is drawn.
    if (GetParam() == test::BackEnd::Gl) {
      EXPECT_EQ(cpuDraws + 1, shaderDraws);
    }
  }
}

// A premultiplied RGBA frame over the image's pixels (premultiplied
// already), as stills and colours are published, or a BGRA one of the same
// picture, as pages and screens are.
std::shared_ptr<const VideoFrame> premultipliedFrame(const QImage& image, bool bgra = false) {
  auto f = std::const_pointer_cast<VideoFrame>(test::frameOf(bgra ? image.rgbSwapped() : image));
  f->format = bgra ? PixFmt::BgraPremultiplied : PixFmt::RgbaPremultiplied;
  return f;
}

// A straight BGRA frame of the image's pixels.
std::shared_ptr<const VideoFrame> straightBgraFrame(const QImage& image) {
  auto f = std::const_pointer_cast<VideoFrame>(test::frameOf(image.rgbSwapped()));
  f->format = PixFmt::Bgra;
  return f;
}

// The input `cam` (a Video input of `frame`) on the program; when
// `carried`, another input carries it as a half-size layer too.
FramePlan cameraOnProgram(InputState cam, std::shared_ptr<const VideoFrame> frame, bool carried) {
  auto state = std::make_shared<FrameState>();
  cam.key = "cam";
  cam.type = "Video";
  state->inputs = {cam};
  state->index = {{"cam", 0}};
  state->sources["cam"].frame = std::move(frame);
  if (carried) {
    InputState holder;
    holder.key = "holder";
    holder.type = "Video";
    holder.layers[0].input = "cam";
    holder.layers[0].position.zoom = 0.5;
    state->index["holder"] = state->inputs.size();
    state->inputs.push_back(holder);
    state->sources["holder"].frame = yuvFrame(320, 180, false, true);
  }
  FramePlan plan;
  plan.main.active = "cam";
  plan.state = state;
  return plan;
}

// A plain frame of another size than the output on the program (a smaller
// camera, a larger one, a colour's small picture, a see-through still) is
// scaled there by the CPU; one that another input carries as a layer is
// drawn into its own target, and that picture goes over black into the
// program from the CPU as well, made opaque where it is see-through. The
// device draws none of it, and the program looks as the device draws it.
TEST_P(CompositorPicture, AProgramOfAnotherSizeOrThroughItsTargetComesFromTheCpu) {
  QImage colour(64, 36, QImage::Format_RGBA8888);
  colour.fill(qRgb(120, 64, 96));
  struct Case {
    const char* what;
    std::shared_ptr<const VideoFrame> frame;
    double alpha;
    bool carried;  // another input carries it as a layer
    const char* aspect = "Source";
  };
  for (const Case& c :
       {Case{"smaller, carried", test::rampFrame(192, 108), 255, true},
        Case{"larger", test::rampFrame(480, 270), 255, false},
        Case{"half see-through, carried", test::rampFrame(320, 180), 128, true},
        Case{"a colour, carried", premultipliedFrame(colour), 255, true},
        Case{"a see-through still", premultipliedFrame(speckled(true)), 255, false},
        Case{"a see-through still, carried", premultipliedFrame(speckled(true)), 255, true},
        Case{"a see-through page", premultipliedFrame(speckled(true), true), 255, false},
        Case{"a see-through page, carried", premultipliedFrame(speckled(true), true), 255, true},
        // At the output's own size the rows are copied as they are.
        Case{"a see-through still at its own size", premultipliedFrame(speckled(true, {320, 180})),
             255, false},
        Case{"a see-through page at its own size, carried",
             premultipliedFrame(speckled(true, {320, 180}), true), 255, true},
        // Straight alpha at its own size (a clip with alpha), premultiplied.
        Case{"a straight see-through clip at its own size",
             test::frameOf(speckled(false, {320, 180})), 255, false},
        Case{"a straight see-through BGRA clip at its own size, carried",
             straightBgraFrame(speckled(false, {320, 180})), 255, true},
        // Scaled, each texel premultiplied before it is filtered.
        Case{"a straight see-through clip scaled down", test::frameOf(speckled(false, {480, 270})),
             255, false},
        Case{"a straight see-through BGRA clip scaled up, carried",
             straightBgraFrame(speckled(false)), 255, true},
        // Between bars of the target's clear: black, or see-through and then
        // over black.
        Case{"4:3 between bars", test::rampFrame(240, 180), 255, false},
        Case{"4:3 between bars, carried", test::rampFrame(240, 180), 255, true},
        Case{"wider, bars above and below", test::rampFrame(320, 120), 255, false},
        Case{"its own size set to 4:3", test::rampFrame(320, 180), 255, false, "Normal"},
        Case{"its own size set to 4:3, carried", test::rampFrame(320, 180), 255, true, "Normal"}}) {
    SCOPED_TRACE(c.what);
    InputState cam;
    cam.colourAdjust.alpha = c.alpha;
    cam.aspect = c.aspect;
    const QImage fromCpu = expectTheCpusProgram(cameraOnProgram(cam, c.frame, c.carried));
    if (fromCpu.size() == QSize(320, 180)) {
      EXPECT_EQ(qAlpha(fromCpu.pixel(160, 90)), 255);
    }
  }
}

// A ".cube" of `n` points a side whose entry at (r, g, b) is `colour`'s,
// red changing fastest.
void writeCube(const QString& path, int n,
               const std::function<std::array<double, 3>(double, double, double)>& colour) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
  QByteArray text = "LUT_3D_SIZE " + QByteArray::number(n) + "\n";
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        const std::array<double, 3> c = colour(r / (n - 1.0), g / (n - 1.0), b / (n - 1.0));
        text += QByteArray::number(c[0], 'f', 6) + " " + QByteArray::number(c[1], 'f', 6) + " " +
                QByteArray::number(c[2], 'f', 6) + "\n";
      }
  file.write(text);
}

// A camera, a smaller one, a half see-through one and a see-through still,
// each with a colour table or a mask (a soft edge, stretched over the
// frame) or both around a blur, over the whole frame or confined to a crop,
// and blurs over a still, a page, a smaller camera and one between bars,
// and blurs wide enough to be blurred over a reduced copy, made by the
// CPU: the device draws nothing, and the program looks as the device draws
// it. A table the device cannot read leaves the picture as it is on both.
TEST_P(CompositorPicture, ColourTablesAndMasksOverCpuPicturesAreTheCpus) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Two points a side, each channel made of the others: axes read in
  // another order, or an entry read without the interpolation, show.
  const std::string mixed = dir.filePath("mixed.cube").toStdString();
  writeCube(QString::fromStdString(mixed), 2, [](double r, double g, double b) {
    return std::array<double, 3>{0.1 + 0.8 * g, 0.9 * b + 0.1 * r, 1 - 0.7 * r};
  });
  // Seventeen points of curves, as a log picture's table has them; no
  // steeper than 1.3, so that the level the scaler or a blur rounds
  // otherwise than the device's stays within the comparison's.
  const std::string curve = dir.filePath("curve.cube").toStdString();
  writeCube(QString::fromStdString(curve), 17, [](double r, double g, double b) {
    return std::array<double, 3>{r * (1.3 - 0.5 * r) + 0.1 * b,
                                 0.15 + 0.7 * g + 0.1 * std::sin(6 * g),
                                 0.2 + 0.8 * b * (1 - 0.5 * r)};
  });
  // A soft edge across, darker at the bottom, of another size than the frame.
  QImage edge(40, 30, QImage::Format_ARGB32);
  for (int y = 0; y < edge.height(); ++y)
    for (int x = 0; x < edge.width(); ++x)
      edge.setPixel(x, y, qRgba(255 - 4 * y, 255 - 3 * y, 255, std::clamp(32 * (x - 12), 0, 255)));
  const std::string mask = dir.filePath("edge.png").toStdString();
  ASSERT_TRUE(edge.save(QString::fromStdString(mask)));
  const auto effect = [](const char* type, double strength, const std::string& file,
                         EffectCrop crop = {}) {
    EffectState e;
    e.type = type;
    e.strength = strength;
    if (!file.empty()) e.file = file;
    e.crop = crop;
    return e;
  };
  struct Case {
    const char* what;
    std::shared_ptr<const VideoFrame> frame;
    std::vector<EffectState> effects;
    double alpha = 255;
    bool carried = false;  // another input carries it as a layer
    bool layered = false;  // it carries a smaller camera as a layer
  };
  const Case cases[] = {
      {"a camera with a table", test::rampFrame(320, 180), {effect("LUT", 1, mixed)}},
      {"a camera with a curve at part strength, carried",
       test::rampFrame(320, 180),
       {effect("LUT", 0.6, curve)},
       255,
       true},
      {"a half see-through camera with a table",
       test::rampFrame(320, 180),
       {effect("LUT", 1, mixed)},
       128},
      {"a smaller camera with a table", test::rampFrame(192, 108), {effect("LUT", 1, curve)}},
      {"a see-through still with a table",
       premultipliedFrame(speckled(true)),
       {effect("LUT", 1, mixed)}},
      {"a camera through a soft-edged mask",
       test::rampFrame(320, 180),
       {effect("AlphaMask", 1, mask)}},
      {"a see-through still through a mask, carried",
       premultipliedFrame(speckled(true)),
       {effect("AlphaMask", 1, mask)},
       255,
       true},
      {"a table, a blur, then a mask",
       test::rampFrame(320, 180),
       {effect("LUT", 1, mixed), effect("GaussianBlur", 0.05, ""), effect("AlphaMask", 1, mask)}},
      {"a blur between a mask and a table",
       test::rampFrame(320, 180),
       {effect("AlphaMask", 1, mask), effect("GaussianBlur", 0.05, ""), effect("LUT", 1, curve)}},
      // Confined to a crop: made over the whole picture, kept inside it.
      {"a table in the top right quarter",
       test::rampFrame(320, 180),
       {effect("LUT", 1, mixed, {0.5, 0, 1, 0.5})}},
      {"a blur in the left half, then a mask in a band",
       test::rampFrame(320, 180),
       {effect("GaussianBlur", 0.05, "", {0, 0, 0.5, 1}),
        effect("AlphaMask", 1, mask, {0.1, 0.3, 0.9, 0.6})}},
      {"a see-through still through a mask in a corner, then a table, carried",
       premultipliedFrame(speckled(true)),
       {effect("AlphaMask", 1, mask, {0.6, 0.55, 1, 1}), effect("LUT", 0.8, curve)},
       255,
       true},
      {"a missing table and a mask",
       test::rampFrame(320, 180),
       {effect("LUT", 1, dir.filePath("none.cube").toStdString()), effect("AlphaMask", 1, mask)}},
      // Blurs over pictures scaled or copied in: after the picture, over
      // transparent bars, and around the pixel effects in their order.
      {"a see-through still with a blur",
       premultipliedFrame(speckled(true)),
       {effect("GaussianBlur", 0.05, "")}},
      {"a see-through still at its own size through a mask, a blur and a table, carried",
       premultipliedFrame(speckled(true, {320, 180})),
       {effect("AlphaMask", 1, mask), effect("GaussianBlur", 0.1, ""), effect("LUT", 1, curve)},
       255,
       true},
      {"a see-through page with a blur in the left half",
       premultipliedFrame(speckled(true), true),
       {effect("GaussianBlur", 0.05, "", {0, 0, 0.5, 1})}},
      {"a smaller camera with a blur, carried",
       test::rampFrame(192, 108),
       {effect("GaussianBlur", 0.1, "")},
       255,
       true},
      {"a 4:3 camera between bars with a blur",
       test::rampFrame(240, 180),
       {effect("GaussianBlur", 0.08, "")}},
      // Wide: over a copy halved (half strength) or quartered (full), and
      // halved with its taps more than a pixel apart (0.7).
      {"a camera with a wide blur",
       yuvFrame(320, 180, false, true),
       {effect("GaussianBlur", 0.5, "")}},
      {"a camera with the widest blur",
       yuvFrame(320, 180, false, true),
       {effect("GaussianBlur", 1, "")}},
      {"a see-through still with a wide blur, carried",
       premultipliedFrame(speckled(true)),
       {effect("GaussianBlur", 0.7, "")},
       255,
       true},
      {"a smaller camera with the widest blur",
       test::rampFrame(192, 108),
       {effect("GaussianBlur", 1, "")}},
      {"a narrow blur, a table, then a wide blur in the top half",
       yuvFrame(320, 180, false, true),
       {effect("GaussianBlur", 0.05, ""), effect("LUT", 1, mixed),
        effect("GaussianBlur", 0.5, "", {0, 0, 1, 0.5})}},
      // Its layer goes over the blurred picture, unblurred.
      {"a see-through still with a blur under a layer",
       premultipliedFrame(speckled(true)),
       {effect("GaussianBlur", 0.05, "")},
       255,
       false,
       true},
      {"a camera with a wide blur under a layer",
       yuvFrame(320, 180, false, true),
       {effect("GaussianBlur", 0.5, "")},
       255,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputState cam;
    cam.colourAdjust.alpha = c.alpha;
    cam.effects = c.effects;
    if (c.layered) {
      cam.layers[0].input = "logo";
      cam.layers[0].position.zoom = 0.4;
      cam.layers[0].position.panX = 0.3;
    }
    FramePlan plan = cameraOnProgram(cam, c.frame, c.carried);
    if (c.layered) {
      auto state = std::make_shared<FrameState>(*plan.state);
      InputState logo;
      logo.key = "logo";
      logo.type = "Video";
      state->index["logo"] = state->inputs.size();
      state->inputs.push_back(logo);
      state->sources["logo"].frame = test::rampFrame(160, 90);
      plan.state = state;
    }
    expectTheCpusProgram(plan);
  }
}

// A view smaller than the output (a monitor's, a card's) of a blurred
// camera or still: one blurred over the whole frame drawn at the view's
// size with the blur scaled to it, wide ones too; one confined to a crop
// made at the output's size and scaled to the view. The CPU makes it all,
// the device draws nothing, and the view looks as the device draws it. A
// view so much taller than the output that its blur reaches further than
// the CPU's sums is the device's, and looks the same.
TEST_P(CompositorPicture, ASmallViewOfABlurredPictureIsTheCpus) {
  const auto blur = [](double strength, EffectCrop crop = {}) {
    EffectState e;
    e.type = "GaussianBlur";
    e.strength = strength;
    e.crop = crop;
    return e;
  };
  struct Case {
    const char* what;
    std::shared_ptr<const VideoFrame> frame;
    EffectState effect;
    int width = 160, height = 90;
    bool cpu = true;
  };
  const Case cases[] = {
      {"a camera with a blur", test::rampFrame(320, 180), blur(0.1)},
      {"a camera with a wide blur", yuvFrame(320, 180, false, true), blur(0.6)},
      {"a see-through still with a blur", premultipliedFrame(speckled(true)), blur(0.05), 104, 58},
      {"a camera with a blur in its left half", yuvFrame(320, 180, false, true),
       blur(0.1, {0, 0, 0.5, 1})},
      {"a see-through still with a wide blur in a corner", premultipliedFrame(speckled(true)),
       blur(0.7, {0.5, 0.5, 1, 1})},
      {"a tall view of a still with the widest blur", premultipliedFrame(speckled(true)), blur(1),
       160, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FramePlan plan;
    {
      InputState cam;
      cam.effects = {c.effect};
      plan = cameraOnProgram(cam, c.frame, false);
      // The program shows another camera; only the view shows this one.
      auto state = std::make_shared<FrameState>(*plan.state);
      InputState other;
      other.key = "other";
      other.type = "Video";
      state->index["other"] = state->inputs.size();
      state->inputs.push_back(other);
      state->sources["other"].frame = test::rampFrame(320, 180);
      plan.state = state;
      plan.main.active = "other";
    }
    const ViewKind view{ViewKind::kInput, "cam"};
    const auto drawn = [&](bool cpu, std::uint64_t* draws) {
      render::Compositor comp;
      EXPECT_TRUE(comp.init(nullptr));
      comp.setOutputSize(320, 180);
      comp.setCpuPictures(cpu);
      Compositor::Bytes bytes;
      comp.capture("small", view, c.width, c.height, CaptureFormat::Rgba, bytes, nullptr);
      const std::uint64_t before = device->counts().draws;
      comp.post(FramePlan(plan));
      *draws = device->counts().draws - before;
      EXPECT_TRUE(
          arrivedCapture(comp, "small", view, c.width, c.height, CaptureFormat::Rgba, bytes));
      return bytes;
    };
    std::uint64_t cpuDraws = 0, shaderDraws = 0;
    const Compositor::Bytes fromCpu = drawn(true, &cpuDraws);
    const Compositor::Bytes fromShader = drawn(false, &shaderDraws);
    ASSERT_EQ(fromCpu.size(), std::size_t(c.width) * c.height * 4);
    ASSERT_EQ(fromShader.size(), fromCpu.size());
    int largest = 0;
    for (std::size_t i = 0; i < fromCpu.size(); ++i)
      largest = std::max(largest, std::abs(int(fromCpu[i]) - int(fromShader[i])));
    EXPECT_LE(largest, 3);
    if (GetParam() == test::BackEnd::Gl) {
      EXPECT_EQ(cpuDraws == 0, c.cpu);
      EXPECT_GT(shaderDraws, 0u);
    }
  }
}

// An overlay of `input` placed at `pip` (a picture in picture, else over the
// whole frame) at `alpha`, `amount` of the way in by `effect`.
OverlayPlan overlayOf(const std::string& input, const Position& pip, double alpha,
                      const Border& border = {}, double amount = 1, const char* effect = "Fade",
                      bool pictureInPicture = true) {
  OverlayPlan o;
  o.input = input;
  o.settings.type = pictureInPicture ? "PictureInPicture" : "Fullscreen";
  o.settings.pip = pip;
  o.settings.alpha = alpha;
  o.settings.border = border;
  o.amount = amount;
  o.effectIndex = brv::effectIndex(effect);
  return o;
}

// A Fade between two pictures the CPU made (and the wipes, slides, alpha
// fade and cut, each edge or seam mid-frame, a slide's shift a fraction of
// a pixel, a see-through still on one side), and over a program the CPU
// made an input over the whole frame (a see-through still at its full
// alpha and at half, an opaque clip), a clip as a picture in picture and
// the fade to black, are mixed, blended and drawn by the CPU: the device
// draws nothing, and the program looks as the device draws it.
TEST_P(CompositorPicture, FadesOverlaysAndTheFadeToBlackOverCpuPicturesAreTheCpus) {
  struct Case {
    const char* what;
    const char* overlay;  // none when empty
    double alpha, fade;
    double fadingTo = 0;  // the transition's place from `from` to `to`
    bool pictureInPicture = false;
    const char* effect = "Fade";  // the transition's, or the overlay's coming in
    const char* from = "clip";
    const char* to = "pip";
    double comingIn = 1;  // the overlay's progress
    Border border = {};   // the picture in picture's
  };
  for (const Case& c :
       {Case{"a see-through still", "still", 255, 0},
        Case{"a see-through still at half its alpha", "still", 127.5, 0},
        Case{"an opaque clip, half faded to black", "pip", 255, 0.5},
        Case{"faded to black", "", 255, 1},
        Case{"a Fade a third of the way, a still over it", "still", 255, 0, 0.3},
        Case{"a clip as a picture in picture", "pip", 255, 0, 0, true},
        Case{"a Wipe to a see-through still", "", 255, 0, 0.45, false, "Wipe", "clip", "still"},
        Case{"a WipeReverse from a see-through still", "", 255, 0, 0.6, false, "WipeReverse",
             "still"},
        Case{"a VerticalWipe", "", 255, 0, 0.3, false, "VerticalWipe"},
        Case{"a VerticalWipeReverse from a see-through still", "", 255, 0, 0.55, false,
             "VerticalWipeReverse", "still", "clip"},
        Case{"a BarnDoor to a see-through still", "", 255, 0, 0.5, false, "BarnDoor", "pip",
             "still"},
        Case{"a Slide to a see-through still", "", 255, 0, 0.37, false, "Slide", "clip", "still"},
        Case{"a SlideReverse from a see-through still", "", 255, 0, 0.62, false, "SlideReverse",
             "still"},
        Case{"a VerticalSlide from a see-through still", "", 255, 0, 0.41, false, "VerticalSlide",
             "still", "clip"},
        Case{"a VerticalSlideReverse", "", 255, 0, 0.58, false, "VerticalSlideReverse"},
        Case{"an AlphaFade from a see-through still", "", 255, 0, 0.3, false, "AlphaFade", "still"},
        Case{"a Cut to a see-through still", "", 255, 0, 0.6, false, "Cut", "clip", "still"},
        Case{"a Zoom a third of the way", "", 255, 0, 0.33, false, "Zoom"},
        Case{"a Zoom from a see-through still", "", 255, 0, 0.7, false, "Zoom", "still", "clip"},
        Case{"a Zoom to a see-through still", "", 255, 0, 0.55, false, "Zoom", "clip", "still"},
        Case{"a RollerDoor to a see-through still", "", 255, 0, 0.45, false, "RollerDoor", "clip",
             "still"},
        Case{"a RollerDoor from a see-through still", "", 255, 0, 0.7, false, "RollerDoor", "still",
             "pip"},
        Case{"a Fly to a see-through still", "", 255, 0, 0.4, false, "Fly", "clip", "still"},
        Case{"a Fly from a see-through still", "", 255, 0, 0.65, false, "Fly", "still", "pip"},
        Case{"a CrossZoom mixing to a see-through still", "", 255, 0, 0.5, false, "CrossZoom",
             "clip", "still"},
        Case{"a CrossZoom near its end", "", 255, 0, 0.8, false, "CrossZoom", "still", "pip"},
        Case{"a FlyRotate to a see-through still", "", 255, 0, 0.55, false, "FlyRotate", "clip",
             "still"},
        Case{"a FlyRotate from a see-through still", "", 255, 0, 0.35, false, "FlyRotate", "still",
             "pip"},
        Case{"a Cube to a see-through still", "", 255, 0, 0.4, false, "Cube", "clip", "still"},
        Case{"a Cube from a see-through still", "", 255, 0, 0.7, false, "Cube", "still", "pip"},
        Case{"a CubeZoom to a see-through still", "", 255, 0, 0.6, false, "CubeZoom", "clip",
             "still"},
        Case{"a CubeZoom from a see-through still", "", 255, 0, 0.3, false, "CubeZoom", "still",
             "pip"},
        // Overlays coming in.
        Case{"a see-through still fading in", "still", 255, 0, 0, false, "Fade", "", "", 0.33},
        Case{"a see-through still at half its alpha, merging in", "still", 127.5, 0, 0, false,
             "Merge", "", "", 0.6},
        Case{"a see-through still alpha-fading in", "still", 255, 0, 0, false, "AlphaFade", "", "",
             0.8},
        Case{"a clip cut in", "pip", 255, 0, 0, false, "Cut", "", "", 0.7},
        Case{"a still not cut in yet", "still", 255, 0, 0, false, "Cut", "", "", 0.3},
        Case{"a see-through still wiping in", "still", 255, 0, 0, false, "Wipe", "", "", 0.4},
        Case{"a see-through still at half its alpha sliding in", "still", 127.5, 0, 0, false,
             "VerticalSlide", "", "", 0.7},
        Case{"a clip zooming in", "pip", 255, 0, 0, false, "Zoom", "", "", 0.5},
        Case{"a see-through still flying in", "still", 255, 0, 0, false, "Fly", "", "", 0.6},
        Case{"a picture in picture zooming in", "pip", 255, 0, 0, true, "Zoom", "", "", 0.5},
        Case{"a picture in picture sliding in", "pip", 255, 0, 0, true, "Slide", "", "", 0.8},
        Case{"a picture in picture cut in", "pip", 255, 0, 0, true, "Cut", "", "", 0.7},
        // Pictures in picture with a border, a rounded edge or both.
        Case{"a bordered picture in picture", "pip", 255, 0, 0, true, "Fade", "", "", 1,
             Border{"#FF8000", 3, 0}},
        Case{"a rounded picture in picture", "pip", 255, 0, 0, true, "Fade", "", "", 1,
             Border{"#FFFFFF", 0, 12}},
        Case{"a rounded, bordered picture in picture zooming in", "pip", 255, 0, 0, true, "Zoom",
             "", "", 0.8, Border{"#2040C0", 2.5, 8}},
        // And at a part of its opacity.
        Case{"a picture in picture fading in", "pip", 255, 0, 0, true, "Fade", "", "", 0.4},
        Case{"a bordered picture in picture at half its alpha", "pip", 127.5, 0, 0, true, "Fade",
             "", "", 1, Border{"#FF8000", 3, 6}}}) {
    SCOPED_TRACE(c.what);
    auto state = std::make_shared<FrameState>();
    for (const char* key : {"clip", "still", "pip"}) {
      InputState in;
      in.key = key;
      in.type = "Video";
      state->index[key] = state->inputs.size();
      state->inputs.push_back(in);
    }
    state->sources["clip"].frame = yuvFrame(320, 180, false, true);
    state->sources["still"].frame = premultipliedFrame(speckled(true));
    state->sources["pip"].frame = test::rampFrame(320, 180);
    FramePlan plan;
    plan.main.active = "clip";
    if (*c.overlay) {
      Position pip;
      pip.zoom = 0.4;
      pip.panX = 0.3;
      pip.panY = -0.2;
      plan.main.overlays.push_back(
          overlayOf(c.overlay, pip, c.alpha, c.border, c.comingIn, c.effect, c.pictureInPicture));
    }
    plan.main.ftbLevel = c.fade;
    if (c.fadingTo > 0) {
      plan.main.transition = TransitionPlan{};
      plan.main.transition->from = c.from;
      plan.main.transition->to = c.to;
      plan.main.transition->effectIndex = brv::effectIndex(c.effect);
      plan.main.transition->position = c.fadingTo;
    }
    plan.state = state;
    expectTheCpusProgram(plan);
  }
}

// A show of Video inputs, each showing its frame.
std::shared_ptr<FrameState> videoInputs(
    std::initializer_list<std::pair<const char*, std::shared_ptr<const VideoFrame>>> frames) {
  auto state = std::make_shared<FrameState>();
  for (const auto& [key, frame] : frames) {
    InputState in;
    in.key = key;
    in.type = "Video";
    state->index[key] = state->inputs.size();
    state->inputs.push_back(in);
    state->sources[key].frame = frame;
  }
  return state;
}

// A picture in picture turned in the frame's plane (its edges slanted, on
// pixel edges at a quarter turn or through pixel centres, where the
// rasteriser's rule decides), at a part of its alpha or with a border and
// a rounded edge, and a layer turned or tilted out of the frame's plane
// (its places in perspective), each a frame with fine detail, over a
// program the CPU made: the CPU draws them, the device nothing, and the
// program looks as the device draws it, a plain picture's edges as sharp.
// A picture in picture's own tilt is not drawn. With a border, upright or
// turned (a layer's too), the frame's colours beyond the
// levels' range are cut before it is filtered, as the device cuts them
// converting it.
TEST_P(CompositorPicture, APictureInPictureTurnedTiltedOrEdgedOverFineDetailIsTheCpus) {
  struct Case {
    const char* what;
    Position position;
    double alpha = 255;
    bool layer = false;  // the clip's layer, else an overlay
    bool nv12 = false, topDown = true;
    Border border = {};
  };
  const auto placed = [](double rotate, double panX, double panY, double rotateX = 0,
                         double rotateY = 0) {
    Position p;
    p.zoom = 0.4;
    p.panX = panX;
    p.panY = panY;
    p.rotate = rotate;
    p.rotateX = rotateX;
    p.rotateY = rotateY;
    return p;
  };
  for (const Case& c :
       {Case{"turned 30 degrees", placed(30, 0.3, -0.2)},
        Case{"turned 90 degrees, its edges on pixel edges", placed(90, 0.3, -0.2)},
        // 172.5 to 244.5 across, 8.5 to 136.5 down: every edge through a
        // row or column of centres.
        Case{"turned 90 degrees, its edges through pixel centres",
             placed(-90, 48.5 / 160, -0.2 + 0.5 / 90)},
        Case{"turned 200 degrees, partly outside the frame", placed(200, 0.85, 0.7), 255, false,
             true, false},
        Case{"see-through, turned 30 degrees", placed(-30, -0.2, 0.1), 127.5},
        Case{"with a tilt, drawn untilted", placed(0, 0.3, -0.2, 20, -30)},
        Case{"a layer turned 30 degrees", placed(30, 0.3, -0.2), 255, true},
        Case{"a layer tilted", placed(0, 0.3, -0.2, 15, 35), 255, true, true},
        Case{"a layer tilted and turned", placed(-25, -0.3, 0.1, -30, 20), 255, true, false, false},
        Case{"bordered and rounded, turned 30 degrees", placed(30, 0.3, -0.2), 255, false, false,
             true, Border{"#FF8000", 3, 10}},
        Case{"bordered and rounded, upright", placed(0, 0.3, -0.2), 255, false, false, true,
             Border{"#FF8000", 3, 10}},
        Case{"see-through, rounded, turned -60 degrees", placed(-60, -0.1, 0.2), 170, false, true,
             true, Border{"#FFFFFF", 0, 14}},
        Case{"a bordered, rounded layer turned 30 degrees", placed(30, 0.3, -0.2), 255, true, false,
             true, Border{"#FF8000", 3, 10}},
        Case{"a rounded layer tilted and turned", placed(-25, -0.3, 0.1, -30, 20), 255, true, true,
             false, Border{"#FFFFFF", 0, 14}},
        Case{"a bordered, rounded layer upright", placed(0, -0.3, 0.25), 255, true, true, false,
             Border{"#FF8000", 3, 10}},
        Case{"a bordered layer tilted, partly outside the frame", placed(0, 0.8, 0.7, 15, 35), 255,
             true, false, true, Border{"#2040C0", 4, 0}}}) {
    SCOPED_TRACE(c.what);
    const auto state = videoInputs({{"clip", yuvFrame(320, 180, false, true)},
                                    {"pip", yuvFrame(256, 144, c.nv12, c.topDown)}});
    FramePlan plan;
    plan.main.active = "clip";
    if (c.layer) {
      LayerState& layer = state->inputs[0].layers[0];
      layer.input = "pip";
      layer.position = c.position;
      layer.border = c.border;
    } else {
      plan.main.overlays.push_back(overlayOf("pip", c.position, c.alpha, c.border));
    }
    plan.state = state;
    expectTheCpusProgram(plan);
  }
}

// A stinger over two pictures the CPU made, before and after its cut, is
// the CPU's: without a matte the picture under it shown as it is and the
// stinger's (see-through, premultiplied or straight) blended over it; with a
// track matte (its alpha or luma, inverted or not) the incoming picture
// through the matte under the stinger or over it; and the stinger drawn
// underneath a title, with a matte or without. The device draws nothing,
// and the program looks as the device draws it.
TEST_P(CompositorPicture, AStingerOverCpuPicturesIsTheCpus) {
  struct Case {
    const char* what;
    std::shared_ptr<const VideoFrame> stinger;
    bool reached;
    std::shared_ptr<const VideoFrame> matte = nullptr;  // none when null
    int matteMode = 0;                                  // bit 0 luma, bit 1 inverted
    bool matteOver = false;
    bool underneath = false;
  };
  const std::shared_ptr<const VideoFrame> sting = premultipliedFrame(speckled(true));
  // The luma matte is a still at the output's size, the same pixels on both
  // paths: a YUV one's conversion differences, compounded through the
  // matte, would hide the matte step's own.
  const std::shared_ptr<const VideoFrame> lumaMatte =
      premultipliedFrame(speckled(true, {320, 180}));
  const std::shared_ptr<const VideoFrame> alphaMatte =
      premultipliedFrame(speckled(true, {160, 90}));
  for (const Case& c :
       {Case{"a premultiplied stinger before its cut", sting, false},
        Case{"a premultiplied stinger after its cut", sting, true},
        Case{"a straight stinger at its own size after its cut",
             test::frameOf(speckled(false, {320, 180})), true},
        Case{"a straight stinger scaled down before its cut",
             straightBgraFrame(speckled(false, {400, 225})), false},
        Case{"a luma matte under the stinger", sting, false, lumaMatte, 1},
        Case{"a luma matte over the stinger, after its cut", sting, true, lumaMatte, 1, true},
        Case{"an inverted alpha matte under the stinger", sting, true, alphaMatte, 2},
        Case{"an inverted luma matte over the stinger", sting, false, lumaMatte, 3, true},
        Case{"underneath the title, after its cut", sting, true, nullptr, 0, false, true},
        Case{"underneath the title, an alpha matte under it", sting, false, alphaMatte, 0, false,
             true},
        Case{"underneath the title, an inverted luma matte over it", sting, true, lumaMatte, 3,
             true, true}}) {
    SCOPED_TRACE(c.what);
    const auto state = videoInputs({{"clip", yuvFrame(320, 180, false, true)},
                                    {"pip", test::rampFrame(320, 180)},
                                    {"sting", c.stinger},
                                    {"matte", c.matte},
                                    {"title", premultipliedFrame(speckled(true, {80, 45}), true)}});
    FramePlan plan;
    plan.main.active = "clip";
    plan.main.transition = TransitionPlan{};
    plan.main.transition->from = "clip";
    plan.main.transition->to = "pip";
    plan.main.transition->position = 0.5;
    plan.main.transition->stingerInput = "sting";
    plan.main.transition->cutReached = c.reached;
    StingerLayerPlan part;
    part.input = "sting";
    part.reached = c.reached;
    if (c.matte) part.matte = "matte";
    part.matteMode = c.matteMode;
    part.matteOver = c.matteOver;
    part.underneath = c.underneath;
    plan.main.transition->layers = {part};
    if (c.underneath) {
      OverlayPlan o;
      o.input = "title";
      o.settings.type = "Fullscreen";
      o.settings.alpha = 255;
      o.amount = 1;
      plan.main.overlays.push_back(o);
    }
    plan.state = state;
    expectTheCpusProgram(plan);
  }
}

// A picture in picture partly outside the frame (cut by its right edge, by
// a corner, with a border and a rounded edge, fading in, sliding in) or
// cropped (to its middle, then also bordered at half alpha, or cut by the
// frame's edge) over a program the CPU made is drawn by the CPU: the device
// draws nothing, and the program looks as the device draws it.
TEST_P(CompositorPicture, APictureInPictureCutByTheFramesEdgeOrCroppedIsTheCpus) {
  struct Case {
    const char* what;
    double panX, panY;
    Border border = {};
    double comingIn = 1;
    const char* effect = "Fade";
    std::array<double, 4> crop = {0, 0, 1, 1};  // left, top, right, bottom
    double alpha = 255;
  };
  for (const Case& c :
       {Case{"cut by the right edge", 0.85, 0.1}, Case{"cut by the top left corner", -0.9, 0.85},
        Case{"bordered and rounded, cut by the bottom edge", 0.2, -0.9, Border{"#FF8000", 3, 10}},
        Case{"fading in, cut by the left edge", -0.95, 0, {}, 0.4},
        Case{"sliding in past the right edge", 0.1, 0.2, {}, 0.7, "Slide"},
        Case{"cropped to its middle", 0.3, -0.2, {}, 1, "Fade", {0.23, 0.1, 0.71, 0.83}},
        Case{"cropped, bordered and rounded at half alpha",
             -0.4,
             0.3,
             Border{"#2040C0", 2.5, 8},
             1,
             "Fade",
             {0.1, 0.27, 0.9, 0.6},
             127.5},
        Case{"cropped, cut by the bottom right corner",
             0.9,
             -0.85,
             {},
             1,
             "Fade",
             {0.3, 0.3, 1, 1}}}) {
    SCOPED_TRACE(c.what);
    const auto state = videoInputs(
        {{"clip", yuvFrame(320, 180, false, true)}, {"pip", test::rampFrame(320, 180)}});
    FramePlan plan;
    plan.main.active = "clip";
    Position pip;
    pip.zoom = 0.4;
    pip.panX = c.panX;
    pip.panY = c.panY;
    pip.cropX1 = c.crop[0];
    pip.cropY1 = c.crop[1];
    pip.cropX2 = c.crop[2];
    pip.cropY2 = c.crop[3];
    plan.main.overlays.push_back(overlayOf("pip", pip, c.alpha, c.border, c.comingIn, c.effect));
    plan.state = state;
    expectTheCpusProgram(plan);
  }
}

// An input's own picture placed by its position on the program (zoomed in
// and panned, zoomed out with the clear around it, panned past the frame's
// edge, stretched and cropped, mirrored, turned, tilted) at full or part
// opacity, a YUV frame, a premultiplied still or page or a straight-alpha
// still or clip, drawn straight into the program over black
// or, when another input carries it, into its own target over transparent
// first: the CPU draws it, the device nothing, and the program looks as the
// device draws it, its edges as sharp.
TEST_P(CompositorPicture, AnInputsOwnPicturePlacedByItsPositionIsTheCpus) {
  struct Case {
    const char* what;
    std::shared_ptr<const VideoFrame> frame;
    Position position;
    bool carried = false;
    bool withLayer = false;  // a picture carried as its layer, over it
    double alpha = 255;
  };
  const auto placed = [](double zoom, double panX, double panY, double rotate = 0,
                         double rotateX = 0, double rotateY = 0) {
    Position p;
    p.zoom = zoom;
    p.panX = panX;
    p.panY = panY;
    p.rotate = rotate;
    p.rotateX = rotateX;
    p.rotateY = rotateY;
    return p;
  };
  Position stretched = placed(1, -0.2, 0.15);
  stretched.zoomX = 1.3;
  stretched.zoomY = 0.7;
  stretched.cropX1 = 0.1;
  stretched.cropY1 = 0.2;
  stretched.cropX2 = 0.8;
  stretched.cropY2 = 0.95;
  Position mirrored = placed(0.8, 0.1, 0);
  mirrored.zoomX = -1;
  QImage opaque = speckled(true, {96, 54});
  for (int y = 0; y < opaque.height(); ++y)
    for (int x = 0; x < opaque.width(); ++x)
      opaque.setPixel(x, y, qRgba(x * 5 % 256, y * 9 % 256, (x + y) * 3 % 256, 0));
  auto padded = std::const_pointer_cast<VideoFrame>(premultipliedFrame(opaque, true));
  padded->format = PixFmt::Bgra;
  padded->opaque = true;
  const auto camera = yuvFrame(320, 180, false, true);
  for (const Case& c :
       {Case{"zoomed in 1.5 and panned", camera, placed(1.5, 0.3, -0.2)},
        Case{"zoomed out 0.6, the clear around it", camera, placed(0.6, 0.1, 0.2)},
        Case{"zoomed out 0.6, carried", yuvFrame(320, 180, true, false), placed(0.6, -0.1, 0.2),
             true},
        Case{"panned past the edge", camera, placed(1, 0.7, -0.45)},
        Case{"a smaller camera zoomed 1.5, panned, with a layer", yuvFrame(256, 144, true, true),
             placed(1.5, -0.25, 0.1), false, true},
        Case{"stretched and cropped", camera, stretched}, Case{"mirrored", camera, mirrored},
        Case{"turned 20 degrees", camera, placed(1, 0, 0, 20)},
        Case{"turned -35 degrees and zoomed out, carried", yuvFrame(320, 180, true, false),
             placed(0.7, 0.2, -0.1, -35), true},
        Case{"tilted", camera, placed(0.9, 0.1, 0, 0, 15, 30)},
        Case{"a still zoomed in 1.3 and panned", premultipliedFrame(speckled(true, {160, 90})),
             placed(1.3, -0.2, 0.3)},
        Case{"a still zoomed out 0.7, carried", premultipliedFrame(speckled(true, {160, 90})),
             placed(0.7, 0.2, 0.1), true},
        Case{"a page turned 20 degrees, carried",
             premultipliedFrame(speckled(true, {160, 90}), true), placed(0.8, 0.1, 0.1, 20), true},
        Case{"an opaque BGRA picture tilted, carried", padded, placed(0.8, 0, 0, 0, -20, 25), true},
        Case{"an opaque BGRA picture zoomed out, carried", padded, placed(0.5, 0.3, 0.3), true},
        // At part opacity every channel of the picture's pixels is taken
        // down, then goes over the clear.
        Case{"zoomed in 1.5 at 50 %", camera, placed(1.5, 0.3, -0.2), false, false, 128},
        Case{"zoomed out 0.6 at 50 %, carried", camera, placed(0.6, 0.1, 0.2), true, false, 128},
        Case{"a still turned 20 degrees at 30 %, carried",
             premultipliedFrame(speckled(true, {160, 90})), placed(0.8, 0.1, 0.1, 20), true, false,
             77},
        Case{"an opaque BGRA picture tilted at 40 %, carried", padded,
             placed(0.8, 0, 0, 0, -20, 25), true, false, 102},
        // Straight alpha, premultiplied texel by texel before it is sampled.
        Case{"a straight still zoomed in 1.3 and panned", test::frameOf(speckled(false, {160, 90})),
             placed(1.3, -0.2, 0.3)},
        Case{"a straight still turned 20 degrees, carried",
             test::frameOf(speckled(false, {160, 90})), placed(0.8, 0.1, 0.1, 20), true},
        Case{"a straight BGRA clip tilted at 60 %, carried",
             straightBgraFrame(speckled(false, {160, 90})), placed(0.8, 0.1, 0, 0, -20, 25), true,
             false, 153}}) {
    SCOPED_TRACE(c.what);
    InputState cam;
    cam.positionMain = c.position;
    cam.colourAdjust.alpha = c.alpha;
    FramePlan plan = cameraOnProgram(cam, c.frame, c.carried);
    if (c.withLayer) {
      InputState logo;
      logo.key = "logo";
      logo.type = "Video";
      auto state = std::const_pointer_cast<FrameState>(plan.state);
      state->index["logo"] = state->inputs.size();
      state->inputs.push_back(logo);
      state->sources["logo"].frame = test::rampFrame(160, 90);
      LayerState& layer = state->inputs[0].layers[0];
      layer.input = "logo";
      layer.position = placed(0.3, 0.5, 0.5, 10);
    }
    const QImage fromCpu = expectTheCpusProgram(plan);
    if (fromCpu.size() == QSize(320, 180)) {
      EXPECT_EQ(qAlpha(fromCpu.pixel(0, 0)), 255);
    }
  }
}

// A layer of a test frame placed by zoom and pan; a border makes the device
// draw it.
struct YuvLayer {
  double zoom, panX, panY;
  bool nv12 = false, topDown = true;
  double border = 0;
  int width = 256, height = 144;  // the frame's size
  double alpha = 255;
};

// The yuvFrame clip filling a 320 x 180 output with the layers as its own,
// each a ramp frame (smooth, which the device's filter scales as the CPU's
// sums do but for rounding) unless the caller gives its frame.
std::shared_ptr<FrameState> clipWithLayers(
    const std::vector<YuvLayer>& layers,
    std::vector<std::shared_ptr<const VideoFrame>> frames = {}) {
  auto state = std::make_shared<FrameState>();
  InputState clip;
  clip.key = "clip";
  clip.type = "Video";
  state->index = {{"clip", 0}};
  state->inputs = {clip};
  state->sources["clip"].frame = yuvFrame(320, 180, false, true);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const YuvLayer& l = layers[i];
    InputState pip;
    pip.key = "pip" + std::to_string(i);
    pip.type = "Video";
    LayerState& layer = state->inputs[0].layers[i];
    layer.input = pip.key;
    layer.position.zoom = l.zoom;
    layer.position.panX = l.panX;
    layer.position.panY = l.panY;
    layer.border.thickness = l.border;
    pip.colourAdjust.alpha = l.alpha;
    state->index[pip.key] = state->inputs.size();
    state->inputs.push_back(pip);
    state->sources[pip.key].frame =
        i < frames.size() ? frames[i] : test::rampFrame(l.width, l.height, l.nv12, l.topDown);
  }
  return state;
}

// The clip with its layers as a compositor draws it (the program, or a
// view of the clip at width x height), and the device's draws for it.
QImage drawnClip(const std::shared_ptr<FrameState>& state, bool cpu, int width, int height,
                 std::uint64_t* draws) {
  render::Compositor comp;
  EXPECT_TRUE(comp.init(nullptr));
  comp.setOutputSize(320, 180);
  comp.setCpuPictures(cpu);
  FramePlan plan;
  plan.main.active = "clip";
  plan.state = state;
  const std::uint64_t before = gpu()->counts().draws;
  comp.post(std::move(plan));
  Compositor::Bytes bytes;
  if (width)
    comp.captureNow("small", ViewKind{ViewKind::kInput, "clip"}, width, height, CaptureFormat::Rgba,
                    bytes);
  *draws = gpu()->counts().draws - before;
  if (!width) return comp.readImage(ViewKind{});
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (bytes.size() != std::size_t(width) * height * 4) return QImage();
  for (int y = 0; y < height; ++y)
    std::copy_n(bytes.data() + std::size_t(y) * width * 4, std::size_t(width) * 4,
                image.scanLine(y));
  return image;
}

// Plain YUV frames as the layers of a YUV frame filling the output: the
// CPU draws them into the picture it made, scaled into their places, and
// the whole looks as the device draws it, at the output's size and in a
// view smaller than it, over a blurred picture, with layers overlapping in
// their order and one partly outside the frame; around the layers it is
// the CPU's picture of the frame alone. A layer the CPU does not draw (one
// see-through) leaves them all to the device.
TEST_P(CompositorPicture, YuvLayersFromTheCpuLookAsTheDeviceDrawsThem) {
  struct Case {
    const char* what;
    std::vector<YuvLayer> layers;
    bool blur = false;
    int viewWidth = 0, viewHeight = 0;  // a view of the clip at this size, else the program
    bool byDevice = false;
  };
  const Case cases[] = {
      {"a quarter in the upper right", {{0.5, 0.5, 0.5}}},
      {"off the pixel grid, NV12 stored bottom up", {{0.37, 0.21, -0.13, true, false}}},
      {"two overlapping, one partly outside the frame",
       {{0.5, 0.8, -0.7, false, false}, {0.41, 0.6, -0.35, true, true, 0, 320, 180}}},
      {"over a blurred picture", {{0.5, -0.5, 0.5}}, true},
      {"in a view smaller than the output",
       {{0.37, 0.21, -0.13}, {0.3, -0.6, 0.6, true}},
       false,
       136,
       76},
      {"with a border", {{0.5, 0.5, 0.5, false, true, 3}}},
      {"half see-through, by the device",
       {{0.5, 0.5, 0.5, false, true, 0, 256, 144, 127.5}},
       false,
       0,
       0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto withLayers = [&](const std::vector<YuvLayer>& layers) {
      auto state = clipWithLayers(layers);
      if (c.blur) {
        EffectState effect;
        effect.strength = 0.05;
        state->inputs[0].effects.push_back(effect);
      }
      return state;
    };
    const auto state = withLayers(c.layers);
    std::uint64_t cpuDraws = 0, deviceDraws = 0, aloneDraws = 0;
    const QImage fromCpu = drawnClip(state, true, c.viewWidth, c.viewHeight, &cpuDraws);
    const QImage fromDevice = drawnClip(state, false, c.viewWidth, c.viewHeight, &deviceDraws);
    const QImage alone = drawnClip(withLayers({}), true, c.viewWidth, c.viewHeight, &aloneDraws);
    ASSERT_FALSE(fromCpu.isNull());
    ASSERT_EQ(fromCpu.size(), fromDevice.size());
    ASSERT_EQ(fromCpu.size(), alone.size());
    // The device's sampler takes its weights and gives the filtered luma
    // and chroma in bytes, where the CPU keeps chroma in sixteenths: a
    // level of luma and half a level of chroma apart, through the matrix,
    // are up to three levels.
    EXPECT_LE(test::largestDifference(fromCpu, fromDevice), 3);
    // Outside the layers (and a pixel around each) the CPU's picture of
    // the clip alone, to the bit.
    const int W = fromCpu.width(), H = fromCpu.height();
    int unlike = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool covered = std::any_of(c.layers.begin(), c.layers.end(), [&](const YuvLayer& l) {
          const double w = l.zoom * W, h = l.zoom * H;
          const double left = (1 + l.panX) * W / 2 - w / 2, top = (1 - l.panY) * H / 2 - h / 2;
          return x + 1 >= left && x - 1 < left + w && y + 1 >= top && y - 1 < top + h;
        });
        unlike += !covered && fromCpu.pixel(x, y) != alone.pixel(x, y);
      }
    EXPECT_EQ(unlike, 0) << "pixels outside the layers unlike the clip's own";
    // The OpenGL device takes the CPU's pixels: with the layers made there
    // nothing is drawn.
    if (GetParam() == test::BackEnd::Gl) {
      EXPECT_GT(deviceDraws, 0u);
      if (c.byDevice) {
        EXPECT_GT(cpuDraws, 0u);
      } else {
        EXPECT_EQ(cpuDraws, 0u);
      }
    }
  }
}

// A camera placed by its position (zoomed in and panned, turned) in a view
// smaller than the output, drawn at the view's size, is the CPU's too and
// looks as the device draws it there.
TEST_P(CompositorPicture, AnInputsOwnPicturePlacedByItsPositionInASmallViewIsTheCpus) {
  Position zoomed, turned;
  zoomed.zoom = 1.5;
  zoomed.panX = 0.3;
  zoomed.panY = -0.2;
  turned.zoom = 0.8;
  turned.rotate = 20;
  for (const Position& position : {zoomed, turned}) {
    SCOPED_TRACE(position.rotate == 0 ? "zoomed in and panned" : "turned");
    auto state = clipWithLayers({});
    state->inputs[0].positionMain = position;
    std::uint64_t cpuDraws = 0, deviceDraws = 0;
    const QImage fromCpu = drawnClip(state, true, 136, 76, &cpuDraws);
    const QImage fromDevice = drawnClip(state, false, 136, 76, &deviceDraws);
    ASSERT_FALSE(fromCpu.isNull());
    ASSERT_EQ(fromCpu.size(), fromDevice.size());
    EXPECT_LE(test::largestDifference(fromCpu, fromDevice), 3);
    if (GetParam() == test::BackEnd::Gl) {
      EXPECT_GT(deviceDraws, 0u);
      EXPECT_EQ(cpuDraws, 0u);
    }
  }
}

// A YUV layer drawn one texel a pixel at whole pixels is, to the bit, the
// CPU's picture of its frame filling an output of its size: the scaled
// sums there are the whole frame's.
TEST_P(CompositorPicture, AYuvLayerOneTexelAPixelIsItsFramesOwnPicture) {
  struct Case {
    bool nv12, topDown;
    double panX, panY;
    QPoint at;  // the layer's top left in the program
  };
  for (const Case& c :
       {Case{false, true, 0.5, 0.5, {160, 0}}, Case{true, false, -0.25, -0.5, {40, 90}}}) {
    SCOPED_TRACE(std::string(c.nv12 ? "NV12" : "I420") + (c.topDown ? " top down" : " bottom up"));
    const std::shared_ptr<const VideoFrame> frame = yuvFrame(160, 90, c.nv12, c.topDown);
    std::uint64_t draws = 0;
    const QImage program =
        drawnClip(clipWithLayers({{0.5, c.panX, c.panY}}, {frame}), true, 0, 0, &draws);
    // The frame alone, filling an output of its size.
    render::Compositor comp;
    ASSERT_TRUE(comp.init(nullptr));
    comp.setOutputSize(160, 90);
    comp.setCpuPictures(true);
    auto state = std::make_shared<FrameState>();
    InputState clip;
    clip.key = "clip";
    clip.type = "Video";
    state->index = {{"clip", 0}};
    state->inputs = {clip};
    state->sources["clip"].frame = frame;
    FramePlan plan;
    plan.main.active = "clip";
    plan.state = state;
    comp.post(std::move(plan));
    const QImage own = comp.readImage(ViewKind{});
    ASSERT_EQ(program.size(), QSize(320, 180));
    ASSERT_EQ(own.size(), QSize(160, 90));
    EXPECT_EQ(test::largestDifference(program.copy(QRect(c.at, own.size())), own), 0);
    if (GetParam() == test::BackEnd::Gl) {
      EXPECT_EQ(draws, 0u);
    }
  }
}

// A plain YUV frame shown smaller than the output (an input's thumbnail, a
// monitor), scaled and turned into RGBA by the CPU, looks as the Planes
// program draws it at that size, its layer drawn over it.
TEST_P(CompositorPicture, ASmallViewFromTheCpuLooksAsDrawnFromItsPlanes) {
  struct Case {
    bool nv12, topDown;
    int matrix, width, height;
  };
  for (const Case& c : {Case{false, true, 709, 104, 58}, Case{true, false, 601, 160, 90},
                        Case{false, false, 709, 62, 36}}) {
    SCOPED_TRACE(std::string(c.nv12 ? "NV12 " : "I420 ") +
                 (c.topDown ? "top down " : "bottom up ") + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    auto state = layerOverColour("logo", "clip", 0.37, 0.21, -0.13);
    state->inputs[1].type = "Video";
    // Smooth ramps: scaled by the device's filter, chroma with sharp steps
    // differs from the CPU's exact sums by more than rounding.
    auto clip = std::const_pointer_cast<VideoFrame>(test::rampFrame(320, 180, c.nv12, c.topDown));
    clip->matrix = c.matrix;
    state->sources["clip"].frame = clip;
    state->sources["logo"].frame = test::frameOf(speckled(false));
    const auto drawn = [&](bool cpu, std::uint64_t* draws) {
      render::Compositor comp;
      EXPECT_TRUE(comp.init(nullptr));
      comp.setOutputSize(320, 180);
      comp.setCpuPictures(cpu);
      const ViewKind view{ViewKind::kInput, "clip"};
      Compositor::Bytes bytes;
      comp.capture("small", view, c.width, c.height, CaptureFormat::Rgba, bytes, nullptr);
      FramePlan plan;
      plan.main.active = "logo";
      plan.state = state;
      const std::uint64_t before = device->counts().draws;
      comp.post(std::move(plan));
      *draws = device->counts().draws - before;
      EXPECT_TRUE(
          arrivedCapture(comp, "small", view, c.width, c.height, CaptureFormat::Rgba, bytes));
      QImage image(c.width, c.height, QImage::Format_RGBA8888_Premultiplied);
      if (bytes.size() != std::size_t(c.width) * c.height * 4) return QImage();
      for (int y = 0; y < c.height; ++y)
        std::copy_n(bytes.data() + std::size_t(y) * c.width * 4, std::size_t(c.width) * 4,
                    image.scanLine(y));
      return image;
    };
    std::uint64_t cpuDraws = 0, shaderDraws = 0;
    const QImage fromCpu = drawn(true, &cpuDraws);
    const QImage fromShader = drawn(false, &shaderDraws);
    ASSERT_FALSE(fromCpu.isNull());
    ASSERT_EQ(fromCpu.size(), fromShader.size());
    // The logo's own picture (straight alpha, scaled up) is the CPU's as
    // well, its difference carried through the layer and the small view.
    EXPECT_LE(test::largestDifference(fromCpu, fromShader), 3);
    // The OpenGL device takes the pixels: only the layer is drawn there.
    if (GetParam() == test::BackEnd::Gl) {
      EXPECT_EQ(cpuDraws, 1u);
      EXPECT_GT(shaderDraws, 1u);
    }
  }
}

// A capture of the program smaller than the output, where the CPU made the
// program's picture, is scaled from those pixels by the CPU and handed out
// from them without a read-back, in every format a window or an output
// asks for: the CPU's scaling of the program's picture to the bit, and in
// each format as the device scales and converts the program; the device
// draws nothing for any of them. With nothing reading the program at the
// output size (here an Output input does), the program's full-size picture
// is not made: the capture draws its input at its own size, as the device
// scales the program all the same, and a full-size read after the frame
// still gets the frame's program.
TEST_P(CompositorPicture, ASmallProgramCaptureFromTheCpuLooksAsTheDeviceScalesIt) {
  auto state = std::make_shared<FrameState>();
  InputState clip;
  clip.key = "clip";
  clip.type = "Video";
  state->inputs = {clip};
  state->index = {{"clip", 0}};
  state->sources["clip"].frame = test::rampFrame(320, 180, true, false);
  struct Taken {
    Compositor::Bytes bytes;
    QImage program;
    std::uint64_t draws = 0, readBack = 0, uploaded = 0;
    std::uint64_t converted = 0;  // pictures the capture workers converted
  };
  // An Output input reads the program at the output size.
  auto copied = std::make_shared<FrameState>(*state);
  InputState copy;
  copy.key = "copy";
  copy.type = "Output";
  copied->index["copy"] = 1;
  copied->inputs.push_back(copy);
  const auto captured = [&](bool cpu, CaptureFormat format, bool readWhole = true) {
    Taken t;
    render::Compositor comp;
    EXPECT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);
    comp.setCpuPictures(cpu);
    comp.capture("small", ViewKind{}, 136, 76, format, t.bytes, nullptr);
    FramePlan plan;
    plan.main.active = "clip";
    plan.state = readWhole ? copied : state;
    const Gpu::Counts before = device->counts();
    comp.post(std::move(plan));
    t.draws = device->counts().draws - before.draws;
    t.readBack = device->counts().readBack - before.readBack;
    t.uploaded = device->counts().uploaded - before.uploaded;
    // Without a render thread, the read waits for the frames drawn so far.
    t.program = comp.readImage(ViewKind{});
    EXPECT_TRUE(arrivedCapture(comp, "small", ViewKind{}, 136, 76, format, t.bytes));
    t.converted = comp.captureConverter().converted();
    return t;
  };
  const struct {
    const char* name;
    CaptureFormat format;
    std::size_t bytes;
  } formats[] = {
      {"RGBA", CaptureFormat::Rgba, 136 * 76 * 4},
      {"BGRA", CaptureFormat::Bgra, 136 * 76 * 4},
      {"BGRA opaque", CaptureFormat::BgraOpaque, 136 * 76 * 4},
      {"BGRA straight", CaptureFormat::BgraStraight, 136 * 76 * 4},
      {"NV12", CaptureFormat::Nv12, 136 * 76 * 3 / 2},
      {"UYVY", CaptureFormat::Uyvy, 136 * 76 * 2},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    const Taken fromCpu = captured(true, f.format);
    const Taken fromDevice = captured(false, f.format);
    ASSERT_EQ(fromCpu.bytes.size(), f.bytes);
    ASSERT_EQ(fromDevice.bytes.size(), f.bytes);
    int largest = 0;
    for (std::size_t i = 0; i < f.bytes; ++i)
      largest = std::max(largest, std::abs(int(fromCpu.bytes[i]) - int(fromDevice.bytes[i])));
    EXPECT_LE(largest, 2);
    EXPECT_EQ(fromDevice.converted, 0u);
    if (GetParam() != test::BackEnd::Gl) continue;
    // Scaled and converted by the capture workers, the device drawing and
    // reading back nothing for it.
    EXPECT_EQ(fromCpu.converted, 1u);
    EXPECT_EQ(fromCpu.draws, 0u);
    EXPECT_EQ(fromCpu.readBack, 0u);
    EXPECT_GE(fromDevice.draws, 2u);
    EXPECT_GT(fromDevice.readBack, 0u);
    if (f.format != CaptureFormat::Rgba) continue;
    // The program's picture (rows top first) scaled as the CPU scales it,
    // given both top first by reading them from the last row up.
    ASSERT_EQ(fromCpu.program.size(), QSize(320, 180));
    const QImage program = fromCpu.program.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage scaled(136, 76, QImage::Format_RGBA8888_Premultiplied);
    const auto lastRow = [](QImage& image) { return image.scanLine(image.height() - 1); };
    render::rgbaScaled(program.constScanLine(179), 320, 180, -int(program.bytesPerLine()),
                       render::ScaledCell{0, 0, 136, 76, 0, 0, 136, 76}, 76, 0, 76, lastRow(scaled),
                       -int(scaled.bytesPerLine()));
    int differing = 0;
    for (int y = 0; y < 76; ++y)
      differing += std::memcmp(fromCpu.bytes.data() + std::size_t(y) * 136 * 4,
                               scaled.constScanLine(y), 136 * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows unlike the CPU's scaling of the program";
  }
  for (const CaptureFormat format : {CaptureFormat::Rgba, CaptureFormat::Bgra}) {
    SCOPED_TRACE(format == CaptureFormat::Rgba ? "at its size, RGBA" : "at its size, BGRA");
    const Taken whole = captured(true, format);
    const Taken alone = captured(true, format, false);
    const Taken fromDevice = captured(false, format, false);
    ASSERT_EQ(alone.bytes.size(), fromDevice.bytes.size());
    int largest = 0;
    for (std::size_t i = 0; i < alone.bytes.size(); ++i)
      largest = std::max(largest, std::abs(int(alone.bytes[i]) - int(fromDevice.bytes[i])));
    // Filtered once from the clip's planes, where the device filters the
    // program it drew: a level more apart at most.
    EXPECT_LE(largest, 3);
    EXPECT_EQ(test::largestDifference(alone.program, whole.program), 0);
    if (GetParam() != test::BackEnd::Gl) continue;
    EXPECT_EQ(alone.converted, 1u);
    EXPECT_EQ(alone.draws, 0u);
    EXPECT_EQ(alone.readBack, 0u);
    // The capture's pixels only, not the program's 320 x 180.
    EXPECT_LT(alone.uploaded, whole.uploaded);
    EXPECT_LE(alone.uploaded, 136u * 76 * 4);
  }
}

// A capture of the program at the output's size, where the CPU made the
// program's picture, is converted from those pixels instead of the texture
// read back: the same RGBA as the program's picture and the same NV12 as
// the device's program gives, and nothing read back for it. (The NV12 is
// taken beside the RGBA here: a program recorded alone is its frame's own
// samples, program_nv12_test.cpp.)
TEST_P(CompositorPicture, AFullSizeProgramCaptureFromTheCpuIsTheProgramsPicture) {
  auto state = std::make_shared<FrameState>();
  InputState clip;
  clip.key = "clip";
  clip.type = "Video";
  state->inputs = {clip};
  state->index = {{"clip", 0}};
  state->sources["clip"].frame = test::rampFrame(320, 180, true, false);
  struct Taken {
    Compositor::Bytes bytes;
    QImage program;
    std::uint64_t readBack = 0;
  };
  const auto captured = [&](bool cpu, CaptureFormat format) {
    Taken t;
    render::Compositor comp;
    EXPECT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);
    comp.setCpuPictures(cpu);
    comp.capture("full", ViewKind{}, 320, 180, format, t.bytes, nullptr);
    Compositor::Bytes beside;
    if (format != CaptureFormat::Rgba)
      comp.capture("beside", ViewKind{}, 320, 180, CaptureFormat::Rgba, beside, nullptr);
    FramePlan plan;
    plan.main.active = "clip";
    plan.state = state;
    const std::uint64_t before = device->counts().readBack;
    comp.post(std::move(plan));
    t.readBack = device->counts().readBack - before;
    EXPECT_TRUE(arrivedCapture(comp, "full", ViewKind{}, 320, 180, format, t.bytes));
    t.program = comp.readImage(ViewKind{});
    return t;
  };
  const Taken rgba = captured(true, CaptureFormat::Rgba);
  ASSERT_EQ(rgba.bytes.size(), std::size_t(320) * 180 * 4);
  ASSERT_EQ(rgba.program.size(), QSize(320, 180));
  const QImage program = rgba.program.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  int differing = 0;
  for (int y = 0; y < 180; ++y)
    differing += std::memcmp(rgba.bytes.data() + std::size_t(y) * 320 * 4, program.constScanLine(y),
                             320 * 4) != 0;
  EXPECT_EQ(differing, 0) << "rows unlike the program's picture";
  const Taken fromCpu = captured(true, CaptureFormat::Nv12);
  const Taken fromDevice = captured(false, CaptureFormat::Nv12);
  ASSERT_EQ(fromCpu.bytes.size(), std::size_t(320) * 180 * 3 / 2);
  ASSERT_EQ(fromCpu.bytes.size(), fromDevice.bytes.size());
  int largest = 0;
  for (std::size_t i = 0; i < fromCpu.bytes.size(); ++i)
    largest = std::max(largest, std::abs(int(fromCpu.bytes[i]) - int(fromDevice.bytes[i])));
  EXPECT_LE(largest, 2);
  if (GetParam() == test::BackEnd::Gl) {
    EXPECT_EQ(fromCpu.readBack, 0u);
    EXPECT_GT(fromDevice.readBack, 0u);
  }
}

std::shared_ptr<const VideoFrame> greenScreen(int w, int h);

// A full-size capture in NV12 of a picture the CPU made is, to the byte, its
// RGBA picture converted, whether the CPU made every pixel opaque (a clip,
// a clip with a YUV layer, each on program, whose NV12 is made beside the
// program band by band) or not (a keyed clip's own view, over nothing).
// Only the OpenGL device takes the CPU's pictures: the others draw them
// themselves.
class CompositorPictureOnGl : public CompositorPicture {};
TEST_P(CompositorPictureOnGl, AFullSizeNv12CaptureFromTheCpuIsItsPictureConvertedOpaqueOrNot) {
  struct Case {
    const char* what;
    std::shared_ptr<FrameState> state;
    ViewKind view;
  };
  auto keyed = clipWithLayers({});
  keyed->inputs[0].colourKey.enabled = true;
  keyed->sources["clip"].frame = greenScreen(320, 180);
  const Case cases[] = {
      {"a clip on program", clipWithLayers({}), ViewKind{}},
      {"a clip with a layer on program", clipWithLayers({{0.5, 0.5, 0.5}}), ViewKind{}},
      {"a keyed clip's own view", keyed, ViewKind{ViewKind::kInput, "clip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    render::Compositor comp;
    ASSERT_TRUE(comp.init(nullptr));
    comp.setOutputSize(320, 180);
    comp.setCpuPictures(true);
    Compositor::Bytes nv12, rgba;
    comp.capture("nv12", c.view, 320, 180, CaptureFormat::Nv12, nv12, nullptr);
    comp.capture("rgba", c.view, 320, 180, CaptureFormat::Rgba, rgba, nullptr);
    FramePlan plan;
    plan.main.active = "clip";
    plan.state = c.state;
    comp.post(std::move(plan));
    ASSERT_TRUE(arrivedCapture(comp, "nv12", c.view, 320, 180, CaptureFormat::Nv12, nv12));
    ASSERT_TRUE(arrivedCapture(comp, "rgba", c.view, 320, 180, CaptureFormat::Rgba, rgba));
    ASSERT_EQ(rgba.size(), std::size_t(320) * 180 * 4);
    // The rows as a texture holds them, bottom row first.
    std::vector<std::uint8_t> texture(rgba.size());
    for (int y = 0; y < 180; ++y)
      std::memcpy(texture.data() + std::size_t(179 - y) * 320 * 4,
                  rgba.data() + std::size_t(y) * 320 * 4, 320 * 4);
    std::vector<std::uint8_t> expected(render::captureBytes(320, 180, CaptureFormat::Nv12));
    render::convertRows(texture.data(), expected.data(), 320, 180, CaptureFormat::Nv12);
    ASSERT_EQ(nv12.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), nv12.begin()));
  }
}

// A green-screen frame for keys: a luma ramp under blocks of 8 x 8 chroma
// samples stepping by 16 around the chroma of pure green, so that the
// filtered chroma at the blocks' edges is a whole level on every renderer
// and lands in the key's soft edge.
std::shared_ptr<const VideoFrame> greenScreen(int w, int h) {
  auto frame = std::const_pointer_cast<VideoFrame>(yuvFrame(w, h, false, true));
  const int cw = w / 2, ch = h / 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      frame->data[0][y * w + x] = static_cast<std::uint8_t>(60 + (x + 2 * y) % 160);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      frame->data[1][y * cw + x] = static_cast<std::uint8_t>(32 + 16 * ((x / 8 + y / 8) % 7));
      frame->data[2][y * cw + x] = static_cast<std::uint8_t>(16 + 16 * ((x / 8 + 2 * (y / 8)) % 6));
    }
  return frame;
}

// A processed and blurred frame filling the program, made by the CPU (its
// colour stages, the key's alpha edges premultiplied, the blur's passes),
// looks as the Process and Blur programs draw it: straight into the
// program over black, as a keyed overlay over another input, with a layer
// over it, and with a blur too wide for the CPU left to the device.
TEST_P(CompositorPicture, AProcessedFrameFromTheCpuLooksAsDrawnByTheDevice) {
  const auto correct = [](InputState& in) {
    in.colourCorrection.saturation = 0.2;
    in.colourCorrection.hue = 10;
  };
  const auto key = [](InputState& in) {
    in.colourKey.enabled = true;
    in.colourKey.antiAliasing = true;
    in.colourKey.antiAliasingLevel = "High";
  };
  const auto blur = [](double strength) {
    return [strength](InputState& in) {
      EffectState effect;
      effect.strength = strength;
      in.effects.push_back(effect);
    };
  };
  struct Case {
    const char* what;
    std::vector<std::function<void(InputState&)>> changes;
    int saved;             // the device's draws the CPU makes
    bool overlay = false;  // over a red input as a full-frame overlay
    bool layer = false;    // with the speckled logo as a layer over it
    int width = 320, height = 180;  // the output's and the clip's size
  };
  const Case cases[] = {
      {"plain", {}, 1},
      {"correction only", {correct}, 1},
      {"lift, gamma and gain, stretch, gains, levels, opacity, mirrored",
       {[](InputState& in) {
         in.colourCorrection.lift = {0.05, -0.02, 0.0};
         in.colourCorrection.gamma = {0.3, 0.0, -0.2};
         in.colourCorrection.gainY = 1.1;
         in.colourAdjust.blackStretch = 10;
         in.colourAdjust.red = 0.2;
         in.colourAdjust.saturation = -0.3;
         in.colourAdjust.blackLevel = 20;
         in.colourAdjust.alpha = 200;
         in.mirror = true;
       }},
       1},
      {"key only, with spill removal",
       {key, [](InputState& in) { in.colourKey.chromaFilter = true; }},
       1},
      {"a luma key with the colour key's pull",
       {key,
        [](InputState& in) {
          in.colourKey.lumaKey = 0.4;
          in.colourKey.green = 0.3;
        }},
       1},
      {"blur only", {blur(0.05)}, 3},
      {"two blurs, the second wider", {blur(0.05), blur(0.2)}, 5},
      {"blur, key and correction", {correct, key, blur(0.05)}, 3},
      // The red input's picture under it (straight RGBA, scaled) and the
      // overlay's blend are the CPU's too.
      {"keyed and blurred over another input", {key, blur(0.05)}, 7, true},
      {"blur, key and correction under a layer", {correct, key, blur(0.05)}, 3, false, true},
      // Halved, blurred both ways and stretched back.
      {"a blur over a reduced copy", {correct, blur(0.5)}, 5},
      {"blur, key and correction over bands of fewer rows than the blur's taps",
       {correct, key, blur(0.05)},
       3,
       false,
       false,
       32,
       18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto state = layerOverColour("logo", "clip", 0.37, 0.21, -0.13);
    InputState& clip = state->inputs[1];
    clip.type = "Video";
    clip.colourCorrection.on = true;
    for (const auto& change : c.changes) change(clip);
    if (!c.layer) clip.layers[0].input.reset();
    InputState red;
    red.key = "red";
    red.type = "Colour";
    state->index["red"] = 2;
    state->inputs.push_back(red);
    QImage solidRed(16, 9, QImage::Format_RGBA8888);
    solidRed.fill(QColor(255, 0, 0));
    state->sources["red"].frame = test::frameOf(solidRed);
    state->sources["clip"].frame = greenScreen(c.width, c.height);
    state->sources["logo"].frame = test::frameOf(speckled(false));
    const auto drawn = [&](bool cpu, std::uint64_t* draws) {
      render::Compositor comp;
      EXPECT_TRUE(comp.init(nullptr));
      comp.setOutputSize(c.width, c.height);
      comp.setCpuPictures(cpu);
      FramePlan plan;
      plan.main.active = c.overlay ? "red" : "clip";
      if (c.overlay) {
        OverlayPlan overlay;
        overlay.input = "clip";
        overlay.channel = 0;
        plan.main.overlays.push_back(overlay);
      }
      plan.state = state;
      const std::uint64_t before = device->counts().draws;
      comp.post(std::move(plan));
      *draws = device->counts().draws - before;
      return comp.readImage(ViewKind{});
    };
    std::uint64_t cpuDraws = 0, shaderDraws = 0;
    const QImage fromCpu = drawn(true, &cpuDraws);
    const QImage fromShader = drawn(false, &shaderDraws);
    ASSERT_EQ(fromCpu.size(), fromShader.size());
    EXPECT_LE(test::largestDifference(fromCpu, fromShader), 2);
    if (GetParam() != test::BackEnd::Gl) continue;
    // The processing's draw and each blur's two are the device's no more.
    EXPECT_EQ(cpuDraws + c.saved, shaderDraws);
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CompositorPicture,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });
INSTANTIATE_TEST_SUITE_P(BackEnds, CompositorPictureOnGl, ::testing::Values(test::BackEnd::Gl),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
