// Test environment of the control API: the store in a temporary data
// folder, reset to a fresh production and settings for every test.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/paths.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "engine/engine.h"
#include "net/api.h"
#include "net/http/route_registry.h"
#include "net/read_snapshot.h"
#include "test_support.h"

namespace brv::test {

struct NetTest : ::testing::Test {
  QTemporaryDir dir;
  Store& store = Store::get();
  Engine& engine = Engine::get();
  std::vector<FunctionEngine::HookId> hooks;

  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    net::api::setEngine(&engine);
    store.production = ProductionState();
    store.settings = AppSettings();
    // The engine is the process-wide one: forget the tally and the activator
    // values of earlier tests.
    engine.switcher().clearTally();
    engine.activators().reset();
    // The production was replaced without a notice: a state snapshot an
    // earlier test published must not answer this test's reads.
    processPending();
    store.schedule();
    net::requireFreshSnapshot();
    HttpRouteRegistry::reset();
  }

  void TearDown() override {
    for (FunctionEngine::HookId id : hooks) engine.functions().removeCallHook(id);
    hooks.clear();
    processPending();
    HttpRouteRegistry::reset();  // routes of this test capture its locals
    // The way back of this test's remote changes ends with it, in its own
    // folder: its checkpoints are written before the folder goes, and the
    // store is closed, so no write, retry or check of it reaches (and
    // warns in) a later test.
    waitForCheckpoints();
    resetCheckpoints();
  }

  // Lets the engine take the named function: `run` gets the call, and may
  // throw to fail it.
  void addFunction(const std::string& name, std::function<void(const FunctionCall&)> run) {
    hooks.push_back(engine.functions().addCallHook([name, run](const std::string& fn, const FunctionCall& call) {
      if (fn != name) return false;
      run(call);
      return true;
    }));
  }

  InputState& addInput(std::string key, std::string title) {
    InputState in;
    in.key = std::move(key);
    in.title = std::move(title);
    in.number = static_cast<int>(store.production.inputs.size()) + 1;
    store.production.inputs.push_back(std::move(in));
    return store.production.inputs.back();
  }
};

}  // namespace brv::test
