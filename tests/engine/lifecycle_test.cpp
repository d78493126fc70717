// Engine start-up and shutdown against stand-ins of the GPU device, the
// compositor, the audio engine and the frame timer, each of which writes
// what is done to it into one log.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <vector>

#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/engine_clock.h"
#include "engine/gpu.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "engine/view_kind.h"
#include "engine_test_support.h"
#include "state/vocab/frame_rate.h"

namespace brv {
namespace {

using Log = std::vector<std::string>;

Log& events() {
  static Log log;
  return log;
}

// Read when a factory runs, so a test has to set these before it calls init().
struct StandIns {
  bool metal = false;
  bool gpuFails = false;
  bool compositorFails = false;
};

class FakeGpu : public GpuDevice {
 public:
  explicit FakeGpu(bool metal) : metal_(metal) {}
  ~FakeGpu() override { events().push_back("gpu.destroy"); }
  bool isMetal() const override { return metal_; }
  bool makeCurrent() override {
    events().push_back("gpu.makeCurrent");
    return true;
  }
  void release() override { events().push_back("gpu.release"); }

 private:
  bool metal_;
};

class FakeCompositor : public Compositor {
 public:
  explicit FakeCompositor(bool fails) : fails_(fails) {}
  ~FakeCompositor() override { events().push_back("compositor.destroy"); }
  bool init(std::string* error) override {
    events().push_back("compositor.init");
    // The text is written on failure alone, as the engine passes it on to the caller of init().
    if (fails_) *error = "no shaders";
    return !fails_;
  }
  // No thread is started; the flag just reports which of the two calls came last.
  void startThread() override {
    events().push_back("compositor.startThread");
    running_ = true;
  }
  void stopThread() override {
    events().push_back("compositor.stopThread");
    running_ = false;
  }
  void setOutputSize(int w, int h) override {
    events().push_back("compositor.setOutputSize " + std::to_string(w) + "x" + std::to_string(h));
  }
  bool threadRunning() const override { return running_; }

 private:
  bool fails_;
  bool running_ = false;
};

class FakeAudioEngine : public AudioEngine {
 public:
  ~FakeAudioEngine() override { events().push_back("audio.destroy"); }
  void start() override { events().push_back("audio.start"); }
  void stop() override { events().push_back("audio.stop"); }
  void setDevice(const std::string& output, const std::string& device,
                 const std::string& channels) override {
    // Output, device and channels joined by spaces: "master None 1 + 2" is the output master, the
    // device None and the channels 1 + 2.
    events().push_back("audio.setDevice " + output + " " + device + " " + channels);
  }
};

// A source that logs its life into the same log.
class LifecycleSource : public Source {
 public:
  explicit LifecycleSource(const InputState& in) : Source(in) {}
  ~LifecycleSource() override { events().push_back("source.destroy " + key); }
  void start() override { events().push_back("source.start " + key); }
};

class FakeTimer : public FrameTimer {
 public:
  // It never ticks by itself, so no frame can add events between the ones a test expects.
  void start(int ms) override {
    events().push_back("timer.start " + std::to_string(ms));
    active_ = true;
  }
  void stop() override {
    events().push_back("timer.stop");
    active_ = false;
  }
  bool isActive() const override { return active_; }

 private:
  bool active_ = false;
};

class EngineLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is shared by the whole process, so settings and inputs of an earlier test would
    // otherwise show up here.
    test::resetProduction();
    events().clear();
    // A value inherited from the shell would change which events init() produces.
    qunsetenv("BRV_RENDER_THREAD");
    // The lambda holds the fixture and looks at the switches on each call, so a test can change
    // them between two engines.
    GpuDevice::setFactory([this](std::string* error) -> std::unique_ptr<GpuDevice> {
      events().push_back("gpu.create");
      if (standIns.gpuFails) {
        *error = "no device";
        return nullptr;
      }
      return std::make_unique<FakeGpu>(standIns.metal);
    });
    Compositor::setFactory([this] {
      events().push_back("compositor.create");
      return std::make_unique<FakeCompositor>(standIns.compositorFails);
    });
    AudioEngine::setFactory([] {
      events().push_back("audio.create");
      return std::make_unique<FakeAudioEngine>();
    });
    // The first function applies the output settings, the second resets the devices; its flag
    // tells the final reset from one that reopens them.
    vaudio::setDriver(
        {[](AudioEngine&, const AudioOutputsSettings&) { events().push_back("vaudio.apply"); },
         [](bool atExit) {
           events().push_back(std::string("vaudio.reset ") + (atExit ? "exit" : "reopen"));
         }});
  }
  void TearDown() override {
    // The engine goes first, because its destruction still calls the virtual audio driver. The
    // factories, two of which hold this fixture, are taken away after that.
    engine.reset();
    qunsetenv("BRV_RENDER_THREAD");
    GpuDevice::setFactory({});
    Compositor::setFactory({});
    AudioEngine::setFactory({});
    vaudio::setDriver({});
  }

