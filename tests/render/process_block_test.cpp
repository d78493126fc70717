// How an input's settings fill the Process program's block: the clamps,
// fall-backs and tables that the drawing relies on.
#include <cmath>
#include <limits>
#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

#include "render/compositor/process_block.h"
#include "render/compositor/process_draw.h"
#include "state/input_state.h"

namespace brv {
namespace {

// Builds the block the way a draw would, with an input's settings plus the size, crop and repeat
// flag given here. Live types are handed "Blend" and the others "Discard", so the resulting code
// shows which setting was taken. The draw holds pointers to these names, so the strings must live
// until processBlock has returned.
render::ProcessBlock blockOf(const InputState& input, int width = 1920, int height = 1080,
                             bool repeat = false, std::array<float, 4> crop = {0, 0, 1, 1}) {
  static const std::string camera = "Blend", video = "Discard";
  render::ProcessDraw draw;
  draw.crop = crop;
  draw.width = width;
  draw.height = height;
  draw.repeat = repeat;
  draw.deintCamera = &camera;
  draw.deintVideo = &video;
  return render::processBlock(input, draw);
}

TEST(ProcessBlock, DefaultsPassThrough) {
  const render::ProcessBlock b = blockOf(InputState{});
  EXPECT_EQ(b.srcPremult, 1);
  EXPECT_EQ(b.ccOn, 0);
  EXPECT_EQ(b.keyOn, 0);
  EXPECT_EQ(b.maskShape, 0);
  EXPECT_EQ(b.deint, 0);
  EXPECT_FLOAT_EQ(b.alpha, 1);
  // Black and white stretch are stored as fractions, so an untouched input spans 0 to 1 and the
  // stretch changes nothing.
  EXPECT_FLOAT_EQ(b.stretch[1], 1);
  EXPECT_FLOAT_EQ(b.levels[0], 0);
  EXPECT_FLOAT_EQ(b.levels[1], 0);  // no levels stage
  EXPECT_FLOAT_EQ(b.keyRGBSoft[3], 0.03f);
  EXPECT_FLOAT_EQ(b.spill, 0.3f);
  // One texel is the reciprocal of the picture's size, here one column of 1920.
  EXPECT_FLOAT_EQ(b.texel[0], 1.0f / 1920);
}

// Each case changes one thing on a fresh input and says whether onlyOpacity must still accept the
// block. A stage that onlyOpacity overlooked would be dropped from the drawing without notice, so
// a new stage needs a case here.
TEST(ProcessBlock, OnlyOpacityWhenEveryStageIsOff) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*set)(InputState&);
    // The key fill is switched on by the draw having a texture for it, not by the input's
    // settings, hence a flag beside the setter.
    bool keyTexture;
    bool plain;
  };
  const Case cases[] = {
      {"defaults", [](InputState&) {}, false, true},
      {"opacity", [](InputState& in) { in.colourAdjust.alpha = 100; }, false, true},
      {"correction on without changes", [](InputState& in) { in.colourCorrection.on = true; },
       false, true},
      {"deinterlace off by method", [](InputState& in) { in.type = "Camera"; in.deinterlace = true; },
       false, true},
      {"key fill", [](InputState&) {}, true, false},
      {"mirror", [](InputState& in) { in.mirror = true; }, false, false},
      {"deinterlace", [](InputState& in) { in.deinterlace = true; }, false, false},
      {"sharpen", [](InputState& in) { in.sharpen = true; }, false, false},
      {"gain", [](InputState& in) { in.colourAdjust.green = 0.1; }, false, false},
      {"saturation", [](InputState& in) { in.colourAdjust.saturation = -0.1; }, false, false},
      {"black stretch", [](InputState& in) { in.colourAdjust.blackStretch = 5; }, false, false},
      {"white stretch", [](InputState& in) { in.colourAdjust.whiteStretch = 250; }, false, false},
      {"rec601", [](InputState& in) { in.colourAdjust.rec601to709 = true; }, false, false},
      {"levels", [](InputState& in) { in.colourAdjust.whiteLevel = 235; }, false, false},
      {"hue", [](InputState& in) { in.colourCorrection.hue = 5; }, false, false},
      {"chroma key", [](InputState& in) { in.colourKey.enabled = true; }, false, false},
      {"luma key", [](InputState& in) { in.colourKey.lumaKey = 0.2; }, false, false},
      {"mask", [](InputState& in) { in.mask.shape = "Ellipse"; }, false, false},
  };
  // Camera inputs get "None" and the others "Blend". The same deinterlace switch therefore leaves
  // the Camera case plain, while the case that keeps the default type needs the full program.
  static const std::string none = "None", blend = "Blend";
  for (const Case& c : cases) {
    InputState in;
    c.set(in);
    render::ProcessDraw draw;
    draw.width = 1920;
    draw.height = 1080;
    draw.keyTexture = c.keyTexture;
    draw.deintCamera = &none;
    draw.deintVideo = &blend;
    EXPECT_EQ(render::onlyOpacity(render::processBlock(in, draw)), c.plain) << c.name;
  }
}

