// The Process program against its plain C++ reference: one input drawn 1:1
// at 160 x 90 with one setting changed per case, read back through the
// compositor and compared pixel by pixel (within 2 of 255).
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "process_reference.h"
#include "render/compositor/compositor.h"
#include "render/compositor/process_block.h"
#include "render/compositor/process_draw.h"

namespace brv {
namespace {

// Both sizes are even, so the I420 frame further down can halve them into chroma planes of 80 x
// 45.
constexpr int kChainW = 160, kChainH = 90;

// Green screen on the left, a smooth gradient in the middle, interlaced
// combing over still rows on the right, and a translucent bottom band.
QImage chainPicture() {
  QImage image(kChainW, kChainH, QImage::Format_RGBA8888);
  for (int y = 0; y < kChainH; ++y)
    for (int x = 0; x < kChainW; ++x) {
      // The combing covers columns from 100 on in the upper 45 rows only; below it the gradient
      // goes on to the right edge. Neighbouring rows of the combing differ strongly, which the
      // motion adaptive method must detect, while the gradient must pass as still.
      QColor c;
      if (x < 40)
        c = QColor(10 + x, 230 + (y % 7), 20 + y / 3);
      else if (x < 100 || y >= 45)
        c = QColor((x * 255) / kChainW, (y * 255) / kChainH, 128 + (x + y) % 60);
      else
        c = y % 2 ? QColor(30, 40, 90) : QColor(220, 180, 60 + x);
      // Straight alpha in the last ten rows makes a wrong or missing division by alpha show up in
      // the colour stages.
      if (y >= kChainH - 10) c.setAlpha(170);
      image.setPixelColor(x, y, c);
    }
  return image;
}

// A soft diagonal ramp used as a key fill picture.
QImage fillPicture() {
  QImage image(kChainW, kChainH, QImage::Format_RGBA8888);
  for (int y = 0; y < kChainH; ++y)
    for (int x = 0; x < kChainW; ++x) {
      // The largest sum is 159 + 89, which gives 252, so the ramp rises over the whole picture
      // without a flat end.
      const int v = std::clamp((x + y) * 255 / (kChainW + kChainH), 0, 255);
      image.setPixelColor(x, y, QColor(v, v, v));
    }
  return image;
}

// Wraps a picture as a decoded frame without copying the pixels a second time. The frame's plane
// points into the image, so the image must not change while the frame is in use.
std::shared_ptr<const VideoFrame> chainFrame(const QImage& source) {
  auto image = std::make_shared<QImage>(source.convertToFormat(QImage::Format_RGBA8888));
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::Rgba;
  f->width = image->width();
  f->height = image->height();
  // The non-const bits() detaches the image from the source it may still share pixels with, so the
  // pointer belongs to this copy alone.
  f->data[0] = image->bits();
  f->stride[0] = static_cast<std::int32_t>(image->bytesPerLine());
  // The plane is a bare pointer; this shared owner keeps its memory alive as long as the frame.
  f->owner = image;
  return f;
}

// The picture as the compositor keeps it: premultiplied, bottom row first.
test::RefPicture keptPicture(const QImage& image) {
  const QImage p = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  test::RefPicture r{p.width(), p.height(), {}};
  // Walking from the last row to the first puts the bottom row at index 0, so v = 0 is the bottom
  // edge for the reference.
  for (int y = p.height() - 1; y >= 0; --y)
    for (int x = 0; x < p.width(); ++x) {
      const uchar* s = p.constScanLine(y) + x * 4;
      r.pixels.push_back({s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f});
    }
  return r;
}

// One row of a test table. The second table that uses it, for YUV planes, sets neither repeat nor
// method, and its test does not read them.
struct ChainCase {
  const char* name;
  std::function<void(InputState&)> set;
  bool repeat = false;  // drawn again in a later frame
  // Passed as the method for video. The inputs here are not live ones, so this is the setting that
  // applies to them.
  const char* method = "Motion Adaptive";
};

class ProcessChain : public test::PictureTest {};

// Each case goes two ways from the same InputState: through the compositor on the graphics back
// end, and through processBlock and the C++ reference. The block is built by the same function on
// both sides, so this test checks the shader's arithmetic, while the block's values are checked by
// the ProcessBlock tests.
TEST_P(ProcessChain, EveryStageMatchesTheReference) {
  render::Compositor comp;
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(kChainW, kChainH);
  const QImage picture = chainPicture(), fill = fillPicture();
  const test::RefPicture kept = keptPicture(picture), keptFill = keptPicture(fill);
  const auto pictureFrame = chainFrame(picture), fillFrame = chainFrame(fill);

  // Returns a setter for one shape; the rest of the mask is shared. The centre is off the middle
  // in both directions, so a flipped row order or swapped axis would move the mask and fail. The
  // captured name is a string literal, so its pointer stays valid.
  auto mask = [](const char* shape, bool invert = false) {
    return [=](InputState& in) {
      in.mask.shape = shape;
      in.mask.x = 0.45;
      in.mask.y = 0.55;
      in.mask.w = 0.5;
      in.mask.h = 0.6;
      in.mask.feather = 0.05;
      in.mask.radius = 0.3;
      // In the reference the angle matters for the two splits only, and the radius for the splits
      // and the rounded shape.
      in.mask.angle = 30;
      in.mask.invert = invert;
    };
  };
  // Only the input's switch; which method runs is decided by the case's method text.
  auto deint = [](InputState& in) { in.deinterlace = true; };
  const std::vector<ChainCase> cases = {
      {"defaults", [](InputState&) {}},
      {"gain red", [](InputState& in) { in.colourAdjust.red = 0.5; }},
      {"gain blue down", [](InputState& in) { in.colourAdjust.blue = -0.4; }},
      {"saturation", [](InputState& in) { in.colourAdjust.saturation = -0.7; }},
      {"stretch", [](InputState& in) {
         in.colourAdjust.blackStretch = 30;
         in.colourAdjust.whiteStretch = 200;
       }},
      {"opacity", [](InputState& in) { in.colourAdjust.alpha = 128; }},
      {"rec601", [](InputState& in) { in.colourAdjust.rec601to709 = true; }},
      {"levels", [](InputState& in) {
         in.colourAdjust.blackLevel = 16;
         in.colourAdjust.whiteLevel = 235;
       }},
      {"lift", [](InputState& in) { in.colourCorrection.lift = {0.1, 0, -0.05}; }},
      {"gamma", [](InputState& in) { in.colourCorrection.gammaY = 0.4; }},
      {"gain", [](InputState& in) { in.colourCorrection.gain = {1.2, 0.8, 1}; }},
      {"hue", [](InputState& in) { in.colourCorrection.hue = 40; }},
      {"correction saturation", [](InputState& in) { in.colourCorrection.saturation = 0.5; }},
      {"chart match", [](InputState& in) {
         auto& m = in.colourCorrection.match;
         m.enabled = true;
         // The points are appended channel after channel, 33 each, which gives the 99 values a
         // whole curve set needs. Green gets another exponent than red and blue, so mixed-up
         // channels would be noticed.
         for (int ch = 0; ch < 3; ++ch)
           for (int i = 0; i <= 32; ++i)
             m.curves.push_back(std::pow(i / 32.0, ch == 1 ? 0.8 : 1.1));
         // Each row adds up to 1, so greys stay grey and only colours are mixed.
         m.matrix = {0.9, 0.1, 0, 0.05, 0.9, 0.05, 0, 0.2, 0.8};
       }},
      {"green key", [](InputState& in) {
         in.colourKey.enabled = true;
         in.colourKey.chromaKey = 0.3;
       }},
      {"green key filtered", [](InputState& in) {
         in.colourKey.enabled = true;
         in.colourKey.chromaFilter = true;
         in.colourKey.chromaFilterAmount = 0.8;
         in.colourKey.antiAliasing = true;
         in.colourKey.antiAliasingLevel = "High";
         in.colourKey.green = 0.2;
       }},
      {"luma key", [](InputState& in) { in.colourKey.lumaKey = 0.4; }},
      {"key fill", [](InputState& in) { in.colourKey.keyFillInput = "fill"; }},
      {"ellipse", mask("Ellipse")},
      {"ellipse inverted", mask("Ellipse", true)},
      {"rounded", mask("Rounded")},
      {"diamond", mask("Diamond")},
      {"hexagon", mask("Hexagon")},
      {"split left", mask("SplitLeft")},
      {"split right", mask("SplitRight")},
      {"split left inverted", mask("SplitLeft", true)},
      {"motion adaptive new", deint},
      {"motion adaptive repeated", deint, true},
      {"blend new", deint, false, "Blend"},
      {"blend repeated", deint, true, "Blend"},
      {"discard new", deint, false, "Discard"},
      {"discard repeated", deint, true, "Discard"},
      {"none", deint, false, "None"},
      {"sharpen", [](InputState& in) { in.sharpen = true; }},
      {"mirror", [](InputState& in) { in.mirror = true; }},
  };

  // The reference with no stage on. Cases are compared with it below to show that their setting
  // has an effect at all.
  const test::RefPicture plain =
      test::referenceProcessPicture(render::processBlock(InputState{}, render::ProcessDraw{
                                                             {0, 0, 1, 1}, false, kChainW, kChainH}),
                                    kept, nullptr);
  // Counts up per case because the frame object is the same one throughout; the new number marks
  // it as a new picture.
  std::uint64_t generation = 0;
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    InputState input, fillInput;
    input.key = "in";
    input.type = "Image";
    c.set(input);
    fillInput.key = "fill";
    fillInput.type = "Image";
    auto state = std::make_shared<FrameState>();
    // The index maps a key to its place in inputs, so the two lines must keep the same order.
    state->index = {{"in", 0}, {"fill", 1}};
    state->inputs = {input, fillInput};
    state->deintVideo = c.method;
    state->sources["in"].frame = pictureFrame;
    state->sources["in"].generation = ++generation;
    state->sources["fill"].frame = fillFrame;
    state->sources["fill"].generation = 1;
    // A repeated case posts the same state twice with an unchanged generation, and the second
    // picture is the one compared. That is the draw for which the reference sets repeat.
    const int frames = c.repeat ? 2 : 1;
    QImage drawn;
    for (int i = 0; i < frames; ++i) {
      // Built anew in each pass, as post takes the plan over by move; the state itself is shared.
      FramePlan plan;
      plan.main.active = "in";
      plan.state = state;
      comp.post(std::move(plan));
      drawn = comp.readImage(ViewKind{ViewKind::kInput, "in"});
    }
    // The loops below read whole scan lines of this size, so a wrong size has to end the test
    // here.
    ASSERT_EQ(drawn.size(), QSize(kChainW, kChainH));

    render::ProcessDraw draw;
    draw.crop = comp.positionMatrix(Position{}, kChainW, kChainH, true).uv;
    // Follows the input's setting, as the fill source is present in the state for all cases.
    draw.keyTexture = input.colourKey.keyFillInput.has_value();
    draw.width = kChainW;
    draw.height = kChainH;
    draw.repeat = c.repeat;
    // The draw stores only a pointer, so the text needs a variable that outlives the processBlock
    // call.
    const std::string method = c.method;
    draw.deintVideo = &method;
    const render::ProcessBlock block = render::processBlock(input, draw);
    const test::RefPicture want = test::referenceProcessPicture(block, kept, &keptFill);

    // Every case but the plain ones changes the picture.
    const bool plainCase = std::string(c.name) == "defaults" || std::string(c.name) == "none";
    // The comparison is exact. "none" has deinterlacing switched on, but its method turns the
    // stage off, so it too must equal the plain picture. For the others, equality would mean that
    // the case tests nothing.
    EXPECT_EQ(want.pixels == plain.pixels, plainCase);

    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < kChainH; ++y) {
      const uchar* row = drawn.constScanLine(kChainH - 1 - y);
      for (int x = 0; x < kChainW; ++x)
        for (int ch = 0; ch < 4; ++ch) {
          const int expected = static_cast<int>(std::lround(want.pixels[y * kChainW + x][ch] * 255));
          const int diff = std::abs(expected - row[x * 4 + ch]);
          // Keeps the first pixel with the largest difference, for the message.
          if (diff > worst) {
            worst = diff;
            wx = x;
            wy = kChainH - 1 - y;
          }
        }
    }
    EXPECT_LE(worst, 2) << "worst at " << wx << "," << wy << " (rows top first)";
  }
}

