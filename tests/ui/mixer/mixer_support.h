// The mixer panel's tests: a fresh production and settings, inputs with
// sound, bus devices, and the named functions the strips run, recorded as
// "Name Input Value".
#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/store.h"
#include "engine/engine.h"
#include "test_support.h"

namespace brv::test {

class MixerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Layout and application preferences live in the data folder: each test
    // keeps its own, so tests running side by side do not share one file.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    qputenv("XDG_DATA_HOME", config_.path().toUtf8());
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    Store::get().setSettingsSaveDelayMs(1 << 30);
    observer_ = Engine::get().functions().addObserver([this](const FunctionCall& call) {
      std::string line = call.function();
      if (call.has("Input")) line += " " + call.input();
      if (call.has("Value")) line += " " + call.value();
      calls.push_back(line);
    });
  }
  void TearDown() override {
    Engine::get().functions().removeObserver(observer_);
    processPending();
  }

  static InputState& addSoundInput(const std::string& key, const std::string& title,
                                   const std::string& type = "AudioFile") {
    InputState in;
    in.key = key;
    in.type = type;
    in.title = title;
    in.hasAudio = true;
    auto& inputs = Store::get().production.inputs;
    in.number = int(inputs.size()) + 1;
    inputs.push_back(in);
    return inputs.back();
  }

  static void setBusDevices(const std::string& letters, bool showAll = false) {
    Store::get().updateSettings([&](AppSettings& s) {
      AudioOut AudioBusOutputs::*const buses[] = {
          &AudioBusOutputs::A, &AudioBusOutputs::B, &AudioBusOutputs::C, &AudioBusOutputs::D,
          &AudioBusOutputs::E, &AudioBusOutputs::F, &AudioBusOutputs::G};
      for (int i = 0; i < 7; ++i)
        (s.audioOutputs.buses.*buses[i]).device =
            letters.find(char('A' + i)) != std::string::npos ? "Enabled" : "None";
      s.audioOutputs.showAllBusButtons = showAll;
    });
  }

  std::vector<std::string> calls;

 private:
  QTemporaryDir config_;
  FunctionEngine::HookId observer_{};
};

}  // namespace brv::test
