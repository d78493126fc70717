// Shared by the workspace tools' tests: a fresh production with inputs, an
// engine on a clock that moves only when told, and its modules started as
// the application starts them.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "app/paths.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/function_call.h"
#include "state/input_state.h"

namespace brv::test {

inline InputState& wsInput(const std::string& key, const std::string& title,
                           const std::string& type = "Colour") {
  InputState in;
  in.key = key;
  in.title = title;
  in.type = type;
  Store::get().production.inputs.push_back(in);
  Store::get().renumber();
  return *Store::get().input(key);
}

inline LayerState wsLayer(const std::string& input) {
  LayerState layer;
  layer.input = input;
  return layer;
}

inline FunctionCall wsCall(const std::string& name,
                           std::map<std::string, std::string> params = {}) {
  FunctionCall call(name);
  for (auto& [k, v] : params) call.set(k, v);
  return call;
}

struct WorkspaceFixture {
  QTemporaryDir data;
  std::unique_ptr<Engine> engine;
  ManualClock* clock = nullptr;
  ModuleHost modules;

  explicit WorkspaceFixture(std::vector<Module> list = {}) {
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    Paths::setDataDirOverride(data.path());
    engine = std::make_unique<Engine>();
    auto manual = std::make_unique<ManualClock>(1000, 1'700'000'000'000);
    clock = manual.get();
    engine->setClock(std::move(manual));
    ModuleContext context{Store::get(), *engine, engine->sourceTypes()};
    modules.start(list, context);
  }
  ~WorkspaceFixture() {
    modules.stop();
    engine.reset();
    Paths::setDataDirOverride(QString());
  }
  std::string run(const std::string& name, std::map<std::string, std::string> params = {}) {
    return engine->functions().execute(wsCall(name, std::move(params)));
  }
  // The message of the failure a call gives, empty when it succeeds.
  std::string failure(const std::string& name, std::map<std::string, std::string> params = {}) {
    try {
      run(name, std::move(params));
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
};

}  // namespace brv::test
