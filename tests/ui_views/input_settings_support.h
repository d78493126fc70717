// The fixture of the Input Settings tests: a fresh production of three
// inputs and a recording of the functions the pages run.
#pragma once

#include <QPointer>
#include <QTemporaryDir>

#include "app/paths.h"
#include "app/store.h"
#include "engine/engine.h"
#include "state/function_call.h"
#include "test_support.h"
#include "ui/inputsettings/input_settings_window.h"

namespace brv::test {

class InputSettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    store.setSettingsSaveDelayMs(0);
    store.production = ProductionState();
    store.settings = AppSettings();
    for (const char* k : {"a", "b", "c"}) {
      InputState in;
      in.key = k;
      in.title = std::string("Input ") + k;
      in.type = "Colour";
      store.production.inputs.push_back(in);
    }
    store.renumber();
    processPending();
    observer = Engine::get().functions().addObserver([this](const FunctionCall& call) {
      calls << QString::fromStdString(call.function() + "|" + call.value());
    });
  }
  void TearDown() override {
    Engine::get().functions().removeObserver(observer);
    for (const char* k : {"a", "b", "c"})
      if (auto* w = inputSettingsWindow(k)) delete w;
    processPending();
  }
  InputSettingsWindow* open(const std::string& key, const QString& tab = QString()) {
    openInputSettings(Engine::get(), key, tab);
    processPending();
    return inputSettingsWindow(key);
  }
  // One turn: the store's notice, then the window's refresh.
  void settle() {
    processPending();
    processPending();
  }

  QTemporaryDir dir;
  Store& store = Store::get();
  QStringList calls;
  FunctionEngine::HookId observer = 0;
};

}  // namespace brv::test
