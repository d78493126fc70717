// Program pictures on each real back end at 320x180: every transition
// effect at its ends, mid-points against their formulas, overlays full
// frame and picture in picture, fade to black, stingers with and without a
// matte, the overlay mask of the layer views, and the Merge transition.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>

#include "engine/sources/video_frame.h"
#include "gpu_fixture.h"
#include "render/compositor/compositor.h"
#include "state/vocab/picture_tables.h"

namespace brv {
namespace program_picture_cases {

constexpr int kW = 320, kH = 180;

QImage solid(QColor colour) {
  QImage image(kW, kH, QImage::Format_RGBA8888);
  image.fill(colour);
  return image;
}

// Opaque white where `keep` says so, transparent elsewhere.
template <typename Keep>
QImage cutOut(Keep keep) {
  QImage image(kW, kH, QImage::Format_RGBA8888);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) image.setPixel(x, y, keep(x, y) ? qRgba(255, 255, 255, 255) : 0);
  return image;
}

struct Rgb {
  int r, g, b;
};

::testing::AssertionResult near(const QImage& image, int x, int y, Rgb want, int tolerance = 3) {
  const QRgb p = image.pixel(x, y);
  if (std::abs(qRed(p) - want.r) <= tolerance && std::abs(qGreen(p) - want.g) <= tolerance &&
      std::abs(qBlue(p) - want.b) <= tolerance && qAlpha(p) == 255)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "at " << x << "," << y << ": " << qRed(p) << "," << qGreen(p) << "," << qBlue(p)
         << "," << qAlpha(p) << " want " << want.r << "," << want.g << "," << want.b;
}

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

class ProgramPicture : public ::testing::TestWithParam<test::BackEnd> {
 protected:
  void SetUp() override {
    std::string error;
    device = test::makeDevice(GetParam(), &error);
    if (!device) GTEST_SKIP() << error;
    setGpu(device.get());
    comp = std::make_unique<render::Compositor>();
    ASSERT_TRUE(comp->init(nullptr));
    comp->setOutputSize(kW, kH);
    state = std::make_shared<FrameState>();
    add("red", solid(QColor(255, 0, 0)));
    add("blue", solid(QColor(0, 0, 255)));
    add("green", solid(QColor(0, 255, 0)));
    add("left", cutOut([](int x, int) { return x < kW / 2; }));
    add("top", cutOut([](int, int y) { return y < kH / 2; }));
  }
  void TearDown() override {
    if (!device) return;
    comp.reset();
    setGpu(nullptr);
    device->release();
  }
  InputState& add(const std::string& key, const QImage& picture) {
    InputState in;
    in.key = key;
    in.type = "Image";
    state->index[key] = state->inputs.size();
    state->inputs.push_back(in);
    state->sources[key].frame = test::frameOf(picture);
    state->sources[key].generation = 1;
    return state->inputs.back();
  }
  InputState& input(const std::string& key) { return state->inputs[state->index.at(key)]; }

  QImage draw(const ProgramPlan& program, int mask = -1) {
    FramePlan plan;
    plan.main = program;
    plan.state = state;
    if (mask >= 0) plan.viewMasks = {mask};
    comp->post(std::move(plan));
    return comp->readImage(mask >= 0 ? ViewKind{ViewKind::kLayers, {}, mask} : ViewKind{});
  }
  static ProgramPlan transition(int effect, double position, const std::string& from = "red",
                                const std::string& to = "blue") {
    ProgramPlan p;
    p.active = from;
    p.transition = TransitionPlan{};
    p.transition->from = from;
    p.transition->to = to;
    p.transition->effectIndex = effect;
    p.transition->position = position;
    return p;
  }
  static OverlayPlan overlay(const std::string& key, const std::string& type, int effect,
                             double amount, int channel = 0) {
    OverlayPlan o;
    o.input = key;
    o.settings.type = type;
    o.effectIndex = effect;
    o.amount = amount;
    o.channel = channel;
    return o;
  }
  // A stinger run from red to blue played by "left".
  static ProgramPlan stinger(bool reached, const std::string& matte, bool matteOver,
                             bool underneath) {
    ProgramPlan p = transition(0, 0.5);
    p.transition->stingerInput = "left";
    p.transition->cutReached = reached;
    StingerLayerPlan part;
    part.input = "left";
    part.matte = matte;
    part.matteOver = matteOver;
    part.underneath = underneath;
    part.reached = reached;
    part.slot = 8;
    p.transition->layers = {part};
    p.transition->underneath = underneath;
    return p;
  }

