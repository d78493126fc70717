// Fixture of the scoreboard tests: a fresh production, an engine on a manual
// clock (wall clock 2026-06-01 12:00:00 UTC), the scoreboard and prompter
// modules started as the application starts them, and a count of the Last Preset writes.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <string>

#include "app/paths.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_clock.h"
#include "engine/module.h"
#include "show/prompter/prompter_module.h"
#include "show/prompter/prompter_runtime.h"
#include "show/prompter/ui/prompter_ui_module.h"
#include "show/scoreboard/score_clock.h"
#include "show/scoreboard/score_functions.h"
#include "show/scoreboard/score_params.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/scoreboard_module.h"
#include "show/scoreboard/ui/scoreboard_ui_module.h"
#include "state/api_error.h"
#include "state/function_call.h"
#include "test_support.h"

namespace brv::test {

inline constexpr std::int64_t kScoreNoon = 1780315200000;

// A clock that moves only when the test moves it, read by the sources'
// render threads as well (the engine's time is read on any thread).
class SharedManualClock : public EngineClock {
 public:
  SharedManualClock(double elapsedMs, std::int64_t wallMs)
      : elapsedMs_(elapsedMs), wallMs_(wallMs) {}
  double elapsedMs() const override { return elapsedMs_.load(); }
  std::int64_t wallMs() const override { return wallMs_.load(); }
  void advance(double ms) {
    elapsedMs_.fetch_add(ms);
    wallMs_.fetch_add(static_cast<std::int64_t>(ms));
  }
  void setWallMs(std::int64_t ms) { wallMs_.store(ms); }

 private:
  std::atomic<double> elapsedMs_;
  std::atomic<std::int64_t> wallMs_;
};

class ScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.filePath("data"));
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    scoreboard::forgetScoreRts();
    prompter::forgetPromptRts();
    scoreboard::scoreSaver() = [this] { ++saves; };
    engine = std::make_unique<Engine>();
    auto owned = std::make_unique<SharedManualClock>(100000, kScoreNoon);
    clock = owned.get();
    engine->setClock(std::move(owned));
    context = std::make_unique<ModuleContext>(
        ModuleContext{Store::get(), *engine, engine->sourceTypes()});
    modules.start({{"scoreboard", &scoreboard::init, &scoreboard::shutdown},
                   {"scoreboard_ui", &scoreboard::initUi, &scoreboard::shutdownUi},
                   {"prompter", &prompter::init, &prompter::shutdown},
                   {"prompter_ui", &prompter::initUi, &prompter::shutdownUi}},
                  *context);
  }
  void TearDown() override {
    modules.stop();
    Store::get().production = ProductionState();
    processPending();
    scoreboard::forgetScoreRts();
    prompter::forgetPromptRts();
  }

  // Adds a scoreboard input with the record given (as its params).
  std::string addBoard(const std::string& key, const scoreboard::ScoreParams& p) {
    return addTyped(key, "Scoreboard", json(p));
  }
  std::string addTyped(const std::string& key, const std::string& type, json params) {
    Store& store = Store::get();
    InputState in;
    in.key = key;
    in.title = key;
    in.type = type;
    if (!params.is_null()) in.source.params = std::move(params);
    store.production.inputs.push_back(in);
    store.renumber();
    return key;
  }
  // Runs a function; "" on success, else its error text.
  std::string run(const std::string& name, const std::string& value = {},
                  const std::string& input = {}) {
    FunctionCall call = makeCall(name, input, value);
    if (value.empty()) call.erase("Value");
    if (input.empty()) call.erase("Input");
    std::string error;
    engine->functions().tryExecute(call, &error);
    return error;
  }
  scoreboard::ScoreParams params(const std::string& key) { return scoreboard::scoreParams(key); }
  // Moves both clocks on and lets posted steps run.
  void advance(double ms) {
    clock->advance(ms);
    processPending();
  }

  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  SharedManualClock* clock = nullptr;
  std::unique_ptr<ModuleContext> context;
  ModuleHost modules;
  int saves = 0;
};

}  // namespace brv::test