  // The new engine is constructed before the assignment destroys the previous one, whose last
  // events then land in the log. A caller making a second engine has to reset the old one first or
  // clear the log afterwards.
  Engine& makeEngine() {
    engine = std::make_unique<Engine>();
    // Set before init(), which starts the frame timer as its last step.
    engine->setFrameTimer(std::make_unique<FakeTimer>());
    return *engine;
  }

  // The events from the first one named `from` on.
  static Log since(const std::string& from) {
    Log out;
    bool on = false;
    for (const auto& e : events()) {
      // Once set, the flag stays set, so later events are kept whatever their name. If the event
      // never occurs the result is empty.
      on = on || e == from;
      if (on) out.push_back(e);
    }
    return out;
  }

  StandIns standIns;
  std::unique_ptr<Engine> engine;
};

// The full order of a start with default settings. Tests for other conditions derive their lists
// from this one by erasing or inserting events, so a new step in init() is added here once.
const Log kStartWithRenderThread = {
    "gpu.create",
    "compositor.create",
    "compositor.init",
    "compositor.startThread",
    "audio.create",
    "audio.start",
    "gpu.makeCurrent",
    "compositor.setOutputSize 1920x1080",
    // Master and headphones share the default device: only the headphones open it.
    "audio.setDevice master None 1 + 2",
    "audio.setDevice headphones default 1 + 2",
    "audio.setDevice A None 1 + 2",
    "audio.setDevice B None 1 + 2",
    "audio.setDevice C None 1 + 2",
    "audio.setDevice D None 1 + 2",
    "audio.setDevice E None 1 + 2",
    "audio.setDevice F None 1 + 2",
    "audio.setDevice G None 1 + 2",
    "vaudio.apply",
    "timer.start 0",
};

// The timer stops first, so no frame begins during teardown. The compositor's thread stops before
// the compositor is destroyed, and both happen while the GPU context is current; the device itself
// goes last.
const Log kShutdown = {
    "timer.stop",         "gpu.makeCurrent", "audio.stop",  "compositor.stopThread",
    "compositor.destroy", "gpu.release",     "gpu.destroy",
};

TEST_F(EngineLifecycle, StartsAndStopsInOrder) {
  Engine& e = makeEngine();
  std::string error;
  ASSERT_TRUE(e.init(&error)) << error;
  EXPECT_EQ(events(), kStartWithRenderThread);
  // init() also publishes the device globally, and shutdown() has to take it back.
  EXPECT_NE(gpuDevice(), nullptr);
  EXPECT_TRUE(e.compositor()->threadRunning());

  events().clear();
  e.shutdown();
  EXPECT_EQ(events(), kShutdown);
  EXPECT_EQ(gpuDevice(), nullptr);
  EXPECT_EQ(e.compositor(), nullptr);

  // The audio engine lives until the engine is destroyed, after the virtual
  // devices are reset.
  events().clear();
  engine.reset();
  EXPECT_EQ(events(), (Log{"vaudio.reset exit", "audio.destroy"}));
}

TEST_F(EngineLifecycle, RenderThreadCanBeTurnedOffForOpenGlOnly) {
  qputenv("BRV_RENDER_THREAD", "0");
  Engine& e = makeEngine();
  // The error text is optional; a caller that does not want it passes null.
  ASSERT_TRUE(e.init(nullptr));
  Log expected = kStartWithRenderThread;
  // The one missing event is the thread start; everything else keeps its place.
  std::erase(expected, "compositor.startThread");
  EXPECT_EQ(events(), expected);

  events().clear();
  e.shutdown();
  // The list is the same as with a thread, so stopThread() is also called on a compositor whose
  // thread never started.
  EXPECT_EQ(events(), kShutdown);
}

