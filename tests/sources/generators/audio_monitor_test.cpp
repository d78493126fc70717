// The audio monitor: the tap it measures, the averaging window and its
// alerts on scripted blocks, the peak bars, the layouts and the alert frame
// in pixels, the director's messages and their limits, the preview of its
// Add Input page and the picture it asks the compositor to draw underneath.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "engine/audio_engine.h"
#include "engine/catalog_slots.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/mix/audio_types.h"
#include "engine/module.h"
#include "engine/view_kind.h"
#include "generators_test_support.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/monitor.h"
#include "state/api_error.h"

namespace brv {
namespace {

class MonitorFakeAudio : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  std::shared_ptr<AudioTap> addTap(const std::string& source, int channels) override {
    taps.push_back(std::make_shared<AudioTap>(source, channels));
    return taps.back();
  }
  void removeTap(const std::shared_ptr<AudioTap>& tap) override { removed.push_back(tap->source); }
  std::vector<std::shared_ptr<AudioTap>> taps;
  std::vector<std::string> removed;
};

class MonitorTestCompositor : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return false; }
};

struct ExposedMonitor : gen::MonitorSource {
  using MonitorSource::MonitorSource;
  using MonitorSource::needsFrame;
  using MonitorSource::render;
};

// A monitor whose params are the defaults with these changes.
void setParams(gen::Monitor& m, const json& patch) {
  json p = gen::withDefaults(gen::monitorSchema(), json::object());
  for (auto it = patch.begin(); it != patch.end(); ++it) p[it.key()] = it.value();
  m.params = p;
}

void blocks(gen::Monitor& m, double level, int n) {
  for (int i = 0; i < n; ++i) m.onBlock(level, level);
}

QColor pixel(const QImage& image, int x, int y) { return QColor::fromRgba(image.pixel(x, y)); }

bool near(const QColor& a, const QColor& b, int tolerance = 8) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(AudioMonitorNames, TapsAndLabels) {
  test::freshProduction();
  auto& slots = Store::get().settings.outputs.slots;
  slots.resize(3);
  slots[0].audioChannels = "";
  slots[1].audioChannels = "M";
  slots[2].audioChannels = "B";
  Store::get().production.audio.bus('B')->name = "Music";
  test::addGenInput("mic", "AudioFile", json::object());
  const std::string dot = "  \u00B7  ";
  const struct {
    json params;
    std::string tap;
    std::string label;
  } cases[] = {
      {json::object(), "Master", "Output 1" + dot + "Master"},
      {{{"video", "Output 2"}}, "Master", "Output 2" + dot + "Master"},
      {{{"video", "Output 3"}}, "BusB", "Output 3" + dot + "Bus B Music"},
      {{{"video", "Output 4"}}, "Master", "Output 4" + dot + "Master"},
      {{{"video", "Preview"}}, "Master", "Preview" + dot + "Master"},
      {{{"video", "None"}}, "Master", "Master"},
      {{{"source", ""}}, "Master", "Output 1" + dot + "Master"},
      {{{"source", "BusC"}, {"video", "None"}}, "BusC", "Bus C"},
      {{{"source", "ch:mic"}, {"video", "None"}}, "ch:mic", "Input 1: mic"},
      {{{"source", "ch:gone"}, {"video", "None"}}, "ch:gone", "Input"},
  };
  for (const auto& c : cases) {
    const json p = gen::withDefaults(gen::monitorSchema(), c.params);
    EXPECT_EQ(gen::monitorTapName(p), c.tap) << c.params.dump();
    EXPECT_EQ(gen::monitorLabel(p).toStdString(), c.label) << c.params.dump();
  }
  for (const auto& [channels, tap] :
       std::vector<std::pair<std::string, std::string>>{{"Master", "Master"},
                                                        {"BusE", "BusE"},
                                                        {"Mix", "Master"},
                                                        {"A", "BusA"},
                                                        {"G", "BusG"}}) {
    slots[2].audioChannels = channels;
    EXPECT_EQ(gen::monitorTapName(json{{"source", "Output"}, {"video", "Output 3"}}), tap)
        << channels;
  }
  EXPECT_EQ(gen::monitorTitle(json{{"video", "None"}, {"source", "BusB"}}),
            "Audio Monitor - Bus B Music");
  const auto options = gen::monitorSourceOptions();
  ASSERT_EQ(options.size(), 9u);  // no input has sound yet
  EXPECT_EQ(options[3].first.toStdString(), "Bus B (Music)");
  EXPECT_EQ(options[3].second, "BusB");
}

