// Shared fixtures of the generator tests: a fresh production, a clock the
// test moves by hand, and a wait for published frames.
#pragma once

#include <cstdint>
#include <string>

#include "app/store.h"
#include "sources/generators/gen_source.h"
#include "state/input_state.h"
#include "test_support.h"

namespace brv::test {

// Binds the generators' clocks to values the test sets.
struct ManualGenClock {
  double steadyMs = 1000000;
  std::int64_t wallMs = 1767225600000;  // 2026-01-01T00:00:00Z
  ManualGenClock() {
    auto& facts = gen::EngineFacts::current();
    facts = gen::EngineFacts{};
    facts.steadyMs = [this] { return steadyMs; };
    facts.wallMs = [this] { return wallMs; };
  }
  ~ManualGenClock() { gen::EngineFacts::current() = gen::EngineFacts{}; }
  void advance(double ms) {
    steadyMs += ms;
    wallMs += static_cast<std::int64_t>(ms);
  }
};

inline void freshProduction() {
  Store::get().production = ProductionState();
  Store::get().settings = AppSettings();
}

inline InputState& addGenInput(const std::string& key, const std::string& type, json params) {
  InputState in;
  in.key = key;
  in.title = key;
  in.type = type;
  in.source.params = std::move(params);
  Store::get().production.inputs.push_back(in);
  Store::get().renumber();
  return Store::get().production.inputs.back();
}

}  // namespace brv::test
