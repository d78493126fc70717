// Fixture of the picture, layer, audio, bus, PTZ and title function tests:
// a fresh production with three inputs (Colour "a" and "b", a Title "t"
// with a text, an image and a colour field), an engine in virtual time and
// a call helper.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_clock.h"
#include "engine_test_support.h"
#include "state/api_error.h"

namespace brv::test {

class FunctionTest : public ::testing::Test {
 protected:
  FunctionTest() {
    resetProduction();
    auto owned = std::make_unique<ManualClock>(10000);
    clock = owned.get();
    engine.setClock(std::move(owned));
    addInput("a", "Red");
    addInput("b", "Blue");
    InputState& t = addInput("t", "Title", "Title");
    TitleState title;
    title.fields = {field("Headline", "Text", "one"), field("Logo", "Image", "logo.png"),
                    field("Back", "Color", "#000000"), field("Sub", "Text", "two")};
    t.gt = title;
    Store::get().production.preview = "a";
  }

  static TitleField field(const std::string& name, const std::string& type, const std::string& value) {
    TitleField f;
    f.name = name;
    f.type = type;
    f.value = value;
    return f;
  }

  // Runs a function; the extra map adds parameters such as SelectedName.
  std::string run(const std::string& fn, const std::string& input = {}, const std::string& value = {},
                  const std::map<std::string, std::string>& extra = {}) {
    FunctionCall call = makeCall(fn, input, value);
    for (const auto& [k, v] : extra) call.set(k, v);
    return engine.functions().execute(call);
  }
  // The message of the failure of a call, or "" when it succeeds.
  std::string failure(const std::string& fn, const std::string& input = {},
                      const std::string& value = {}) {
    try {
      run(fn, input, value);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  InputState& in(const std::string& key) { return *Store::get().input(key); }
  ProductionState& production() { return Store::get().production; }
  MixerState& mixer() { return Store::get().production.audio; }
  TitleState& title() { return *in("t").gt; }

  Engine engine;
  ManualClock* clock = nullptr;
};

}  // namespace brv::test
