// What one frame of a show asks of the GPU device, from the frame log's
// counts: the passes, draws, pixels shaded and bytes uploaded and read back.
// Each row adds to the show of the row before, so a change that draws a pass
// more (a picture converted into a target of its own before it is drawn, a
// layer drawn apart, a full-size view drawn for a monitor that shows it
// small) fails its row here, not only a benchmark.
#include <gtest/gtest.h>

#include <functional>

#include "logging_gpu.h"
#include "render/compositor/compositor.h"

namespace brv {
namespace {

// A mid-grey I420 frame of w x h, as a decoder delivers one.
std::shared_ptr<const VideoFrame> yuvFrame(int w, int h) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<size_t>(w) * h * 3 / 2, 128);
  auto f = std::make_shared<VideoFrame>();
  f->format = PixFmt::I420;
  f->width = w;
  f->height = h;
  f->topDown = true;
  f->data[0] = bytes->data();
  f->data[1] = f->data[0] + w * h;
  f->data[2] = f->data[1] + w * h / 4;
  f->stride[0] = w;
  f->stride[1] = f->stride[2] = w / 2;
  f->owner = bytes;
  return f;
}

constexpr std::uint64_t kFull = 1920 * 1080;
constexpr std::uint64_t kBoth = kFull * 3 / 2 + 1280 * 720 * 3 / 2;

// The show of every test here: a 1080p and a 720p YUV clip on a compositor
// drawing 1080p onto a device that counts what it is asked.
class FrameCost : public ::testing::Test {
 protected:
  ~FrameCost() override {
    comp.reset();
    setGpu(nullptr);
  }
  void start() {
    setGpu(&gpu);
    comp = std::make_unique<render::Compositor>(std::make_unique<test::VirtualClock>());
    ASSERT_TRUE(comp->init(nullptr));
    comp->setOutputSize(1920, 1080);
    scene.add("big", "Video");
    scene.add("small", "Video");
    scene.snap("big", yuvFrame(1920, 1080));
    scene.snap("small", yuvFrame(1280, 720));
  }
  // The big clip's quarter-size layer showing the small one.
  void addLayer() {
    LayerState& layer = scene.at("big").layers[0];
    layer.input = "small";
    layer.position.zoom = 0.5;
    layer.position.panX = 0.5;
    layer.position.panY = 0.5;
  }
  // Posts `plan` over the scene for two frames (the first makes the
  // targets), running `beforeEach` ahead of each, and reads the log of the
  // second.
  render::FrameRecord drawTwice(const FramePlan& plan, const std::function<void()>& beforeEach = {}) {
    for (int i = 0; i < 2; ++i) {
      scene.advance();
      if (beforeEach) beforeEach();
      FramePlan next = plan;
      next.state = std::make_shared<FrameState>(*scene.state);
      comp->post(std::move(next));
    }
    render::FrameRecord last;
    EXPECT_EQ(comp->frameLog().read(comp->frameLog().count() - 1, last), 1);
    return last;
  }

  test::RecordingGpu gpu;
  std::unique_ptr<render::Compositor> comp;
  test::SceneBuilder scene;
};

