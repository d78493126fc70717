// Fixture of the frame loop, source, mix configuration and plan tests: an
// engine started in virtual time against a compositor that keeps the posted
// plans, an audio engine that keeps the posted mix configurations, and
// sources made by a counting factory.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/engine_clock.h"
#include "engine/gpu.h"
#include "engine/mix/audio_types.h"
#include "engine/mix/mix_config.h"
#include "engine/plan/frame_plan.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "engine_test_support.h"
#include "test_support.h"

namespace brv::test {

// A source that records what the engine asks of it and plays back what a
// test sets.
class FakeSource : public Source {
 public:
  explicit FakeSource(const InputState& in) : Source(in) { ++alive(); }
  ~FakeSource() override { --alive(); }

  void play() override {
    ++plays;
    isPlaying = true;
  }
  void pause() override {
    log.push_back("pause");
    isPlaying = false;
  }
  void restart() override { log.push_back("restart"); }
  void seek(double ms) override { log.push_back("seek " + std::to_string(static_cast<long long>(ms))); }
  void selectIndex(int index) override { log.push_back("select " + std::to_string(index)); }
  int itemCount() const override { return items; }
  void setLoop(bool value) override { loop = value; }
  void setRate(double value) override { rate = value; }
  double position() const override { return positionMs; }
  double duration() const override { return durationMs; }
  bool playing() const override { return isPlaying; }
  bool live() const override { return isLive; }
  void start() override { ++starts; }
  void update(double nowMs, const InputState& in) override {
    ++updates;
    lastUpdateMs = nowMs;
    lateUs = slotLateUs.load();
    if (throwOnUpdate) throw std::runtime_error("decoder lost");
  }
  void apply(const InputState&) override { ++applies; }

  // Sources alive at the moment, of every fake.
  static int& alive() {
    static int count = 0;
    return count;
  }

  int plays = 0;
  int starts = 0;
  int updates = 0;
  int applies = 0;
  bool loop = false;
  double rate = 0;
  double lastUpdateMs = -1;
  std::int64_t lateUs = 0;  // how long after its slot the last update's frame ran
  double positionMs = 0;
  double durationMs = 0;
  bool isPlaying = false;
  bool isLive = false;
  bool throwOnUpdate = false;
  int items = 0;
  // The transport calls other than play, loop and rate, in order.
  std::vector<std::string> log;
};

// The factory registered for the fixture's source types: counts what it
// builds and remembers the newest source of each key.
struct FakeFactory {
  int builds = 0;
  std::map<std::string, int> buildsOf;
  std::map<std::string, FakeSource*> latest;
  std::string throwFor;           // a key whose source cannot be built
  std::vector<std::string> live;  // keys whose sources are live
  bool withRing = true;           // sources come with a sound ring

  std::unique_ptr<Source> make(const InputState& in) {
    ++builds;
    ++buildsOf[in.key];
    if (in.key == throwFor) throw std::runtime_error("device busy");
    auto s = std::make_unique<FakeSource>(in);
    for (const std::string& key : live) s->isLive = s->isLive || key == in.key;
    if (withRing) s->audioRing.store(std::make_shared<AudioRing>(2, 16));
    latest[in.key] = s.get();
    return s;
  }
};

class PlanCompositor : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override { running = true; }
  void stopThread() override { running = false; }
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return running; }
  void post(FramePlan&& plan) override {
    ++posts;
    if (countRendered) renderedFrames.fetch_add(1);
    last = std::move(plan);
  }
  void clockKick() override { kicks.fetch_add(1); }
  void disposeInput(const std::string& key) override { disposed.push_back(key); }
  double sinceClockMs() const override { return sinceKickMs; }

  bool running = false;
  bool countRendered = true;
  int posts = 0;
  std::atomic<int> kicks{0};
  double sinceKickMs = 1e9;
  std::optional<FramePlan> last;
  std::vector<std::string> disposed;
};

class ConfigAudioEngine : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  void setConfig(std::shared_ptr<const MixConfig> config) override {
    onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    ++configs;
    last = std::move(config);
  }

  int configs = 0;
  bool onGuiThread = true;
  std::shared_ptr<const MixConfig> last;
};

class EngineFrameTest : public ::testing::Test {
 protected:
  // The source types the fake factory serves.
  static inline const std::vector<std::string> kFakeTypes = {
      "Colour", "Video", "Camera", "AudioFile", "List", "Stream", "NDI", "Title", "Photos"};

  EngineFrameTest() {
    resetProduction();
    Compositor::setFactory([this] {
      auto c = std::make_unique<PlanCompositor>();
      compositor = c.get();
      return c;
    });
    AudioEngine::setFactory([this] {
      auto a = std::make_unique<ConfigAudioEngine>();
      audio = a.get();
      return a;
    });
    engine = std::make_unique<Engine>();
    for (const std::string& type : kFakeTypes)
      engine->sourceTypes().add(
          {type, std::nullopt, [this](const InputState& in) { return factory.make(in); }});
    auto ownedClock = std::make_unique<ManualClock>(10000);
    clock = ownedClock.get();
    engine->setClock(std::move(ownedClock));
    auto ownedTimer = std::make_unique<RecordingTimer>();
    timer = ownedTimer.get();
    engine->setFrameTimer(std::move(ownedTimer));
  }

  ~EngineFrameTest() override {
    if (started) engine->shutdown();
    engine.reset();
    Compositor::setFactory({});
    AudioEngine::setFactory({});
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    // Change notices still queued for this test are delivered to nobody.
    processPending();
  }

  // Starts the engine; its first frame waits for the timer.
  void start() {
    std::string error;
    ASSERT_TRUE(engine->init(&error)) << error;
    started = true;
  }

  struct RecordingTimer : FrameTimer {
    void start(int ms) override {
      starts.push_back(ms);
      active = true;
    }
    void stop() override {
      ++stops;
      active = false;
    }
    bool isActive() const override { return active; }
    std::vector<int> starts;
    int stops = 0;
    bool active = false;
  };

  Store& store() { return Store::get(); }
  ProductionState& production() { return Store::get().production; }
  // The frame loop's last published run-time status.
  const RunTimeStatus& status() const { return *engine->frameLoop().runTimeStatus(); }
  InputState& input(const std::string& key) { return *Store::get().input(key); }
  FakeSource* fake(const std::string& key) {
    return dynamic_cast<FakeSource*>(engine->sources().source(key));
  }

  // Runs the timer slot after `ms` of virtual time, as the timer would.
  void tickAfter(double ms) {
    clock->advance(ms);
    timer->onTimeout();
  }

  FakeFactory factory;
  PlanCompositor* compositor = nullptr;
  ConfigAudioEngine* audio = nullptr;
  std::unique_ptr<Engine> engine;
  ManualClock* clock = nullptr;
  RecordingTimer* timer = nullptr;
  bool started = false;
};

}  // namespace brv::test