TEST(ProcessBlock, LevelsAreClamped) {
  struct Case {
    double black, white;
    float wantBlack, wantWhite;
  };
  // Black is held to 0..254 and white to at least one step above it: 300/255 gives 254/255, and
  // 16/10 gives 16/17. With 0/400 white is first cut to 255, which is the full range and so no
  // change, and the block stores 0/0 for "no levels stage".
  const Case cases[] = {{300, 255, 254, 255}, {16, 10, 16, 17}, {-5, 200, 0, 200}, {0, 400, 0, 0}};
  for (const Case& c : cases) {
    InputState in;
    in.colourAdjust.blackLevel = c.black;
    in.colourAdjust.whiteLevel = c.white;
    const render::ProcessBlock b = blockOf(in);
    // The block keeps levels as fractions of 255, so they are scaled back before comparing.
    EXPECT_FLOAT_EQ(b.levels[0] * 255, c.wantBlack) << c.black << "/" << c.white;
    EXPECT_FLOAT_EQ(b.levels[1] * 255, c.wantWhite) << c.black << "/" << c.white;
  }
}

TEST(ProcessBlock, ChartMatchNeedsWholeCurvesOrMatrix) {
  struct Case {
    std::size_t curves, matrix;
    int matchOn;
  };
  // Whole means exactly 99 curve values (3 channels of 33 points) or exactly 9 matrix values. One
  // whole part is enough, and a list that is too long, as in 100/10, counts as missing just like a
  // short one.
  const Case cases[] = {{98, 8, 0}, {99, 0, 1}, {0, 9, 1}, {99, 9, 1}, {100, 10, 0}};
  for (const Case& c : cases) {
    InputState in;
    in.colourCorrection.match.enabled = true;
    in.colourCorrection.match.curves.assign(c.curves, 0.25);
    in.colourCorrection.match.matrix.assign(c.matrix, 0.5);
    const render::ProcessBlock b = blockOf(in);
    EXPECT_EQ(b.matchOn, c.matchOn) << c.curves << "/" << c.matrix;
    // No other correction is set, so the match alone has to switch the correction stage on.
    EXPECT_EQ(b.ccOn, c.matchOn) << c.curves << "/" << c.matrix;
    if (!c.matchOn) continue;
    // The missing part is the identity.
    EXPECT_FLOAT_EQ(b.curve[33 + 16], c.curves == 99 ? 0.25f : 0.5f);
    // Matrix rows are four floats apart, so 4 + 1 is the middle of the diagonal and 4 + 0 lies
    // beside it. An identity gives 1 and 0 there, the given matrix 0.5 in both.
    EXPECT_FLOAT_EQ(b.match[4 + 1], c.matrix == 9 ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(b.match[4 + 0], c.matrix == 9 ? 0.5f : 0.0f);
    // The 99 points fill indices 0 to 98; the entry after them has to stay zero.
    EXPECT_FLOAT_EQ(b.curve[99], 0);
  }
  // Values a float cannot hold leave the input unmatched, with one warning
  // however many frames draw it.
  static QStringList warnings;
  // The list is static because the message handler below cannot capture a local one, so it must be
  // emptied for a repeated run.
  warnings.clear();
  // Warned once per input for the life of the process: a run again in the
  // same process draws an input of a new key.
  static int run = 0;
  const std::string key = "bad" + std::to_string(++run);
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg && text.contains("chart match")) warnings << text;
      });
  // 1e308 is a finite double but far beyond the largest float, about 3.4e38, so a check made on
  // the double alone would let it through.
  for (double bad : {1e308, std::nan(""), -std::numeric_limits<double>::infinity()}) {
    InputState in;
    in.key = key;
    in.colourCorrection.match.enabled = true;
    in.colourCorrection.match.curves.assign(99, 0.5);
    in.colourCorrection.match.curves[40] = bad;
    EXPECT_EQ(blockOf(in).matchOn, 0) << bad;
    // The curve is made good again so that the next refusal can come only from the matrix. One bad
    // value there drops the whole match, although the curves are usable.
    in.colourCorrection.match.curves[40] = 0.5;
    in.colourCorrection.match.matrix.assign(9, 0.0);
    in.colourCorrection.match.matrix[4] = bad;
    EXPECT_EQ(blockOf(in).matchOn, 0) << bad;
  }
  // The checks above are EXPECTs, which do not leave the test, so the former handler is put back
  // even after a failure.
  qInstallMessageHandler(previous);
  // Three bad values, each tried in a curve and in the matrix, make six refused blocks but a
  // single warning, since they share one key.
  EXPECT_EQ(warnings.size(), 1) << warnings.join("\n").toStdString();
  InputState off;
  // The main switch wins over a hue and a valid match that are both set.
  off.colourCorrection.on = false;
  off.colourCorrection.hue = 20;
  off.colourCorrection.match.enabled = true;
  off.colourCorrection.match.matrix.assign(9, 1);
  EXPECT_EQ(blockOf(off).ccOn, 0);
  InputState hue;
  hue.colourCorrection.hue = 180;
  EXPECT_EQ(blockOf(hue).ccOn, 1);
  // The hue is set in degrees and stored in radians.
  EXPECT_NEAR(blockOf(hue).hue, 3.14159265f, 1e-6);
}