TEST_F(FrameCost, EachShowDrawsItsPassesAndPixels) {
  ASSERT_NO_FATAL_FAILURE(start());
  FramePlan plan;
  plan.main.active = "big";
  plan.previewKey = "small";
  std::vector<std::function<void()>> readers;
  struct Row {
    const char* show;
    std::function<void()> change;
    std::uint32_t passes, draws;
    std::uint64_t pixels;
    std::uint64_t uploaded = kBoth;  // bytes of the decoded frames shown
  };
  Compositor::Bytes bytes;
  const Row rows[] = {
      {"a 1080p YUV input on program, straight from its planes", [] {}, 1, 1, kFull, kFull * 3 / 2},
      {"with a 720p YUV input as a quarter-size layer", [&] { addLayer(); }, 1, 2, kFull + kFull / 4},
      {"with the preview on a 544 x 306 monitor, drawn at that size",
       [&] { readers.push_back([&] { comp->display(ViewKind{ViewKind::kPreview, {}}, 544, 306); }); },
       2, 3, kFull + kFull / 4 + 544 * 306},
      {"with 208 x 116 thumbnails of both inputs captured, drawn at that size",
       [&] {
         readers.push_back([&] {
           for (const char* key : {"big", "small"})
             comp->capture(std::string("thumb:") + key, ViewKind{ViewKind::kInput, key}, 208, 116,
                           CaptureFormat::Rgba, bytes, nullptr);
         });
       },
       4, 6, kFull + kFull / 4 + 544 * 306 + 208 * 116 * 9 / 4},
      {"with colour correction on the program's input: processed straight from its planes",
       [&] {
         scene.at("big").colourCorrection.on = true;
         scene.at("big").colourCorrection.saturation = 0.5;
       },
       4, 6, kFull + kFull / 4 + 544 * 306 + 208 * 116 * 9 / 4},
      // The blurred input is drawn straight into the program, its downward
      // blur pass writing there over black, and into its thumbnail at the
      // thumbnail's size.
      {"with a colour key and a Gaussian blur on it too: keyed and corrected in one draw into "
       "the program, blurred across into a target of its own and down into the program; so too "
       "at its thumbnail's size",
       [&] {
         InputState& big = scene.at("big");
         big.colourKey.enabled = true;
         big.colourKey.colour = "#00FF00";
         EffectState blur;
         blur.type = "GaussianBlur";
         blur.strength = 0.05;
         big.effects.push_back(blur);
       },
       8, 10, 3 * kFull + kFull / 4 + 544 * 306 + 208 * 116 * 17 / 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.show);
    row.change();
    const render::FrameRecord last = drawTwice(plan, [&] {
      for (const auto& read : readers) read();
    });
    EXPECT_EQ(last.passes, row.passes);
    EXPECT_EQ(last.draws, row.draws);
    EXPECT_EQ(last.pixels, row.pixels);
    EXPECT_EQ(last.uploaded, row.uploaded);
    EXPECT_EQ(last.readBack, row.draws >= 6 ? 2 * 208 * 116 * 4 : 0u);
  }
}

// Inputs that are only their source picture go from their frames straight
// into the multiview's cells, and the program still draws its input
// straight: the program's pass and the multiview's, and none for targets of
// the inputs' own (which made it five, then three).
TEST_F(FrameCost, TheMultiviewDrawsPlainInputsStraightIntoItsCells) {
  ASSERT_NO_FATAL_FAILURE(start());
  FramePlan plan;
  plan.main.active = "big";
  MultiViewPlan multiview;
  for (const char* key : {"big", "small"}) {
    MultiViewTile tile;
    tile.key = key;
    multiview.tiles.push_back(tile);
  }
  plan.multiview1 = multiview;
  EXPECT_EQ(drawTwice(plan).passes, 2u);
}

