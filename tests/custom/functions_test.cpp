/*
 * Runs the functions CustomSet, CustomTrigger and CustomReload against a production in the global
 * store, then reads the stored parameters back through paramsOf or compares the message of the
 * ApiError thrown. Every test begins with freshProduction, because the store outlives a test. The
 * last one parses the text of the route that describes the Custom inputs.
 */
#include <gtest/gtest.h>

#include "custom_test_support.h"
#include "sources/custom/control_model.h"
#include "sources/custom/custom_functions.h"
#include "state/api_error.h"

namespace brv {
namespace {

using nlohmann::json;

// Gives the message of the ApiError the call throws, or an empty string when the call returns. An
// exception of another type is not caught and fails the test.
std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ApiError& e) {
    return e.what();
  }
  return {};
}

// The minus sign in a-b must not be taken for the step form name-=number. Only gain has a default.
json controls() {
  return json::array({{{"name", "gain"}, {"type", "slider"}, {"default", 0.5}},
                      {{"name", "title"}, {"type", "text"}},
                      {{"name", "a-b"}, {"type", "text"}},
                      {{"name", "on"}, {"type", "toggle"}}});
}

double gain() { return custom::paramsOf("cu")["values"]["gain"].get<double>(); }

TEST(CustomFunctions, CustomSetReadsPlainAndStepForms) {
  test::freshProduction();
  test::customInput({{"controls", controls()}});
  // No value is stored yet, so the step starts from the default: 0.5 + 0.1 = 0.6. The spaces
  // around the text are dropped.
  custom::runFunction("CustomSet", "", " gain += 0.1 ");
  EXPECT_NEAR(gain(), 0.6, 1e-9);
  custom::runFunction("CustomSet", "", "gain-=0.2");
  EXPECT_NEAR(gain(), 0.4, 1e-9);
  // The number is read up to the x: 0.4 + 1.5 = 1.9, beyond the control's top of 1.
  custom::runFunction("CustomSet", "", "gain+=1.5x");
  EXPECT_EQ(gain(), 1.0);  // clamped by the control
  custom::runFunction("CustomSet", "", "a-b=3");
  EXPECT_EQ(custom::paramsOf("cu")["values"]["a-b"], "3");
  custom::runFunction("CustomTrigger", "Fx", "on");
  EXPECT_EQ(custom::paramsOf("cu")["values"]["on"], true);
}

TEST(CustomFunctions, BadValuesFailAndChangeNothing) {
  test::freshProduction();
  test::customInput({{"controls", controls()}});
  // The last text has 1,048,576 digits after the five characters of "gain=", hence 1,048,581
  // bytes. Both nan and 1e400, which is too large for a double, are refused as not being numbers.
  const std::pair<std::string, std::string> cases[] = {
      {"=5", "Value must be name=value"},
      {"gain", "Value must be name=value"},
      {"gain+=", "Value must be name+=number"},
      {"gain+=abc", "Value must be name+=number"},
      {"title+=1", "\"title\" is not a number"},
      {"nosuch+=1", "No control named \"nosuch\""},
      {"nosuch=1", "No control named \"nosuch\""},
      {"gain=nan", "Value must be a number"},
      {"gain=1e400", "Value must be a number"},
      {"gain=" + std::string(1 << 20, '1'), "Value too long: 1048581 bytes, at most 65536"},
  };
  for (const auto& [value, error] : cases)
    EXPECT_EQ(errorOf([&] { custom::runFunction("CustomSet", "", value); }), error) << value.substr(0, 20);
  // The refused calls must not even leave an empty values object behind.
  EXPECT_FALSE(custom::paramsOf("cu").contains("values"));
  EXPECT_EQ(errorOf([] { custom::runFunction("CustomTrigger", "", ""); }),
            "Value missing: the name of a button or toggle");
  EXPECT_EQ(errorOf([] { custom::runFunction("CustomTrigger", "", "title"); }),
            "\"title\" is not a button");
}

TEST(CustomFunctions, TheInputIsResolvedOrTheOnlyCustomInputTaken) {
  test::freshProduction();
  EXPECT_EQ(errorOf([] { custom::runFunction("CustomReload", "", ""); }), "No Custom input");
  InputState colour;
  colour.key = "co";
  colour.title = "Red";
  colour.type = "Colour";
  Store::get().production.inputs.push_back(colour);
  test::customInput({});
  // An empty input name takes the only Custom input, and the Colour input does not count as one.
  // Two spaces are not empty: they are looked up as a name and find nothing.
  EXPECT_EQ(errorOf([] { custom::runFunction("CustomReload", "", ""); }), "");
  EXPECT_EQ(errorOf([] { custom::runFunction("CustomReload", "Red", ""); }),
            "Input is not a Custom input");
  EXPECT_EQ(errorOf([] { custom::runFunction("CustomReload", "Nothing", ""); }), "Input not found");
  EXPECT_EQ(errorOf([] { custom::runFunction("CustomReload", "  ", ""); }), "Input not found");
  test::customInput({}, "cu2");
  EXPECT_EQ(errorOf([] { custom::runFunction("CustomReload", "", ""); }),
            "Input missing (there are several Custom inputs)");
}

TEST(CustomFunctions, TheRouteListsEveryCustomInputWithItsMembersInOrder) {
  test::freshProduction();
  test::customInput({{"script", "example:invert.py"},
                     {"ports", json::array({{{"name", "main"}}, {{"name", "mic"}, {"kind", "audio"}}})},
                     {"assign", {{"video:main", "in:x"}}},
                     {"controls", controls()}});
  test::customInput({}, "cu2");
  // ordered_json keeps the members as the text has them; plain json would sort them by name and
  // hide a wrong order.
  const auto doc = nlohmann::ordered_json::parse(custom::routeBody());
  ASSERT_EQ(doc.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"key", "number", "title", "script", "state", "error",
                                            "python", "ms", "roundTripMs", "fps", "width", "height",
                                            "audio", "underruns", "outputGaps", "ports", "controls"}));
  EXPECT_EQ(doc[0]["script"], "example:invert.py");
  // A port without a kind counts as a picture port, so main finds its source under "video:main".
  // No entry exists for mic, which gives an empty string.
  EXPECT_EQ(doc[0]["ports"][0]["source"], "in:x");
  EXPECT_EQ(doc[0]["ports"][1]["source"], "");
  EXPECT_EQ(doc[0]["controls"][0]["value"], 0.5);
  EXPECT_EQ(doc[1]["key"], "cu2");
}

}  // namespace
}  // namespace brv