// With every stage off the picture goes through the Blit program; it must
// give the Process program's pixels, opaque and translucent alike.
TEST_P(ProcessChain, PlainInputsTakeTheLightPathWithTheSamePixels) {
  const QImage picture = chainPicture().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  // Drawn from a texture made here and not through the compositor, so both programs read the very
  // same pixels.
  GpuTex* texture = device->createTexture(kChainW, kChainH, TexFormat::RGBA8, false);
  device->upload(texture, picture.constBits(), static_cast<int>(picture.bytesPerLine()), {});
  RenderTarget target;
  target.create(kChainW, kChainH, TexFormat::RGBA8);
  // Clears the target to transparent before each draw and reads it back at once, so nothing of the
  // previous draw can remain in the result.
  auto drawn = [&](auto draw) {
    target.bind(true, {0, 0, 0, 0});
    draw();
    return test::readNow(*device, target.tex);
  };
  const Gpu::Quad quad = test::fullQuad();
  // Full, partial and zero opacity; the last must leave nothing visible with either program.
  for (const double alpha : {255.0, 128.0, 0.0}) {
    SCOPED_TRACE(alpha);
    InputState input;
    input.colourAdjust.alpha = alpha;
    const render::ProcessBlock block =
        render::processBlock(input, render::ProcessDraw{{0, 0, 1, 1}, false, kChainW, kChainH});
    // The light path applies only to such a block, so without this the comparison below could pass
    // for the wrong reason.
    ASSERT_TRUE(render::onlyOpacity(block));
    // The second entry fills the key texture's slot. The block has the key fill off, so its
    // content does not matter.
    GpuTex* textures[] = {texture, texture};
    const QByteArray full = drawn([&] {
      device->draw(Prog::Process, quad, &block, sizeof(block), textures, 2, true, nullptr);
    });
    const QByteArray light =
        drawn([&] { render::drawProcessed(*device, quad, block, texture, nullptr); });
    EXPECT_TRUE(test::closeBytes(light, full, 1));
  }
  target.dispose();
  device->destroyTexture(texture);
}

