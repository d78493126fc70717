// Fixture of the show tests: a fresh production with three Colour inputs, an
// engine on a manual clock (wall clock 2026-06-01 12:00:00 UTC, TZ=UTC), the
// show modules started as the application starts them, and a record of the
// top-level calls the engine ran.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/paths.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "engine/engine.h"
#include "engine/engine_clock.h"
#include "engine/module.h"
#include "show/playlist/playlist_module.h"
#include "show/playlist/playlist_runner.h"
#include "show/playlist/ui/playlist_ui_module.h"
#include "show/rundown/rundown.h"
#include "show/show_module.h"
#include "show/ui/show_ui_module.h"
#include "state/defaults.h"
#include "test_support.h"

namespace brv::test {

inline constexpr std::int64_t kShowNoon = 1780315200000;  // 2026-06-01 12:00:00 UTC

// A HOME of the test's own, with the Brivane folder of its Documents that
// a remote caller's files lie in; the old one comes back at the end.
struct OwnHome {
  explicit OwnHome(const QTemporaryDir& dir) : docs(dir.filePath("home/Documents/Brivane")) {
    qputenv("HOME", QFile::encodeName(dir.filePath("home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("home/.config")));
    QDir().mkpath(docs);
  }
  ~OwnHome() {
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
  }
  QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
  QString docs;
};

class ShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    Paths::setDataDirOverride(dir.filePath("data"));
    // The way back opens its store in this test's data folder, with no
    // failed write of an earlier test's.
    resetCheckpoints();
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    engine = std::make_unique<Engine>();
    auto owned = std::make_unique<ManualClock>(100000, kShowNoon);
    clock = owned.get();
    engine->setClock(std::move(owned));
    for (const char* title : {"Red", "Green", "Blue"}) add(title);
    context = std::make_unique<ModuleContext>(
        ModuleContext{Store::get(), *engine, engine->sourceTypes()});
    modules.start({{"playlist", &playlist::init, &playlist::shutdown},
                   {"playlist_ui", &playlist::initUi, &playlist::shutdownUi},
                   {"show", &show::init, &show::shutdown},
                   {"show_ui", &show::initUi, &show::shutdownUi}},
                  *context);
    observer = engine->functions().addObserver(
        [this](const FunctionCall& call) { calls.push_back(call); });
  }
  void TearDown() override {
    engine->functions().removeObserver(observer);
    modules.stop();
    Store::get().production = ProductionState();
    processPending();
    waitForCheckpoints();
    resetCheckpoints();
  }

  // Adds a Colour input; its key.
  std::string add(const std::string& title) {
    ProductionState& p = Store::get().production;
    InputState in = defaultInput("Colour", static_cast<int>(p.inputs.size()) + 1, title);
    p.inputs.push_back(in);
    Store::get().renumber();
    return in.key;
  }
  std::string keyOf(int number) { return Store::get().production.inputs.at(number - 1).key; }

  show::Rundown& rundown() { return show::Rundown::get(); }
  // Replaces the rundown's segments.
  void segments(std::vector<show::Segment> list) {
    rundown().edit([&](show::RundownData& d) { d.segments = list; });
  }
  static show::Segment seg(const std::string& name, double seconds, const std::string& input = {}) {
    show::Segment s;
    s.name = name;
    s.duration = seconds;
    s.input = input;
    return s;
  }
  void advance(double ms) { clock->advance(ms); }
  std::string run(const std::string& fn, const std::string& value = {}) {
    return engine->functions().execute(makeCall(fn, {}, value));
  }
  std::string failure(const std::string& fn, const std::string& value = {},
                      CallOrigin origin = CallOrigin::Local) {
    try {
      engine->functions().execute(makeCall(fn, {}, value), origin);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // The names of the recorded calls, joined by spaces.
  std::string callNames() const {
    std::string out;
    for (const FunctionCall& c : calls) out += (out.empty() ? "" : " ") + c.function();
    return out;
  }

  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  ManualClock* clock = nullptr;
  std::unique_ptr<ModuleContext> context;
  ModuleHost modules;
  FunctionEngine::HookId observer = 0;
  std::vector<FunctionCall> calls;
};

}  // namespace brv::test