TEST(AudioMonitorAlerts, DelayHysteresisReleaseAndSilence) {
  {  // Delay 0: the first block that meets the condition; at least 3 blocks.
    gen::Monitor m;
    setParams(m, {{"delay", 0}});
    blocks(m, -10, 2);
    EXPECT_FALSE(m.loudAlert);
    blocks(m, -10, 1);
    EXPECT_TRUE(m.loudAlert);
    EXPECT_EQ(m.entry(0).flags & 1, 1);
    // Switching off takes 15 blocks without the condition.
    setParams(m, {{"delay", 0}, {"alertLoud", false}});
    blocks(m, -10, 14);
    EXPECT_TRUE(m.loudAlert);
    blocks(m, -10, 1);
    EXPECT_FALSE(m.loudAlert);
  }
  {  // The default delay of 2 s is 20 blocks.
    gen::Monitor m;
    setParams(m, json::object());
    blocks(m, -10, 21);  // the first 2 blocks are too few to judge
    EXPECT_FALSE(m.loudAlert);
    blocks(m, -10, 1);
    EXPECT_TRUE(m.loudAlert);
  }
  {  // 1 LU hysteresis: -20.5 keeps a loud alert on but never raises one.
    gen::Monitor on, off;
    setParams(on, {{"delay", 0}, {"window", 2}});
    setParams(off, {{"delay", 0}, {"window", 2}});
    blocks(on, -19.5, 5);
    ASSERT_TRUE(on.loudAlert);
    blocks(on, -20.5, 60);
    blocks(off, -20.5, 60);
    EXPECT_TRUE(on.loudAlert);
    EXPECT_FALSE(off.loudAlert);
    EXPECT_NEAR(on.windowLoudness, -20.5, 1e-6);
    blocks(on, -21.5, 60);
    EXPECT_FALSE(on.loudAlert);
  }
  {  // Loud wins over quiet: with one threshold both conditions can hold.
    gen::Monitor m;
    setParams(m, {{"delay", 0}, {"window", 2}, {"low", -20}, {"high", -20}});
    blocks(m, -22, 30);
    ASSERT_TRUE(m.quietAlert);
    bool sawLoud = false;
    for (int i = 0; i < 40; ++i) {
      m.onBlock(-19.5, -19.5);
      EXPECT_FALSE(m.loudAlert && m.quietAlert);
      sawLoud = sawLoud || m.loudAlert;
    }
    EXPECT_TRUE(sawLoud);
    EXPECT_FALSE(m.quietAlert);
  }
  {  // A steady tone below `low` is quiet only when well above silence;
     // `low` above `high` reads as swapped.
    gen::Monitor loudEnough, nearSilence;
    setParams(loudEnough, {{"delay", 0}, {"low", -20}, {"high", -26}});
    setParams(nearSilence, {{"delay", 0}, {"low", -20}, {"high", -26}});
    blocks(loudEnough, -30, 20);
    blocks(nearSilence, -40, 20);
    EXPECT_TRUE(loudEnough.quietAlert);
    EXPECT_FALSE(nearSilence.quietAlert);
  }
  {  // 15 blocks of silence clear every alert.
    gen::Monitor m;
    setParams(m, {{"delay", 0}});
    blocks(m, -10, 5);
    ASSERT_TRUE(m.loudAlert);
    blocks(m, -60, 14);
    EXPECT_TRUE(m.loudAlert);
    blocks(m, -60, 1);
    EXPECT_FALSE(m.loudAlert);
    EXPECT_EQ(m.entry(0).flags, 4);
  }
}