  std::unique_ptr<Gpu> device;
  std::unique_ptr<render::Compositor> comp;
  std::shared_ptr<FrameState> state;
};

TEST_P(ProgramPicture, EveryEffectShowsAAtTheStartAndBAtTheEnd) {
  // Away from the centre and the edges, where wipes have their soft band.
  const std::pair<int, int> points[] = {{40, 45}, {100, 135}, {260, 45}, {290, 150}};
  for (int effect = 0; effect < 20; ++effect) {
    SCOPED_TRACE(effect);
    const QImage start = draw(transition(effect, 0));
    const QImage end = draw(transition(effect, 1));
    for (const auto& [x, y] : points) {
      EXPECT_TRUE(near(start, x, y, kRed));
      EXPECT_TRUE(near(end, x, y, kBlue));
    }
  }
}

// A wipe's soft band lies wholly outside the frame at both ends: the first
// pictures of a wipe or barn door are all A, to its edge and its middle, and
// the last all B, so neither end jumps.
TEST_P(ProgramPicture, WipesAreAllAAtTheStartAndAllBAtTheEnd) {
  const std::pair<int, int> points[] = {{0, 90},  {kW - 1, 90},  {kW / 2, 90}, {kW / 2 - 1, 90},
                                        {160, 0}, {160, kH - 1}, {0, 0},       {kW - 1, kH - 1}};
  // Drawn by the transition program and, on a software renderer, by the CPU.
  for (const bool cpu : {false, true})
    for (const char* name :
         {"Wipe", "WipeReverse", "VerticalWipe", "VerticalWipeReverse", "BarnDoor"}) {
      SCOPED_TRACE(std::string(name) + (cpu ? ", the CPU's" : ", the device's"));
      comp->setCpuPictures(cpu);
      // Just after the start and just before the end, as the first and last
      // pictures of a run are drawn.
      const QImage start = draw(transition(brv::effectIndex(name), 0.01));
      const QImage end = draw(transition(brv::effectIndex(name), 0.99));
      for (const auto& [x, y] : points) {
        EXPECT_TRUE(near(start, x, y, kRed, 1)) << x << "," << y;
        EXPECT_TRUE(near(end, x, y, kBlue, 1)) << x << "," << y;
      }
    }
}

TEST_P(ProgramPicture, MidPointsFollowTheFormulas) {
  const QImage fade = draw(transition(0, 0.3));
  EXPECT_TRUE(near(fade, 50, 50, {179, 0, 77}));

  // Wipe at 0.5 (eased 0.5): B on the left, A on the right, the soft band
  // at the middle.
  const QImage wipe = draw(transition(2, 0.5));
  for (int x : {40, 150, 158, 160, 162, 170, 280}) {
    const double u = (x + 0.5) / kW;
    const double m = smoothstep(0.48, 0.52, 0.96 * u + 0.02);
    const int r = static_cast<int>(std::lround(255 * m)), b = static_cast<int>(std::lround(255 * (1 - m)));
    EXPECT_TRUE(near(wipe, x, 90, {r, 0, b})) << x;
  }
  // AlphaFade: A dimming to nothing, then B coming up.
  EXPECT_TRUE(near(draw(transition(18, 0.25)), 10, 10, {128, 0, 0}));
  EXPECT_TRUE(near(draw(transition(18, 0.75)), 10, 10, {0, 0, 128}));
  EXPECT_TRUE(near(draw(transition(18, 0.5)), 10, 10, kBlack));
  // Cut switches at the half.
  EXPECT_TRUE(near(draw(transition(19, 0.49)), 10, 10, kRed));
  EXPECT_TRUE(near(draw(transition(19, 0.51)), 10, 10, kBlue));
  // An unknown code mixes.
  EXPECT_TRUE(near(draw(transition(55, 0.5)), 10, 10, {128, 0, 128}));
}

TEST_P(ProgramPicture, NoActiveInputIsOpaqueBlack) {
  const QImage image = draw(ProgramPlan{});
  EXPECT_TRUE(near(image, 10, 10, kBlack, 0));
  ProgramPlan missing;
  missing.active = "nobody";
  EXPECT_TRUE(near(draw(missing), 300, 170, kBlack, 0));
}

TEST_P(ProgramPicture, PictureInPictureEffects) {
  ProgramPlan p;
  p.active = "red";
  OverlayPlan pip = overlay("green", "PictureInPicture", 19, 0.49);
  pip.settings.pip = Position{};
  pip.settings.pip.zoom = 0.5;  // the middle quarter: x 80..240, y 45..135
  p.overlays = {pip};
  EXPECT_TRUE(near(draw(p), 160, 90, kRed));
  p.overlays[0].amount = 0.51;
  EXPECT_TRUE(near(draw(p), 160, 90, kGreen));
  // Slide: panX starts 2 above the set value and reaches it at 1.
  p.overlays[0].effectIndex = 3;
  p.overlays[0].amount = 0.5;  // panX 1: the box's centre moves half the width right
  QImage slid = draw(p);
  EXPECT_TRUE(near(slid, 160, 90, kRed));
  EXPECT_TRUE(near(slid, 300, 90, kGreen));
  p.overlays[0].amount = 1;
  slid = draw(p);
  EXPECT_TRUE(near(slid, 160, 90, kGreen));
  EXPECT_TRUE(near(slid, 300, 90, kRed));
  // Fade with the overlay's alpha: half of half.
  p.overlays[0].effectIndex = 0;
  p.overlays[0].amount = 0.5;
  p.overlays[0].settings.alpha = 127.5;
  EXPECT_TRUE(near(draw(p), 160, 90, {191, 64, 0}));
  // The box shows the cropped part of its picture: the transparent right
  // half of "left" leaves the program red where its white half would be.
  {
    ProgramPlan cropped;
    cropped.active = "red";
    OverlayPlan half = overlay("left", "PictureInPicture", 0, 1);
    half.settings.pip = Position{};
    cropped.overlays = {half};
    EXPECT_TRUE(near(draw(cropped), 40, 90, kWhite));
    cropped.overlays[0].settings.pip.cropX1 = 0.5;
    const QImage image = draw(cropped);
    EXPECT_TRUE(near(image, 40, 90, kRed));
    EXPECT_TRUE(near(image, 280, 90, kRed));
  }
  // Zoom grows the box with the progress.
  p.overlays[0].effectIndex = 1;
  p.overlays[0].settings.alpha = 255;
  p.overlays[0].amount = 0.5;  // 80x45 around the centre
  const QImage zoomed = draw(p);
  EXPECT_TRUE(near(zoomed, 160, 90, kGreen));
  EXPECT_TRUE(near(zoomed, 100, 90, kRed));
}

TEST_P(ProgramPicture, FullFrameOverlaysAndFadeToBlack) {
  ProgramPlan p;
  p.active = "red";
  p.overlays = {overlay("left", "Fullscreen", 0, 1)};
  QImage image = draw(p);
  EXPECT_TRUE(near(image, 40, 90, kWhite));
  EXPECT_TRUE(near(image, 280, 90, kRed));
  // Coming in by Fade at 0.5.
  p.overlays[0].amount = 0.5;
  EXPECT_TRUE(near(draw(p), 40, 90, {255, 128, 128}));
  // A full-frame channel at half its alpha, fully in.
  p.overlays[0].amount = 1;
  p.overlays[0].settings.alpha = 127.5;
  EXPECT_TRUE(near(draw(p), 40, 90, {255, 128, 128}));
  p.overlays[0].settings.alpha = 255;
  p.overlays[0].amount = 0.5;
  // "Merge" drawn through the plain transition looks like "Fade".
  p.overlays[0].effectIndex = 11;
  const QImage merged = draw(p);
  p.overlays[0].effectIndex = 0;
  EXPECT_LE(test::largestDifference(merged, draw(p), false), 1);
  // Fade to black over everything.
  p.overlays[0].amount = 1;
  p.ftbLevel = 1;
  image = draw(p);
  EXPECT_TRUE(near(image, 40, 90, kBlack, 0));
  EXPECT_TRUE(near(image, 280, 90, kBlack, 0));
  p.ftbLevel = 0.5;
  EXPECT_TRUE(near(draw(p), 280, 90, {128, 0, 0}));
}

// An input's underlay view is drawn under its picture: "left" is white on
// its left half and transparent on its right, where the underlay shows.
TEST_P(ProgramPicture, TheUnderlayIsDrawnUnderThePicture) {
  state->views["left"] = ViewKind{ViewKind::kInput, "green"};
  ProgramPlan p;
  p.active = "left";
  const QImage image = draw(p);
  EXPECT_TRUE(near(image, 40, 90, kWhite));
  EXPECT_TRUE(near(image, 280, 90, kGreen));
}

TEST_P(ProgramPicture, StingerWithoutMatteCutsAtItsCutPoint) {
  QImage image = draw(stinger(false, "", false, false));
  EXPECT_TRUE(near(image, 40, 90, kWhite));
  EXPECT_TRUE(near(image, 280, 90, kRed));
  image = draw(stinger(true, "", false, false));
  EXPECT_TRUE(near(image, 40, 90, kWhite));
  EXPECT_TRUE(near(image, 280, 90, kBlue));
}

TEST_P(ProgramPicture, StingerWithMatteUnderAndOver) {
  // Matte under the stinger: B through the top half, A elsewhere, never a cut.
  for (bool reached : {false, true}) {
    const QImage image = draw(stinger(reached, "top", false, false));
    EXPECT_TRUE(near(image, 40, 45, kWhite));
    EXPECT_TRUE(near(image, 40, 135, kWhite));
    EXPECT_TRUE(near(image, 280, 45, kBlue));
    EXPECT_TRUE(near(image, 280, 135, kRed));
  }
  // Matte over the stinger: B on top of it in the top half.
  const QImage over = draw(stinger(true, "top", true, false));
  EXPECT_TRUE(near(over, 40, 45, kBlue));
  EXPECT_TRUE(near(over, 40, 135, kWhite));
  EXPECT_TRUE(near(over, 280, 45, kBlue));
  EXPECT_TRUE(near(over, 280, 135, kRed));
  // Inverted luma matte: the bottom half.
  ProgramPlan inverted = stinger(false, "top", false, false);
  inverted.transition->layers[0].matteMode = 3;
  const QImage lumaImage = draw(inverted);
  EXPECT_TRUE(near(lumaImage, 280, 45, kRed));
  EXPECT_TRUE(near(lumaImage, 280, 135, kBlue));
}

TEST_P(ProgramPicture, StingerOverOrUnderTheOverlays) {
  ProgramPlan p = stinger(false, "", false, false);
  p.overlays = {overlay("green", "Fullscreen", 0, 1)};
  QImage image = draw(p);
  EXPECT_TRUE(near(image, 40, 90, kWhite));
  EXPECT_TRUE(near(image, 280, 90, kGreen));
  p = stinger(false, "", false, true);
  p.overlays = {overlay("green", "Fullscreen", 0, 1)};
  image = draw(p);
  EXPECT_TRUE(near(image, 40, 90, kGreen));
}

TEST_P(ProgramPicture, LayerViewMaskSelectsOverlayChannelsAndStingerParts) {
  ProgramPlan p;
  p.active = "red";
  p.overlays = {overlay("green", "Fullscreen", 0, 1, 2)};
  EXPECT_TRUE(near(draw(p, 0xFFFF), 40, 90, kGreen));
  EXPECT_TRUE(near(draw(p, 0xFFFF & ~(1 << 2)), 40, 90, kRed));
  // Two stinger parts: a view picks the first whose slot it shows.
  ProgramPlan s = stinger(false, "", false, false);
  StingerLayerPlan second = s.transition->layers[0];
  second.input = "top";
  second.slot = 9;
  s.transition->layers.push_back(second);
  QImage image = draw(s, 0xFFFF);
  EXPECT_TRUE(near(image, 40, 135, kWhite));  // "left"
  EXPECT_TRUE(near(image, 280, 135, kRed));
  image = draw(s, 0xFFFF & ~(1 << 8));
  EXPECT_TRUE(near(image, 280, 45, kWhite));  // "top"
  EXPECT_TRUE(near(image, 40, 135, kRed));
}

TEST_P(ProgramPicture, MergeOfUnrelatedInputsIsAFade) {
  for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    SCOPED_TRACE(t);
    EXPECT_LE(test::largestDifference(draw(transition(11, t)), draw(transition(0, t)), false), 1);
  }
}