TEST_F(EngineLifecycle, SourcesComeUpLastAndGoFirst) {
  // The name matches the type of the input added below, which is how the engine picks this factory
  // for it.
  const SourceType probe{"LifecycleProbe", std::nullopt, [](const InputState& in) {
                          events().push_back("source.create " + in.key);
                          return std::make_unique<LifecycleSource>(in);
                        }};
  test::addInput("cam", "Camera", "LifecycleProbe");
  for (const char* renderThread : {"1", "0"}) {
    SCOPED_TRACE(std::string("BRV_RENDER_THREAD=") + renderThread);
    qputenv("BRV_RENDER_THREAD", renderThread);
    // Destroys the engine of the previous pass before the log is cleared, so its final audio
    // events do not end up in this pass.
    engine.reset();
    events().clear();
    Engine& e = makeEngine();
    // Registered before init(), because the sources are already built there.
    e.sourceTypes().add(probe);
    ASSERT_TRUE(e.init(nullptr));
    // The two source events go in just before the last entry, the timer start, and so after the
    // audio devices are set up.
    Log expected = kStartWithRenderThread;
    if (renderThread == std::string("0")) std::erase(expected, "compositor.startThread");
    // The sources are built once everything else is up, before the first frame.
    expected.insert(expected.end() - 1, {"source.create cam", "source.start cam"});
    EXPECT_EQ(events(), expected);

    events().clear();
    e.shutdown();
    // Index 2 lies behind the timer stop and the first makeCurrent. The source is destroyed there,
    // and the context is made current once more before the audio stops.
    Log shutdown = kShutdown;
    // The sources go right after the frame timer, releasing their pictures
    // with the GPU context current, before the audio stops.
    shutdown.insert(shutdown.begin() + 2, {"source.destroy cam", "gpu.makeCurrent"});
    EXPECT_EQ(events(), shutdown);
  }
}

TEST_F(EngineLifecycle, MetalAlwaysRendersOnItsOwnThread) {
  qputenv("BRV_RENDER_THREAD", "0");
  // With this set, the variable above has no effect and the list with the thread start still
  // holds.
  standIns.metal = true;
  ASSERT_TRUE(makeEngine().init(nullptr));
  EXPECT_EQ(events(), kStartWithRenderThread);
}

TEST_F(EngineLifecycle, OnlyTheExactTextZeroTurnsTheRenderThreadOff) {
  // As a number this would be zero too; the setting is compared as text.
  qputenv("BRV_RENDER_THREAD", "00");
  ASSERT_TRUE(makeEngine().init(nullptr));
  EXPECT_EQ(events(), kStartWithRenderThread);
}

TEST_F(EngineLifecycle, FailsWhenTheGpuOrCompositorCannotBeSetUp) {
  standIns.gpuFails = true;
  std::string error;
  EXPECT_FALSE(makeEngine().init(&error));
  EXPECT_EQ(error, "no device");
  // Nothing else is created once the device has failed.
  EXPECT_EQ(events(), (Log{"gpu.create"}));

  standIns.gpuFails = false;
  standIns.compositorFails = true;
  // This also destroys the engine from the first half, whose events the next line discards.
  Engine& e = makeEngine();
  events().clear();
  EXPECT_FALSE(e.init(&error));
  EXPECT_EQ(error, "no shaders");
  // A failed compositor ends init() before the render thread, the audio engine and the timer.
  EXPECT_EQ(events(), (Log{"gpu.create", "compositor.create", "compositor.init"}));
  // The half-built machinery is still taken down in order.
  events().clear();
  e.shutdown();
  // There is no audio.stop, since init() never got as far as creating the audio engine.
  EXPECT_EQ(events(), (Log{"timer.stop", "gpu.makeCurrent", "compositor.stopThread",
                           "compositor.destroy", "gpu.release", "gpu.destroy"}));
}

TEST_F(EngineLifecycle, FormatComesFromTheDisplaySettings) {
  struct Case {
    const char* size;
    const char* expected;
  };
  // Both numbers must read in full. Spaces before a number are skipped, but one between the width
  // and the "x" is not. Whatever fails, including a width too large for an integer, gives
  // 1920x1080 and not the size of the case before: "640 x360" follows 640x360 and still falls
  // back.
  const Case cases[] = {{"1280x720", "1280x720"},      {"abc", "1920x1080"},
                        {"1280", "1920x1080"},         {"1280x", "1920x1080"},
                        {" 640x 360", "640x360"},      {"640 x360", "1920x1080"},
                        {"99999999999x5", "1920x1080"}};
  Engine& e = makeEngine();
  ASSERT_TRUE(e.init(nullptr));
  for (const Case& c : cases) {
    Store::get().settings.display.outputSize = c.size;
    events().clear();
    e.applyFormat();
    EXPECT_EQ(events(),
              (Log{"gpu.makeCurrent", std::string("compositor.setOutputSize ") + c.expected}))
        << c.size;
  }

  Store::get().settings.display.frameRate = "PAL 50i";
  e.applyFormat();
  // An interlaced format runs at twice its listed rate, one engine frame for each field.
  EXPECT_DOUBLE_EQ(e.fps(), 2 * frameRateToFps("PAL 50i"));
}