TEST(AudioMonitorMeter, BigNumberBarsAndHistory) {
  gen::Monitor m;
  setParams(m, json::object());
  m.onBlock(-30, -31);  // blockCount 0 -> 1
  EXPECT_FALSE(std::isfinite(m.shownValue));
  m.onBlock(-30, -32);
  m.onBlock(-30, -33);  // the third block shows the short-term value
  EXPECT_EQ(m.shownValue, -33);
  m.onBlock(-std::numeric_limits<double>::infinity(), -200);
  EXPECT_EQ(m.entry(0).momentary, -120);
  EXPECT_EQ(m.entry(0).shortTerm, -120);
  EXPECT_EQ(m.count, 4);
  // The bar follows with an 80 ms time constant.
  const double bar = m.tick(0.08, 1.0);
  EXPECT_NEAR(bar, -120 + (-120 - -120) * (1 - std::exp(-1.0)), 1e-9);
  // Sample peaks: a full-scale sample holds, then the bar falls 24 dB/s.
  const float loud[4] = {1.0f, 0.5f, 0.0f, 0.0f};
  m.feed(loud, 2);
  m.tick(0.1, 2.0);
  EXPECT_NEAR(m.peakBar[0], 0, 1e-9);
  EXPECT_NEAR(m.peakBar[1], 20 * std::log10(0.5), 1e-6);
  m.tick(0.5, 2.5);
  EXPECT_NEAR(m.peakBar[0], -12, 1e-9);
  EXPECT_NEAR(m.peakHold[0], 0, 1e-9);  // held for 1.5 s
  m.tick(0.5, 4.0);
  EXPECT_NEAR(m.peakHold[0], -6, 1e-9);  // then falls 12 dB/s
}

TEST(AudioMonitorPicture, LayoutsFrameAndMessage) {
  test::freshProduction();
  test::ManualGenClock clock;
  const QColor background("#0B0F14"), red("#E5322D"), yellow("#FFD60A");
  const auto paint = [](gen::Monitor& m, const json& patch, double t, const QString& message = {},
                        std::int64_t posted = 0) {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    setParams(m, patch);
    const json p = m.params;
    gen::paintMonitor(m, painter, image.size(), p, gen::monitorShowsPicture(p), "Output 1", message,
                      posted, t);
    return image;
  };
  gen::Monitor m;
  // Auto without a picture: full screen on the opaque background.
  QImage full = paint(m, {{"video", "None"}}, 0);
  EXPECT_TRUE(near(pixel(full, 3, 540), background));
  EXPECT_EQ(pixel(full, 3, 540).alpha(), 255);
  // Auto with a picture: the side panel on the right, the picture shows.
  QImage side = paint(m, json::object(), 0);
  EXPECT_EQ(pixel(side, 200, 300).alpha(), 0);
  EXPECT_EQ(pixel(side, 1915, 540).alpha(), 191);
  QImage leftSide = paint(m, {{"side", "Left"}}, 0);
  EXPECT_EQ(pixel(leftSide, 5, 540).alpha(), 191);
  EXPECT_EQ(pixel(leftSide, 1700, 300).alpha(), 0);
  // The alert frame blinks: on for 0.5 s of every 0.8 s, steady without blink.
  m.loudAlert = true;
  EXPECT_TRUE(near(pixel(paint(m, json::object(), 0.2), 200, 8), red));
  EXPECT_FALSE(near(pixel(paint(m, json::object(), 0.6), 200, 8), red));
  EXPECT_TRUE(near(pixel(paint(m, {{"blink", false}}, 0.6), 200, 8), red));
  m.loudAlert = false;
  // The message box in the picture area above the graph strip, in its colour
  // once its first 4 s of blinking are over; white boxes take dark text.
  const std::int64_t posted = clock.wallMs - 5000;
  const QImage boxed = paint(m, json::object(), 0, "Stand by", posted);
  EXPECT_TRUE(near(pixel(boxed, 18 + 8, 1080 - 210 - 18 - 20), yellow));
  EXPECT_EQ(pixel(side, 18 + 8, 1080 - 210 - 18 - 20).alpha(), 0);
  // The history graph with only one entry paints its grid but no curve.
  EXPECT_EQ(gen::formatLufs(-23.04).toStdString(), "\u221223.0");
  EXPECT_EQ(gen::formatLufs(-99.5).toStdString(), "\u2014");
}