TEST(ProcessBlock, KeySoftnessSpillAndFringe) {
  struct Case {
    bool enabled, antiAliasing;
    const char* level;
    bool filter;
    double amount;
    float softness, spill, fringe;
  };
  // Softness is 0.03 without anti-aliasing whatever the level says, and an unknown level counts as
  // "Low". Spill is 0.3 while the filter is off, otherwise the amount held to 0..1, so 1.5 gives 1
  // and -1 gives 0. The green fringe of 0.2 reaches the block only with the key enabled.
  const Case cases[] = {
      {true, false, "High", false, 0.9, 0.03f, 0.3f, 0.2f},
      {true, true, "Low", true, 1.5, 0.05f, 1.0f, 0.2f},
      {true, true, "Medium", true, -1, 0.08f, 0.0f, 0.2f},
      {true, true, "High", true, 0.4, 0.12f, 0.4f, 0.2f},
      {true, true, "Other", false, 0.4, 0.05f, 0.3f, 0.2f},
      {false, false, "Low", false, 0.4, 0.03f, 0.3f, 0.0f},
  };
  for (const Case& c : cases) {
    InputState in;
    in.colourKey.enabled = c.enabled;
    in.colourKey.antiAliasing = c.antiAliasing;
    in.colourKey.antiAliasingLevel = c.level;
    in.colourKey.chromaFilter = c.filter;
    in.colourKey.chromaFilterAmount = c.amount;
    in.colourKey.green = 0.2;
    in.colourKey.colour = "#0000FF";
    const render::ProcessBlock b = blockOf(in);
    EXPECT_FLOAT_EQ(b.keyRGBSoft[3], c.softness) << c.level;
    EXPECT_FLOAT_EQ(b.spill, c.spill) << c.level;
    EXPECT_FLOAT_EQ(b.keyRGBSoft[1], c.fringe) << c.level;
    // Colour and tolerance are filled in for the disabled key as well.
    EXPECT_FLOAT_EQ(b.keyColourTol[2], 1);
    EXPECT_FLOAT_EQ(b.keyColourTol[3], 0.4f);
  }
}

