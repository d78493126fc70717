// The shortcut service on a loopback MIDI back end and a fed gamepad
// source, without timers, with probe functions that record their calls, a
// virtual clock for the failure toast and a list of the toasts shown.
#pragma once

#include <QApplication>
#include <memory>
#include <vector>

#include "app/store.h"
#include "control/shortcuts/loopback_midi.h"
#include "control/shortcuts/shortcuts.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {

struct FedGamepads : gamepad::Source {
  std::vector<gamepad::State> states;
  std::vector<gamepad::State> poll() override { return states; }
};

// The calls the probe functions received, in order.
inline std::vector<FunctionCall>& probeCalls() {
  static std::vector<FunctionCall> calls;
  return calls;
}

// "ProbeCut", "ProbeFader", "ProbeVolume" record their call; "ProbeFail"
// fails with "probe failed".
inline void registerProbes() {
  static bool done = false;
  if (done) return;
  done = true;
  std::vector<FunctionDef> defs;
  for (const char* name : {"ProbeCut", "ProbeFader", "ProbeVolume", "ProbeFail"}) {
    FunctionDef def;
    def.name = name;
    def.parameters = {"Input", "Value", "Duration", "Mix"};
    def.owner = "test";
    const bool fails = std::string(name) == "ProbeFail";
    def.handler = [fails](Engine&, const CallArgs& args) {
      if (fails) throw ApiError("probe failed");
      probeCalls().push_back(args.call);
    };
    defs.push_back(def);
  }
  registerFunctions("Test", defs);
}

inline Shortcut keyBinding(const std::string& key, const std::string& fn,
                           std::vector<std::string> modifiers = {}) {
  Shortcut s;
  s.key = key;
  s.fn = fn;
  s.modifiers = std::move(modifiers);
  return s;
}

inline Shortcut midiBinding(const std::string& type, int channel, int note, const std::string& fn,
                            const std::string& key = {}) {
  Shortcut s;
  s.key = key;
  s.fn = fn;
  s.midi = ShortcutMidi{channel, note, type};
  return s;
}

class ShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProduction();
    registerProbes();
    probeCalls().clear();
    auto midi = std::make_unique<LoopbackMidi>();
    loopback = midi.get();
    auto pads = std::make_unique<FedGamepads>();
    gamepads = pads.get();
    Shortcuts::Devices devices;
    devices.midi = std::move(midi);
    devices.gamepads = std::move(pads);
    devices.timers = false;
    service.init(engine, Store::get(), std::move(devices));
    service.setClock([this] { return now; });
    service.setToast([this](const QString& text, int) { toasts << text; });
    loopback->takeSent();
  }
  void TearDown() override { service.shutdown(); }

  std::vector<Shortcut>& bindings() { return Store::get().settings.shortcuts; }
  // The Value of each probe call so far.
  std::vector<std::string> values() const {
    std::vector<std::string> list;
    for (const FunctionCall& c : probeCalls()) list.push_back(c.param("Value"));
    return list;
  }
  std::vector<std::string> functions() const {
    std::vector<std::string> list;
    for (const FunctionCall& c : probeCalls()) list.push_back(c.param("Function"));
    return list;
  }
  void midiIn(std::vector<std::uint8_t> bytes) {
    loopback->inject(bytes);
    processPending();
  }

  Engine engine;
  Shortcuts service;
  LoopbackMidi* loopback = nullptr;
  FedGamepads* gamepads = nullptr;
  qint64 now = 100000;
  QStringList toasts;
};

}  // namespace brv::test