TEST(AudioMonitorMessages, TargetsLimitsAndControlCharacters) {
  test::freshProduction();
  gen::clearMonitorBoard();
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"generators", &gen::init, &gen::shutdown}}, context);
  test::ManualGenClock clock;
  const auto shown = [](const std::string& key) {
    const auto m = gen::shownMonitorMessage(key, 0);
    return m ? m->text.toStdString() : std::string("(none)");
  };
  const auto refusal = [&](const FunctionCall& call) {
    try {
      engine.functions().execute(call);
    } catch (const ApiError& e) {
      return std::string(e.what());
    }
    return std::string("(ran)");
  };
  EXPECT_EQ(refusal(makeCall("AudioMonitorMessage", "", "Hello")), "No Audio Monitor input");
  test::addGenInput("m1", "AudioMonitor", json::object());
  test::addGenInput("m2", "AudioMonitor", json{{"video", "None"}});
  test::addGenInput("cam", "Colour", json::object());
  engine.functions().execute(makeCall("AudioMonitorMessage", "", "  Stand by  "));
  EXPECT_EQ(shown("m1"), "Stand by");
  EXPECT_EQ(shown("m2"), "Stand by");
  EXPECT_EQ(refusal(makeCall("AudioMonitorMessage", "cam", "x")), "Input is not an Audio Monitor");
  EXPECT_EQ(refusal(makeCall("AudioMonitorMessage", "nothing", "x")), "Input not found");
  EXPECT_EQ(shown("cam"), "(none)");
  engine.functions().execute(makeCall("AudioMonitorMessage", "m2", "   "));
  EXPECT_EQ(shown("m2"), "(none)");
  EXPECT_EQ(shown("m1"), "Stand by");
  engine.functions().execute(makeCall("AudioMonitorClearMessage", "m1"));
  EXPECT_EQ(shown("m1"), "(none)");

  const struct {
    std::string value;
    std::string shown;
  } cases[] = {
      {std::string(600, 'a'), std::string(500, 'a')},
      {std::string("go\0on", 5) + "\x1b[31mred\x7f", "goon[31mred"},
      {"two\nlines\tand\r\nmore", "two lines and  more"},
      {std::string(1 << 20, 'x'), std::string(500, 'x')},
      {std::string(3000, ' ') + "late", "late"},
      {std::string(499, 'a') + "\u00E9\u00E9", std::string(499, 'a') + "\u00E9"},
  };
  for (const auto& c : cases) {
    engine.functions().execute(makeCall("AudioMonitorMessage", "m1", c.value));
    EXPECT_EQ(shown("m1"), c.shown) << c.value.substr(0, 40);
  }
  // Hidden after messageSeconds, but kept on the board.
  engine.functions().execute(makeCall("AudioMonitorMessage", "m1", "Soon"));
  clock.advance(10500);
  EXPECT_FALSE(gen::shownMonitorMessage("m1", 10).has_value());
  EXPECT_TRUE(gen::shownMonitorMessage("m1", 0).has_value());
  modules.stop();
}