// An I420 frame: a green screen on the left, and on the right luma rising
// to the right over chroma far from green (reds, blues, magentas).
std::shared_ptr<const VideoFrame> yuvChainFrame() {
  const int w = kChainW, h = kChainH;
  // I420 has a full luma plane and two chroma planes of a quarter its size: 14400 + 2 * 3600 =
  // 21600 bytes.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<size_t>(w) * h * 3 / 2);
  std::uint8_t* y = bytes->data();
  std::uint8_t* u = y + w * h;
  std::uint8_t* v = u + w * h / 4;
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) y[row * w + x] = x < 40 ? 173 : static_cast<std::uint8_t>(30 + x + row / 3);
  for (int row = 0; row < h / 2; ++row)
    for (int x = 0; x < w / 2; ++x) {
      // Chroma column 20 lies under luma column 40, so the green area ends at the same place in
      // all three planes.
      const bool green = x < 20;
      // The largest values are 140 + 88 = 228 here and 150 + 79 = 229 below, so the narrowing to a
      // byte never wraps.
      u[row * w / 2 + x] = green ? 42 : static_cast<std::uint8_t>(140 + row * 2);
      v[row * w / 2 + x] = green ? 26 : static_cast<std::uint8_t>(150 + x);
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
  // The three planes point into this vector, which must stay alive and must not be resized.
  f->owner = bytes;
  return f;
}