// The ten-input show with the multiview of all ten on a screen, as a live
// show has it: the program's clip with its layer filled by the CPU, the
// preview and program monitors at 544 x 306 and a thumbnail of every input.
// Every cell is drawn at its size: the YUV clips and the preview from their
// planes, the layered input into a target of the cell's size, the pictures
// and the stills (which keep their frames) from their own planes; the
// overlay only where its labels and tally frames are. So the program is
// still drawn straight, and no input has a full-size target.
TEST_F(FrameCost, TheTenInputMultiviewShowDrawsEachCellAtItsSize) {
  gpu.takesPixels = true;
  ASSERT_NO_FATAL_FAILURE(start());
  comp->setCpuPictures(true);
  addLayer();
  const auto picture = [](int w, int h, PixFmt format) {
    auto frame = std::const_pointer_cast<VideoFrame>(test::solidFrame(w, h, 50, 60, 70));
    frame->format = format;
    return std::shared_ptr<const VideoFrame>(frame);
  };
  const std::vector<std::string> clips = {"cam3", "cam4", "clip5"};
  const std::vector<std::string> stills = {"photo", "logo", "colour", "bars", "clock"};
  for (const std::string& key : clips) scene.add(key, "Video");
  for (const std::string& key : stills) scene.add(key, key == "photo" || key == "logo" ? "Image" : "Colour");
  scene.snap("cam3", yuvFrame(1920, 1080));
  scene.snap("cam4", yuvFrame(1280, 720));
  scene.snap("clip5", yuvFrame(1280, 720));
  scene.snap("photo", picture(1920, 1080, PixFmt::Rgba));
  scene.snap("logo", picture(1280, 720, PixFmt::Rgba));
  scene.snap("colour", picture(64, 36, PixFmt::RgbaPremultiplied));
  scene.snap("bars", picture(1920, 1080, PixFmt::BgraPremultiplied));
  scene.snap("clock", picture(1920, 1080, PixFmt::BgraPremultiplied));
  FramePlan plan;
  plan.main.active = "big";
  plan.previewKey = "small";
  MultiViewPlan multiview;
  multiview.layout = 9;  // Preview / Output + 10 Inputs
  std::vector<std::string> keys = {"preview", "output", "big", "small"};
  keys.insert(keys.end(), clips.begin(), clips.end());
  keys.insert(keys.end(), stills.begin(), stills.end());
  for (const std::string& key : keys) {
    MultiViewTile tile;
    tile.key = key;
    tile.label = key;
    tile.tally = key == "preview" || key == "small" ? 1 : key == "output" || key == "big" ? 2 : 0;
    multiview.tiles.push_back(tile);
  }
  plan.multiview1 = multiview;
  Compositor::Bytes bytes;
  const auto readers = [&] {
    for (const std::string& key : stills) scene.state->sources[key].generation = 1;
    comp->display(ViewKind{ViewKind::kPreview, {}}, 544, 306);
    comp->display(ViewKind{ViewKind::kOutput, {}}, 544, 306);
    for (std::size_t i = 2; i < keys.size(); ++i)
      comp->capture("thumb:" + keys[i], ViewKind{ViewKind::kInput, keys[i]}, 208, 116, CaptureFormat::Rgba,
                    bytes, nullptr);
  };
  // A still's cell is drawn into its own target when its picture changes
  // (here in the first two frames, from its plane and then from the
  // picture its thumbnail converted) and copied from there after that: the
  // fourth frame is one of the show's frames as they go on.
  drawTwice(plan, readers);
  const render::FrameRecord last = drawTwice(plan, readers);
  // The program's pass, its layer made by the CPU too; the multiview's,
  // started from the CPU's pixels (the background, the cells of the YUV
  // clips and the preview, and the program's scaled from its pixels) once
  // the layered input's cell target is drawn; that target and the layered
  // thumbnail, made by the CPU with their layers; the other thumbnails,
  // those of the YUV clips started from the CPU's pictures; the two
  // monitors from the CPU, the program's scaled from its pixels.
  // With the preview, the layered input and the overlay drawn full size
  // (and the program copying that input's target) it was 17 passes, 40
  // draws and 10.2 Mpx; with a black rectangle under every cell but the
  // YUV ones and each still drawn from its picture in every frame, 16
  // passes, 59 draws and 3.55 Mpx; with the YUV cells drawn by the device
  // over a cleared frame, 16 passes, 52 draws and 2.79 Mpx; with the YUV
  // thumbnails, the preview monitor and the layered cell drawn from their
  // planes by the device, 15 passes, 47 draws and 2.13 Mpx; with the
  // layers, the program monitor and the program's cell drawn by the
  // device, 15 passes, 40 draws and 1.79 Mpx; with the thumbnails of the
  // colour, the bars and the clock drawn by the device, 15 passes, 35
  // draws and 0.65 Mpx; with those of the photo and the logo (straight
  // RGBA) drawn by the device, 15 passes, 32 draws and 0.57 Mpx.
  EXPECT_EQ(last.passes, 15u);
  EXPECT_EQ(last.draws, 30u);
  EXPECT_EQ(last.pixels, 524687u);
  // Only the thumbnails and monitors are cleared, not the multiview.
  EXPECT_LT(last.cleared, 10u * 208 * 116 + 2u * 544 * 306);
  // The CPU's RGBA pictures: the program and the multiview at full size,
  // the five YUV thumbnails and those of the colour, the bars and the
  // clock (scaled from their premultiplied pictures) and of the photo and
  // the logo (premultiplied on the way), the two monitors and the layered
  // cell. No clip's planes go up (the CPU reads them where they are, the
  // layer's too), and the stills' own planes stay as they were uploaded.
  EXPECT_EQ(last.uploaded, (2 * kFull + 10 * 208 * 116 + 2 * 544 * 306 + 310 * 174) * 4);
  EXPECT_EQ(comp->inputTargetCount(), 0u);
}

