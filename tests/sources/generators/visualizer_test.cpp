// The audio visualiser: the spectrum of a known sine, the band counts, the
// smoothing extremes, the bus names and the function refusals.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "engine/engine.h"
#include "engine/module.h"
#include "generators_test_support.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/visualizer.h"
#include "state/api_error.h"

namespace brv {
namespace {

// Checks the visualiser from samples to pixels: made-up audio goes into an analysis,
// gen::analyseAudio turns it into spectrum, bands and meters, and the drawing reads those. The
// analysis keeps its state between calls, so samples are pushed and the frame count raised before
// each step that should see them. The style and source functions are run through an engine instead
// and read back from the store. This helper puts the same 48 kHz sine on both channels, starting
// at phase 0 on each call.
void feedSine(gen::VizAnalysis& a, double hz, int frames) {
  for (int i = 0; i < frames; ++i) {
    const float s = float(std::sin(2 * 3.14159265358979323846 * hz * i / 48000.0));
    a.push(s, s);
  }
  a.frames += frames;
}

TEST(VisualizerAnalysis, AFullScaleSineOfBin80ReadsOne) {
  gen::VizAnalysis a;
  feedSine(a, 937.5, 8192);
  gen::analyseAudio(a, gen::view(json::object()), 0.02);
  // Bin 80 at 937.5 Hz puts the bins 48000 / 4096 = 11.71875 Hz apart, so 4096 samples hold
  // exactly 80 periods and the energy gathers there; bin 60, at 703.125 Hz, stays near 0.
  EXPECT_NEAR(a.spectrum[80], 1.0, 0.01);
  EXPECT_LT(a.spectrum[60], 0.01);
  EXPECT_NEAR(a.peakLevel[0], 1.0, 0.01);
  // The meters settle at the top with gain 0.
  for (int i = 0; i < 20; ++i) {
    // 960 frames at 48000 Hz last 0.02 s, the same step the analysis is given.
    feedSine(a, 937.5, 960);
    gen::analyseAudio(a, gen::view(json::object()), 0.02);
  }
  EXPECT_NEAR(a.level[0], 1.0, 0.01);
  EXPECT_NEAR(a.level[1], 1.0, 0.01);
}

TEST(VisualizerAnalysis, BandCountsAndSmoothing) {
  gen::VizAnalysis a;
  // The bar count is held between 4 and 256, so 3 gives 4 and 300 gives 256. The spectrogram has
  // 192 bands even when 16 are asked for; its case comes last because its image and column are
  // read after the loop.
  const std::pair<json, std::size_t> cases[] = {{{{"bars", 3}}, 4u},
                                                {{{"bars", 300}}, 256u},
                                                {{{"style", "Spectrogram"}, {"bars", 16}}, 192u}};
  for (const auto& [params, bands] : cases) {
    gen::analyseAudio(a, gen::view(params), 0.02);
    EXPECT_EQ(a.bandLevels.size(), bands);
  }
  EXPECT_EQ(a.spectrogram.size(), QSize(512, 192));
  EXPECT_EQ(a.column, 1);
  // Without smoothing the shown bands are the targets after each step.
  gen::VizAnalysis b;
  feedSine(b, 1000, 8192);
  const json sharp = {{"smoothing", 0}};
  gen::analyseAudio(b, gen::view(sharp), 0.02);
  for (std::size_t k = 0; k < b.bandLevels.size(); ++k)
    EXPECT_FLOAT_EQ(b.bandLevels[k], b.bandTargets[k]);
}

TEST(VisualizerNames, BusesAndMaster) {
  for (const char* v : {"b", "BUS B", "Bus B", "busb"}) EXPECT_EQ(gen::busOrMaster(v), "BusB") << v;
  for (const char* v : {"", "master", " MASTER "}) EXPECT_EQ(gen::busOrMaster(v), "Master") << v;
  EXPECT_EQ(gen::busOrMaster("H"), "");
}

TEST(VisualizerFunctions, StylesSourcesAndRefusals) {
  test::freshProduction();
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"generators", &gen::init, &gen::shutdown}}, context);
  test::addGenInput("v", "AudioVisualizer", json::object());
  test::addGenInput("c", "Colour", json::object());
  const auto params = [] { return *Store::get().input("v")->source.params; };
  engine.functions().execute(makeCall("AudioVisualizerStyle", "v", " vu meters "));
  EXPECT_EQ(params()["style"], "VU Meters");
  engine.functions().execute(makeCall("AudioVisualizerSource", "v", "busb"));
  EXPECT_EQ(params()["source"], "BusB");
  // Inputs are numbered from 1 in the order they were added, so 2 is the colour input; what is
  // stored is its key, not the number.
  engine.functions().execute(makeCall("AudioVisualizerSource", "v", "2"));
  EXPECT_EQ(params()["source"], "ch:c");
  // Number 1 is the visualiser itself, and Bars is refused although Spectrum Bars contains it:
  // part of a style's name is not enough.
  const std::pair<FunctionCall, std::string> refused[] = {
      {makeCall("AudioVisualizerSource", "v", "1"), "An Audio Visualizer cannot show itself"},
      {makeCall("AudioVisualizerStyle", "v", "Bars"),
       "Unknown style: Bars (Spectrum Bars, Mirrored Bars, Line Spectrum, Oscilloscope, Circular "
       "Spectrum, VU Meters, Spectrogram)"},
      {makeCall("AudioVisualizerStyle", "c", "VU Meters"), "Input is not an Audio Visualizer"}};
  for (const auto& [call, message] : refused) {
    try {
      engine.functions().execute(call);
      ADD_FAILURE() << message;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  modules.stop();
}

TEST(VisualizerDrawing, SilentBarsStandTwoUnitsHigh) {
  gen::VizAnalysis a;
  gen::analyseAudio(a, gen::view(json::object()), 0.02);
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so the alpha checks below mean something only after
  // this fill.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  gen::drawVisualizer(a, painter, 1920, 1080, gen::view(json{{"rounded", false}, {"peaks", false}}));
  painter.end();
  // The area's bottom is at 290 + 500 = 790; the first bar starts at 160 + inset.
  EXPECT_GT(qAlpha(image.pixel(170, 789)), 0);
  EXPECT_EQ(qAlpha(image.pixel(170, 786)), 0);
}

}  // namespace
}  // namespace brv