TEST(AudioMonitorRegistration, UnderlayAndPreview) {
  test::freshProduction();
  gen::clearMonitorBoard();
  Engine engine;
  MonitorTestCompositor compositor;
  // A resolver another feature installed before the monitor's.
  compositor.inputViewResolver = [](const InputState& in) -> std::optional<ViewKind> {
    if (in.type != "Colour") return std::nullopt;
    ViewKind v;
    v.kind = ViewKind::kPreview;
    return v;
  };
  Catalog::outputViewKind() = [](const std::string& name) {
    ViewKind v;
    v.kind = name == "Preview" ? ViewKind::kPreview : ViewKind::kOutput;
    return v;
  };
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"generators", &gen::init, &gen::shutdown}}, context);
  gen::installMonitorUnderlay(&compositor);
  test::addGenInput("mon", "AudioMonitor", json::object());
  test::addGenInput("quiet", "AudioMonitor", json{{"video", "None"}});
  test::addGenInput("col", "Colour", json::object());
  const InputState monitor = *Store::get().input("mon");
  const InputState quiet = *Store::get().input("quiet");
  const InputState colour = *Store::get().input("col");
  const auto& resolve = compositor.inputViewResolver;
  ASSERT_TRUE(resolve(monitor).has_value());
  EXPECT_EQ(resolve(monitor)->kind, ViewKind::kOutput);
  EXPECT_FALSE(resolve(quiet).has_value());
  ASSERT_TRUE(resolve(colour).has_value());  // the earlier resolver still answers
  EXPECT_EQ(resolve(colour)->kind, ViewKind::kPreview);

  // The Add Input page's preview: the placeholder picture under the panel,
  // or the full-screen meter without one.
  const QImage preview = gen::monitorPreview(json::object(), QSize(640, 360), 10.0);
  ASSERT_EQ(preview.size(), QSize(640, 360));
  EXPECT_TRUE(near(pixel(preview, 1, 1), QColor("#3A4A5C"), 12));
  const QImage bare = gen::monitorPreview(json{{"video", "None"}}, QSize(640, 360), 10.1);
  EXPECT_TRUE(near(pixel(bare, 1, 180), QColor("#0B0F14")));
  modules.stop();
  // Stopping gives the compositor back the resolver it had.
  EXPECT_FALSE(compositor.inputViewResolver(monitor).has_value());
  EXPECT_TRUE(compositor.inputViewResolver(colour).has_value());
  Catalog::outputViewKind() = nullptr;
}

TEST(AudioMonitorSource, TapsDrainsAndPacesFrames) {
  test::freshProduction();
  auto& slots = Store::get().settings.outputs.slots;
  slots.resize(3);
  slots[2].audioChannels = "B";
  MonitorFakeAudio audio;
  InputState& in = test::addGenInput("mon", "AudioMonitor", json{{"video", "Output 3"}});
  ExposedMonitor source(in, &audio);
  ASSERT_EQ(audio.taps.size(), 1u);
  EXPECT_EQ(source.tapName(), "BusB");
  EXPECT_EQ(source.label().toStdString(), "Output 3  \u00B7  Bus B");
  // 3 s of a 1 kHz sine at -20 dBFS in both channels.
  std::vector<float> samples(2 * 48000 * 3);
  for (std::size_t i = 0; i < samples.size() / 2; ++i)
    samples[2 * i] = samples[2 * i + 1] =
        float(0.1 * std::sin(2 * M_PI * 1000 * double(i) / 48000));
  audio.taps[0]->ring.write(samples.data(), samples.size() / 2);
  const json p = gen::withDefaults(gen::monitorSchema(), *in.source.params);
  EXPECT_TRUE(source.needsFrame(p, 0, false, 1.0));
  EXPECT_EQ(audio.taps[0]->ring.read(samples.data(), 1), 0u);  // drained
  EXPECT_FALSE(source.needsFrame(p, 1, false, 1.01));
  EXPECT_TRUE(source.needsFrame(p, 2, true, 1.02));
  EXPECT_TRUE(source.needsFrame(p, 3, false, 1.02 + 0.0294));
  QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  EXPECT_TRUE(source.render(image, p, 4, false, 1.05));
  // An unchanged name keeps the tap; another name swaps it.
  source.retap(p);
  EXPECT_EQ(audio.taps.size(), 1u);
  source.retap(gen::withDefaults(gen::monitorSchema(), json{{"source", "Master"}}));
  ASSERT_EQ(audio.taps.size(), 2u);
  EXPECT_EQ(audio.removed, std::vector<std::string>{"BusB"});
  EXPECT_EQ(source.tapName(), "Master");
}

}  // namespace
}  // namespace brv