// The ten-input show of ten 1080p clips, as a studio of cameras has it:
// one on program, one on preview, the multiview of all ten on a screen, the
// two monitors and a thumbnail of every input. On a software renderer the
// CPU makes every picture of it: the program, the preview monitor and the
// thumbnails from the clips' own planes (which never go to the device), the
// multiview with its cells, meters and overlay, and the program monitor.
TEST_F(FrameCost, TenCamerasAndTheirMultiviewComeFromTheCpu) {
  gpu.takesPixels = true;
  ASSERT_NO_FATAL_FAILURE(start());
  comp->setCpuPictures(true);
  std::vector<std::string> cameras;
  for (int n = 1; n <= 10; ++n) {
    cameras.push_back("cam" + std::to_string(n));
    scene.add(cameras.back(), "Video");
    scene.snap(cameras.back(), yuvFrame(1920, 1080));
  }
  FramePlan plan;
  plan.main.active = "cam1";
  plan.previewKey = "cam2";
  MultiViewPlan multiview;
  multiview.layout = 9;  // Preview / Output + 10 Inputs
  std::vector<std::string> keys = {"preview", "output"};
  keys.insert(keys.end(), cameras.begin(), cameras.end());
  for (const std::string& key : keys) {
    MultiViewTile tile;
    tile.key = key;
    tile.label = key;
    tile.tally = key == "preview" || key == "cam2" ? 1 : key == "output" || key == "cam1" ? 2 : 0;
    multiview.tiles.push_back(tile);
  }
  plan.multiview1 = multiview;
  Compositor::Bytes bytes;
  const auto readers = [&] {
    comp->display(ViewKind{ViewKind::kPreview, {}}, 544, 306);
    comp->display(ViewKind{ViewKind::kOutput, {}}, 544, 306);
    for (const std::string& key : cameras)
      comp->capture("thumb:" + key, ViewKind{ViewKind::kInput, key}, 208, 116, CaptureFormat::Rgba,
                    bytes, nullptr);
  };
  const render::FrameRecord last = drawTwice(plan, readers);
  // The multiview's pass, the ten thumbnails' and the two monitors', each
  // started from the CPU's pixels, with nothing drawn: the program, a plain
  // cut read only at smaller sizes, is not made at the output size; the
  // multiview's program cell is scaled from the cut's frame as the input
  // cells are, the program monitor drawn at its size, and the meters,
  // labels and tally frames blended over the cells by the CPU. With the
  // program's cell, the program monitor and the overlay drawn by the device
  // it was 26 draws and 0.81 Mpx shaded; with the program made at the output
  // size to be scaled into its cell, 14 passes.
  EXPECT_EQ(last.passes, 13u);
  EXPECT_EQ(last.draws, 0u);
  EXPECT_EQ(last.pixels, 0u);
  // Nothing but the CPU's pictures goes up.
  EXPECT_EQ(last.uploaded, (kFull + 10 * 208 * 116 + 2 * 544 * 306) * 4);
  EXPECT_EQ(comp->inputTargetCount(), 0u);
}

// Where the CPU makes a frame that fills the program pixel for pixel (a
// software renderer), the program's pass starts from those pixels, and the
// layer, a plain YUV frame, is scaled into them there too: nothing is drawn
// and no planes go up, whether the frame is plain or corrected, keyed and
// blurred, narrowly or widely enough for a reduced copy.
TEST_F(FrameCost, TheCpuFillsTheProgramWithAWholeFrame) {
  gpu.takesPixels = true;
  ASSERT_NO_FATAL_FAILURE(start());
  comp->setCpuPictures(true);
  addLayer();
  FramePlan plan;
  plan.main.active = "big";
  struct Row {
    const char* show;
    std::function<void(InputState&)> change;
    std::uint32_t passes, draws;
    std::uint64_t pixels, uploaded;
  };
  const Row rows[] = {
      {"plain", [](InputState&) {}, 1, 0, 0, kFull * 4},
      {"with colour correction",
       [](InputState& big) {
         big.colourCorrection.on = true;
         big.colourCorrection.saturation = 0.2;
         big.colourCorrection.hue = 10;
       },
       1, 0, 0, kFull * 4},
      {"with a colour key and a Gaussian blur too",
       [](InputState& big) {
         big.colourKey.enabled = true;
         EffectState blur;
         blur.strength = 0.05;
         big.effects.push_back(blur);
       },
       1, 0, 0, kFull * 4},
      {"with the blur wide: halved, blurred both ways and stretched back by the CPU too",
       [](InputState& big) { big.effects[0].strength = 0.5; }, 1, 0, 0, kFull * 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.show);
    row.change(scene.at("big"));
    const render::FrameRecord last = drawTwice(plan);
    EXPECT_EQ(last.passes, row.passes);
    EXPECT_EQ(last.draws, row.draws);
    EXPECT_EQ(last.pixels, row.pixels);
    EXPECT_EQ(last.uploaded, row.uploaded);
  }
}

}  // namespace
}  // namespace brv
