/*
 * Covers the data side of a custom input's controls and ports. controlFromJson turns loose JSON
 * into a definition with a valid type, range and default, and coerce fits a value to that
 * definition or throws an ApiError with text for the user. setValue runs on top of both and stores
 * the result with the input. portsOf and controlsOf join what the user entered with what the
 * script declared in the status hub.
 */
#include <gtest/gtest.h>

#include "app/store.h"
#include "custom_test_support.h"
#include "sources/custom/control_model.h"
#include "sources/custom/status_hub.h"
#include "state/api_error.h"

namespace brv {
namespace {

using custom::coerce;
using custom::controlFromJson;
using nlohmann::json;

// Takes the extra members by value and adds the name and type last, so these two win over members
// of the same name.
json typeOf(const std::string& type, json extra = json::object()) {
  extra["name"] = "c";
  extra["type"] = type;
  return extra;
}

TEST(CustomControls, CoerceConvertsOrFailsWithTheUsersText) {
  struct Case {
    json control;
    json value;
    json want;  // null: fails with `error`
    std::string error;
  };
  // With no range given the slider runs from 0 to 1, here in quarters.
  const json slider = typeOf("slider", {{"step", 0.25}});
  const json choice = typeOf("choice", {{"options", {"Low", "Mid", "High"}}});
  // Slider values snap to the nearest step: 0.3 is 1.2 steps and goes to 0.25, 0.375 is 1.5 steps
  // and goes up to 0.5. "0.9x" counts as 0.9, 3.6 steps, and becomes 1.0. Not-a-number and a
  // number too large for a double are refused, not clamped. A choice matches its text without
  // regard to case or outer spaces, or takes a number from 1, where 1.5 lands on the second
  // option. An xy pair clamps 1.5 to 1.0 but must have exactly two parts.
  const std::vector<Case> cases = {
      {slider, 0.3, 0.25, ""},
      {slider, 0.375, 0.5, ""},
      {slider, "0.9x", 1.0, ""},
      {slider, "x", nullptr, "Value must be a number"},
      {slider, "nan", nullptr, "Value must be a number"},
      {slider, "1e400", nullptr, "Value must be a number"},
      {typeOf("toggle"), "YES", true, ""},
      {typeOf("toggle"), "", false, ""},
      {typeOf("toggle"), "2", true, ""},
      {typeOf("toggle"), "maybe", nullptr, "Value must be On or Off"},
      {choice, " mid ", "Mid", ""},
      {choice, "3", "High", ""},
      {choice, 1.5, "Mid", ""},
      {choice, 0, nullptr, "Value must be one of the control's options (or its number, from 1)"},
      {choice, 4, nullptr, "Value must be one of the control's options (or its number, from 1)"},
      {typeOf("color"), "red", "#FF0000", ""},
      {typeOf("color"), "#0a0b0c", "#0A0B0C", ""},
      {typeOf("color"), 12, nullptr, "Value must be a colour (#RRGGBB)"},
      {typeOf("xy"), "0.2; 1.5", json::array({0.2, 1.0}), ""},
      {typeOf("xy"), json::array({0.1}), nullptr, "Value must be x,y (0..1)"},
      {typeOf("xy"), "1,2,3", nullptr, "Value must be x,y (0..1)"},
      {typeOf("text"), 5, "5", ""},
  };
  for (const Case& c : cases) {
    const custom::ControlDef control = controlFromJson(c.control, false);
    SCOPED_TRACE(c.control.dump() + " <- " + c.value.dump());
    if (c.want.is_null()) {
      try {
        coerce(control, c.value);
        // Reached just when coerce returns, so a value that is wrongly accepted fails the case.
        ADD_FAILURE() << "no error";
      } catch (const ApiError& e) {
        EXPECT_EQ(e.what(), c.error);
      }
    } else {
      EXPECT_EQ(coerce(control, c.value), c.want);
    }
  }
}

TEST(CustomControls, ReadingNormalisesRangesDefaultsAndTypes) {
  // A name alone is enough: the type falls back to slider, the label to the name and the default
  // to the lower end, 0.
  const auto gain = controlFromJson({{"name", "gain"}}, true);
  EXPECT_EQ(gain.type, "slider");
  EXPECT_EQ(gain.label, "gain");
  EXPECT_EQ(gain.defaultValue, 0.0);
  EXPECT_TRUE(gain.declared);
  const auto number = controlFromJson(typeOf("number"), false);
  EXPECT_EQ(number.min, -1e9);
  EXPECT_EQ(number.step, 1);
  // Without a default the minimum is used, which for a number control is far below zero.
  EXPECT_EQ(number.defaultValue, -1e9);
  // The ends are the wrong way round and get swapped to 0 and 10; the default of 20 is then
  // clamped to 10.
  const auto knob = controlFromJson(typeOf("knob", {{"min", 10}, {"max", 0}, {"default", 20}}), false);
  EXPECT_EQ(knob.min, 0);
  EXPECT_EQ(knob.max, 10);
  EXPECT_EQ(knob.defaultValue, 10.0);
  // The 3 is dropped because options must be strings. The default "b" does not match "B", as case
  // counts here, unlike in coerce, so the first option takes its place.
  const auto choice = controlFromJson(typeOf("choice", {{"options", {"A", 3, "B"}}, {"default", "b"}}), false);
  EXPECT_EQ(choice.options, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(choice.defaultValue, "A");
  EXPECT_EQ(controlFromJson(typeOf("dial"), false).type, "slider");
  // Members of the wrong type count as missing.
  const auto odd = controlFromJson({{"name", 5}, {"type", "knob"}, {"min", "x"}}, false);
  EXPECT_TRUE(odd.name.empty());
  EXPECT_EQ(odd.min, 0);
}

TEST(CustomControls, SetValueStoresConvertedValuesOnlyWhenTheyChange) {
  test::freshProduction();
  test::customInput({{"controls", json::array({{{"name", "gain"}, {"type", "slider"}},
                                               {{"name", "go"}, {"type", "button"}}})}});
  Store& store = Store::get();
  custom::setValue("cu", "gain", "0.5");
  EXPECT_EQ(custom::paramsOf("cu")["values"]["gain"], 0.5);
  // Cleared by hand, so that the flag shows whether the next call alone marks the production as
  // changed.
  store.production.unsaved = false;
  // The text "0.5" was stored as a number, so this is the same value and must not count as an
  // edit.
  custom::setValue("cu", "gain", 0.5);
  EXPECT_FALSE(store.production.unsaved);
  EXPECT_THROW(custom::setValue("cu", "gain", "loud"), ApiError);
  // The failed conversion threw before anything was stored, so the old value still stands.
  EXPECT_EQ(custom::paramsOf("cu")["values"]["gain"], 0.5);
  custom::setValue("cu", "go", "off");  // a button: nothing stored
  EXPECT_FALSE(custom::paramsOf("cu")["values"].contains("go"));
  try {
    custom::setValue("cu", "nosuch", 1);
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "No control named \"nosuch\"");
  }
}

TEST(CustomControls, UserPortsAndControlsMergeWithTheScriptsDeclarations) {
  test::freshProduction();
  // Plays the script's part: one video port and one knob, put in the hub under the input's key
  // without a process running.
  custom::Hub::get().setStatus("cu", [](custom::Status& s) {
    s.ports = {{"cam", "video", "Camera", true}};
    s.controls = {controlFromJson({{"name", "gain"}, {"type", "knob"}}, true)};
  }, false);
  // The "cam" without a kind is a video port and falls together with the script's. The audio "cam"
  // stays apart, since kind and name together tell ports apart. "x" becomes video and the nameless
  // port is dropped, which leaves three.
  test::customInput({{"ports", json::array({{{"name", "cam"}}, {{"name", "cam"}, {"kind", "audio"}},
                                            {{"name", "x"}, {"kind", 7}}, {{"name", ""}}})},
                     {"controls", json::array({{{"name", "gain"}, {"type", "toggle"}},
                                               {{"name", "t"}, {"type", "text"}}})}});
  const auto ports = custom::portsOf("cu");
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[1].kind, "audio");
  EXPECT_EQ(ports[2].kind, "video");  // a kind that is not a string
  const auto controls = custom::controlsOf("cu");
  ASSERT_EQ(controls.size(), 2u);
  // Both sides have a "gain"; the user's toggle replaces the script's knob and is not marked as
  // declared.
  EXPECT_EQ(controls[0].type, "toggle");
  EXPECT_FALSE(controls[0].declared);
  const auto choices = custom::sourceChoices("cu", "video");
  ASSERT_EQ(choices.size(), 8u);
  EXPECT_EQ(choices.back(), (std::pair<std::string, std::string>{"This input's own picture (feedback)", "in:cu"}));
}

}  // namespace
}  // namespace brv