TEST_P(ProgramPicture, MergeGlidesACameraIntoTheLayoutsLayer) {
  InputState& layout = add("layout", solid(QColor(255, 0, 0)));
  LayerState& layer = layout.layers[0];
  layer.input = "green";
  layer.position.zoom = 0.5;
  layer.position.panX = 0.5;
  layer.position.panY = 0.5;  // the top-right quarter
  ProgramPlan layoutOnly;
  layoutOnly.active = "layout";
  const QImage target = draw(layoutOnly);
  EXPECT_TRUE(near(target, 240, 45, kGreen));
  EXPECT_TRUE(near(target, 80, 135, kRed));

  EXPECT_LE(test::largestDifference(draw(transition(11, 1, "green", "layout")), target, false), 1);
  const QImage start = draw(transition(11, 0, "green", "layout"));
  EXPECT_TRUE(near(start, 80, 135, kGreen));
  // Half way (eased 0.5): the box spans x 80..320, y 0..135; the layout
  // without its layer fades in at half.
  const QImage half = draw(transition(11, 0.5, "green", "layout"));
  EXPECT_TRUE(near(half, 100, 100, kGreen));
  EXPECT_TRUE(near(half, 40, 160, {128, 0, 0}));
  EXPECT_TRUE(near(half, 300, 160, {128, 0, 0}));

  // A layout that flattens its layers has one item: a plain fade.
  input("layout").flattenLayers = true;
  EXPECT_LE(test::largestDifference(draw(transition(11, 0.5, "green", "layout")),
                                    draw(transition(0, 0.5, "green", "layout")), false),
            1);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ProgramPicture,
                         ::testing::Values(test::BackEnd::Gl, test::BackEnd::RhiGl,
                                           test::BackEnd::RhiVulkan),
                         [](const auto& info) {
                           return std::string(test::backEndName(info.param));
                         });

}  // namespace program_picture_cases
}  // namespace brv