// A YUV frame's colour stages are drawn in one draw from its planes; they
// must give what the same stages give the frame's converted picture.
TEST_P(ProcessChain, ColourStagesReadFromYuvPlanesMatchTheConvertedPicture) {
  // First draws the YUV frame without stages to get its converted picture, then draws each case
  // from the planes and from that picture, and compares the two results.
  render::Compositor comp;
  ASSERT_TRUE(comp.init(nullptr));
  comp.setOutputSize(kChainW, kChainH);
  // The plain picture as the shaders convert it, which the processing
  // reads from the planes (not as the CPU's conversion makes it).
  comp.setCpuPictures(false);
  std::uint64_t generation = 0;
  // Each call raises the generation, since the same source key switches between the YUV frame and
  // the converted one.
  auto draw = [&](const std::shared_ptr<const VideoFrame>& frame, const InputState& input) {
    auto state = std::make_shared<FrameState>();
    state->index = {{"in", 0}};
    state->inputs = {input};
    state->sources["in"].frame = frame;
    state->sources["in"].generation = ++generation;
    FramePlan plan;
    plan.main.active = "in";
    plan.state = state;
    comp.post(std::move(plan));
    return comp.readImage(ViewKind{ViewKind::kInput, "in"});
  };
  InputState plainInput;
  plainInput.key = "in";
  plainInput.type = "Video";
  const auto yuv = yuvChainFrame();
  const QImage converted = draw(yuv, plainInput);
  ASSERT_EQ(converted.size(), QSize(kChainW, kChainH));
  // Feeds the compositor's own conversion back in as an RGBA frame, so differences between
  // conversions stay out of the comparison.
  const auto convertedFrame = chainFrame(converted);

  const std::vector<ChainCase> cases = {
      {"correction and hue", [](InputState& in) {
         in.colourCorrection.on = true;
         in.colourCorrection.saturation = 0.2;
         in.colourCorrection.hue = 10;
         in.colourCorrection.lift = {0.05, 0, 0};
       }},
      {"green key with correction", [](InputState& in) {
         in.colourKey.enabled = true;
         in.colourKey.colour = "#00FF00";
         in.colourCorrection.on = true;
         in.colourCorrection.gammaY = 0.3;
       }},
      {"levels, gains and opacity", [](InputState& in) {
         in.colourAdjust.blackLevel = 16;
         in.colourAdjust.whiteLevel = 235;
         in.colourAdjust.red = 0.3;
         in.colourAdjust.alpha = 160;
       }},
      {"mirror and correction", [](InputState& in) {
         in.mirror = true;
         in.colourCorrection.on = true;
         in.colourCorrection.gain = {1.2, 0.8, 1};
       }},
      {"luma key", [](InputState& in) { in.colourKey.lumaKey = 0.3; }},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from the plain input keeps the key and type that the state's index and source rely
    // on.
    InputState input = plainInput;
    c.set(input);
    const QImage fromPlanes = draw(yuv, input);
    const QImage fromPicture = draw(convertedFrame, input);
    // If the stages were ignored on both ways the two results would agree, so a visible change is
    // required first.
    EXPECT_NE(fromPlanes, converted);
    int worst = 0;
    for (int y = 0; y < kChainH; ++y)
      for (int x = 0; x < kChainW * 4; ++x)
        worst = std::max(worst, std::abs(int(fromPlanes.constScanLine(y)[x]) - int(fromPicture.constScanLine(y)[x])));
    EXPECT_LE(worst, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ProcessChain,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must differ from each other.
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace
}  // namespace brv
