// Fixture of the switching, tally and fade tests: a fresh production, an
// engine in virtual time, and recorders in the automation slots that log
// what the switches asked of playback and triggers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_clock.h"
#include "engine/switching/automation.h"
#include "engine/switching/frame_steps.h"
#include "engine_test_support.h"

namespace brv::test {

class SwitchingTest : public ::testing::Test {
 protected:
  SwitchingTest() {
    resetProduction();
    auto owned = std::make_unique<ManualClock>(10000);
    clock = owned.get();
    engine.setClock(std::move(owned));
    installRecorders();
  }
  ~SwitchingTest() override { switching::automation() = {}; }

  Store& store() { return Store::get(); }
  ProductionState& production() { return Store::get().production; }
  InputState& input(const std::string& key) { return *Store::get().input(key); }

  // Adds inputs with these keys (titled like the keys).
  void addInputs(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) addInput(key, key);
  }
  // Adds a Mix input with an empty mix record.
  void addMix(const std::string& key) { addInput(key, key, "Mix").mix = MixState(); }

  void setMain(std::optional<std::string> preview, std::optional<std::string> active) {
    production().preview = std::move(preview);
    production().active = std::move(active);
  }

  // One frame's switching, overlay and fade steps after `ms` of virtual time.
  switching::FrameStepResult frame(double ms) {
    clock->advance(ms);
    const double now = engine.now();
    switching::FrameStepResult r = engine.switcher().stepTransitions(now);
    const switching::FrameStepResult overlays = engine.switcher().overlays().step(now);
    r.changed = r.changed || overlays.changed;
    const switching::FrameStepResult ftb = engine.switcher().stepFadeToBlack(now);
    const switching::FrameStepResult fades = engine.switcher().stepAudioFades(now);
    r.changed = r.changed || ftb.changed || fades.changed;
    r.rebuildAudio = ftb.rebuildAudio || fades.rebuildAudio;
    return r;
  }

  // Takes the recorded automation and clears the record.
  std::vector<std::string> takeLog() { return std::exchange(log, {}); }

  Engine engine;
  ManualClock* clock = nullptr;
  std::vector<std::string> log;

 private:
  // Play and pause also write the playing state, as playback does, so the
  // automation's "already running" test sees it.
  void installRecorders() {
    switching::Automation& a = switching::automation();
    a = {};
    a.play = [this](Engine&, const std::string& key) {
      log.push_back("play " + key);
      if (InputState* in = store().input(key)) in->state = "Running";
    };
    a.pause = [this](Engine&, const std::string& key) {
      log.push_back("pause " + key);
      if (InputState* in = store().input(key)) in->state = "Paused";
    };
    a.restart = [this](Engine&, const std::string& key) { log.push_back("restart " + key); };
    a.selectIndex = [this](Engine&, const std::string& key, int index) {
      log.push_back("select " + key + " " + std::to_string(index));
      if (InputState* in = store().input(key)) in->selectedIndex = index;
    };
    a.fireTrigger = [this](Engine&, const std::string& key, const std::string& event) {
      log.push_back(event + " " + key);
    };
  }
};

}  // namespace brv::test
