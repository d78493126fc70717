// Fixture of the replay engine tests: a production with two cameras and a
// Replay input, an engine on a manual clock, a replay engine with a fake
// compositor and a free-space probe, recordings in a temporary folder.
#pragma once

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

#include "app/paths.h"
#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "show/replay/camera_recorder.h"
#include "show/replay/replay_engine.h"
#include "show/replay/replay_module.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {

constexpr std::int64_t kTen = 1780308000000;  // a fixed moment: "10:00:00"

// Records the captures asked for and hands out one grey NV12 picture per
// call.
class FakeCompositor : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return false; }
  int captureAll(const std::string& id, const ViewKind& view, int width, int height,
                 CaptureFormat format, const CaptureCallback& callback, long long) override {
    asked[id] = {width, height};
    views[id] = view;
    Bytes bytes(static_cast<std::size_t>(width) * height * 3 / 2, 100);
    callback(bytes, 0);
    return 1;
  }
  void releaseCapture(const std::string& id) override { released.push_back(id); }

  std::map<std::string, std::pair<int, int>> asked;
  std::map<std::string, ViewKind> views;
  std::vector<std::string> released;
};

class ReplayTest : public ::testing::Test {
 protected:
  ReplayTest() {
    Paths::setDataDirOverride(dir.filePath("data"));
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    Store::get().settings.recording.folder = dir.filePath("rec").toStdString();
    auto owned = std::make_unique<ManualClock>(0, kTen);
    clock = owned.get();
    engine.setClock(std::move(owned));
    engine.setFps(25);
    addInput("cam1", "Colour", "Camera 1");
    addInput("cam2", "Colour", "Camera 2");
    replay = std::make_unique<ReplayEngine>(engine, Store::get());
    replay->setCompositor(&compositor);
    replay->freeSpace = [this](const QString&) { return freeBytes; };
    replay->init();
    static bool registered = false;
    if (!registered) {
      ModuleContext context{Store::get(), engine, engine.sourceTypes()};
      replay::registerParts(context);
      registered = true;
    }
  }
  ~ReplayTest() override {
    replay.reset();
    Store::get().production = ProductionState();
    processPending();
  }

  InputState& addInput(const std::string& key, const std::string& type, const std::string& title) {
    InputState in;
    in.key = key;
    in.type = type;
    in.title = title;
    in.number = static_cast<int>(Store::get().production.inputs.size()) + 1;
    if (type == "Replay") in.source.replay = ReplaySource();
    Store::get().production.inputs.push_back(in);
    return Store::get().production.inputs.back();
  }
  // A Replay input recording cam1 and cam2 into the temporary folder.
  void addReplay(const std::string& title = "Replay") {
    InputState& in = addInput("replay" + std::to_string(++replays), "Replay", title);
    in.source.replay->cameras = {std::string("cam1"), std::string("cam2")};
    in.source.replay->folder = dir.filePath("session").toStdString();
    in.source.replay->size = "64x48";
    replay->syncRecorders();
  }
  ReplaySource& cfg() { return *replay->cfg(); }
  // Runs a named function; the message of its failure, or "".
  std::string run(const std::string& name, const std::string& value = {},
                  const std::string& channel = {}) {
    FunctionCall call;
    call.set("Function", name);
    if (!value.empty()) call.set("Value", value);
    if (!channel.empty()) call.set("Channel", channel);
    try {
      engine.functions().execute(call);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // Records `frames` pictures of both cameras, 40 ms apart from `start`.
  void record(double start, int frames) {
    for (int slot : {0, 1}) {
      auto rec = replay->recorder(slot);
      rec->setQueueLimit(100000);
      for (int i = 0; i < frames; ++i)
        rec->push(std::vector<std::uint8_t>(64 * 48 * 3 / 2, 90), 64, 48, start + 40.0 * i);
      ASSERT_TRUE(rec->waitIdle());
    }
  }

  QTemporaryDir dir;
  Engine engine;
  ManualClock* clock = nullptr;
  FakeCompositor compositor;
  std::optional<std::int64_t> freeBytes = std::int64_t(1) << 40;
  std::unique_ptr<ReplayEngine> replay;
  int replays = 0;
};

}  // namespace brv::test