// The codes are 0 for off, 1 for blend, 2 for discard, and 3 or 4 for motion adaptive, where the
// two differ in the field they keep.
TEST(ProcessBlock, DeinterlacingMethodByTypeAndParity) {
  struct Case {
    const char* type;
    int height;
    bool repeat;
    int want;
  };
  // Live types take "Blend", the rest "Discard" (the test's settings).
  const Case cases[] = {{"Camera", 1080, false, 1}, {"Replay", 1080, true, 1},
                        {"Video", 1080, false, 2},  {"Image", 480, true, 2}};
  for (const Case& c : cases) {
    InputState in;
    in.deinterlace = true;
    in.type = c.type;
    EXPECT_EQ(blockOf(in, 1920, c.height, c.repeat).deint, c.want) << c.type;
  }
  // Motion adaptive: unknown texts too; the kept field flips on repeats and
  // for standard-definition heights.
  const std::string adaptive = "Motion Adaptive", other = "Something";
  // A repeat and a height of 480 or 486 each flip the field, so 480 lines drawn again flip twice
  // and come back to 3. 576 lines do not flip.
  const Case parity[] = {{"Video", 1080, false, 3}, {"Video", 1080, true, 4},
                         {"Video", 480, false, 4},  {"Video", 480, true, 3},
                         {"Video", 486, false, 4},  {"Video", 576, false, 3}};
  // A null method also falls back to motion adaptive. The cast gives the braced list one element
  // type, without which the loop would not compile.
  for (const std::string* method : {&adaptive, &other, static_cast<const std::string*>(nullptr)})
    for (const Case& c : parity) {
      InputState in;
      in.deinterlace = true;
      in.type = c.type;
      render::ProcessDraw draw;
      draw.width = 720;
      draw.height = c.height;
      draw.repeat = c.repeat;
      draw.deintVideo = method;
      EXPECT_EQ(render::processBlock(in, draw).deint, c.want) << c.height << " " << c.repeat;
    }
  // The Camera method is "Blend" here, yet it has no effect until the input's own switch is on.
  InputState off;
  off.type = "Camera";
  EXPECT_EQ(blockOf(off).deint, 0);
}

TEST(ProcessBlock, MaskShapesAndLimits) {
  // Names are matched with their case, and an unknown one means no mask.
  for (const auto& [shape, code] : std::vector<std::pair<std::string, int>>{
           {"None", 0}, {"Ellipse", 1}, {"Rounded", 2}, {"Diamond", 3}, {"Hexagon", 4},
           {"SplitLeft", 5}, {"SplitRight", 6}, {"ellipse", 0}, {"Star", 0}})
    EXPECT_EQ(render::maskShapeCode(shape), code) << shape;

  InputState in;
  in.mask.shape = "Ellipse";
  // A size of zero or less becomes 0.001, as the mask's distances divide by half the width and
  // height.
  in.mask.w = 0;
  in.mask.h = -1;
  in.mask.feather = 0.7;
  in.mask.radius = 3;
  // The angle is clamped and not wrapped: -400 becomes -180, where wrapping would give -40.
  in.mask.angle = -400;
  in.mask.invert = true;
  const render::ProcessBlock b = blockOf(in, 1920, 1080, false, {0.25f, 0.9f, 0.75f, 0.4f});
  EXPECT_FLOAT_EQ(b.maskW, 0.001f);
  EXPECT_FLOAT_EQ(b.maskH, 0.001f);
  EXPECT_FLOAT_EQ(b.maskFeather, 0.5f);
  EXPECT_FLOAT_EQ(b.maskRadius, 1);
  EXPECT_FLOAT_EQ(b.maskAngle, -180);
  EXPECT_EQ(b.maskInvert, 1);
  // The crop runs downwards in v, from 0.9 to 0.4, so its height has to be taken as a magnitude.
  // It covers 960 x 540 pixels, and maskPx is one of those 540 lines.
  EXPECT_NEAR(b.maskAspect, 0.5 * 1920 / (0.5 * 1080), 1e-4);
  EXPECT_NEAR(b.maskPx, 1.0 / 540, 1e-7);
  // A picture cropped to nothing keeps finite values.
  const render::ProcessBlock empty = blockOf(in, 1920, 1080, false, {0.5f, 0.5f, 0.5f, 0.5f});
  // With no width or height left, the ratio falls back to the whole frame's and maskPx to 1,
  // instead of dividing by zero.
  EXPECT_FLOAT_EQ(empty.maskAspect, 1920.0f / 1080);
  EXPECT_FLOAT_EQ(empty.maskPx, 1);
}

}  // namespace
}  // namespace brv