TEST_F(EngineLifecycle, SettingsChangesReachTheCompositorAndDevices) {
  Engine& e = makeEngine();
  ASSERT_TRUE(e.init(nullptr));
  events().clear();

  Store::get().settings.display.outputSize = "1280x720";
  // Master no longer matches the headphones, so it stops sharing and opens the default device
  // itself. The headphones' own settings are unchanged, so they get no call.
  Store::get().settings.audioOutputs.master.channels = "3 + 4";
  Q_EMIT Store::get().settingsChanged();
  EXPECT_EQ(events(), (Log{"gpu.makeCurrent", "compositor.setOutputSize 1280x720",
                           "audio.setDevice master default 3 + 4", "vaudio.apply"}));

  // After shutdown the store no longer drives the engine.
  e.shutdown();
  events().clear();
  // The store outlives the engine's shutdown, so a connection left in place would still reach the
  // engine here.
  Q_EMIT Store::get().settingsChanged();
  EXPECT_EQ(events(), Log{});
}

TEST_F(EngineLifecycle, DevicesOpenOnlyWhenTheirSettingsChange) {
  Engine& e = makeEngine();
  ASSERT_TRUE(e.init(nullptr));
  auto& outputs = Store::get().settings.audioOutputs;

  events().clear();
  e.applyDevices();
  // Unchanged outputs are not opened again, while the virtual devices are applied on each call.
  EXPECT_EQ(events(), (Log{"vaudio.apply"}));

  outputs.buses.C.device = "USB Interface";
  events().clear();
  e.applyDevices();
  EXPECT_EQ(events(), (Log{"audio.setDevice C USB Interface 1 + 2", "vaudio.apply"}));

  events().clear();
  e.reopenAudioDevices();
  // One reset, nine outputs (master, headphones and A to G) and one apply make eleven: reopening
  // skips the comparison with the earlier settings.
  EXPECT_EQ(since("vaudio.reset reopen").size(), 11u);
  EXPECT_EQ(events().front(), "vaudio.reset reopen");
  EXPECT_EQ(events()[1], "audio.setDevice master None 1 + 2");
}

TEST_F(EngineLifecycle, ViewInterestsAreCounted) {
  // Counting interests needs no init(), so no device is created in this test.
  Engine& e = makeEngine();
  const ViewKind input{.kind = ViewKind::kInput, .key = "cam"};
  const ViewKind multiview2{.kind = ViewKind::kMultiView, .key = {}, .index = 1};
  // For this kind the index is a mask of layers and serves as the key of the count.
  const ViewKind layers{.kind = ViewKind::kLayers, .key = {}, .index = 0x00ff};
  const ViewKind program{};

  e.addViewInterest(input);
  e.addViewInterest(input);
  e.addViewInterest(multiview2);
  e.addViewInterest(layers);
  e.addViewInterest(program);
  // Two equal views share one entry with a count of 2, so closing one must not end the interest of
  // the other.
  EXPECT_EQ(e.planner().inputViewInterest().at("cam"), 2);
  EXPECT_EQ(e.planner().multiviewInterest(1), 1);
  EXPECT_EQ(e.planner().multiviewInterest(0), 0);
  EXPECT_EQ(e.planner().maskViewInterest().at(0x00ff), 1);

  e.removeViewInterest(input);
  EXPECT_EQ(e.planner().inputViewInterest().count("cam"), 1u);
  e.removeViewInterest(input);
  // At zero the entry itself goes away, so the map lists just the inputs that are being viewed.
  EXPECT_EQ(e.planner().inputViewInterest().count("cam"), 0u);

  // Removing what was never added leaves no entry and no negative count.
  e.removeViewInterest(input);
  e.removeViewInterest(multiview2);
  e.removeViewInterest(multiview2);
  e.removeViewInterest({.kind = ViewKind::kLayers, .key = {}, .index = 3});
  EXPECT_TRUE(e.planner().inputViewInterest().empty());
  EXPECT_EQ(e.planner().multiviewInterest(1), 0);
  EXPECT_EQ(e.planner().maskViewInterest().count(3), 0u);
}

TEST_F(EngineLifecycle, EngineTimeComesFromItsClock) {
  Engine& e = makeEngine();
  auto clock = std::make_unique<ManualClock>(10, 1'000'000);
  // The engine takes ownership below; this pointer is kept to move the time and is good as long as
  // the engine holds the clock.
  ManualClock* c = clock.get();
  e.setClock(std::move(clock));
  c->advance(16.5);
  // 10 plus 16.5 milliseconds. The wall clock counts whole milliseconds, so 1,000,016.5 reads as
  // 1,000,016.
  EXPECT_DOUBLE_EQ(e.now(), 26.5);
  EXPECT_EQ(e.wallMs(), 1'000'016);
}

}  // namespace
}  // namespace brv
