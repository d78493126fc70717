// Turning the Input text of a function call into an input.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine_test_support.h"

namespace brv {
namespace {

using test::addInput;

// Fills a fresh production with six inputs, points preview, active and one dynamic slot at some of
// them, then has the engine turn texts into inputs. Results are compared by key, with "(none)"
// standing for a null pointer, so a failed look-up shows as a readable mismatch.
class EngineResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    addInput("k1", "camera 1");
    addInput("k2", "Camera 2");
    addInput("k3", "Replay");
    addInput("k4", "dynamic1");
    addInput("k5", "1234567");
    addInput("k6", "dynamic5");
    Store::get().production.preview = "k2";
    Store::get().production.active = "k3";
    Store::get().production.dynamic.input = {std::nullopt, "k1", std::nullopt, std::nullopt};
  }

  std::string keyOf(const std::string& text, bool previewWhenEmpty = false) {
    InputState* in = engine.resolve(text, previewWhenEmpty);
    return in ? in->key : "(none)";
  }

  Engine engine;
};

TEST_F(EngineResolve, References) {
  struct Case {
    const char* text;
    const char* key;
  };
  // Several titles compete with other readings. "DYNAMIC2" is the second dynamic slot, which holds
  // k1. "dynamic1" names an empty slot and gives nothing, although k4 bears that title, while
  // "dynamic5" lies past the four slots and so finds k6 by title. "1234567" gives nothing in spite
  // of k5's title.
  const Case cases[] = {
      {" Camera 1 ", "k1"},  {"\t3\t", "k3"},        {"k2", "k2"},          {"camera", "k1"},
      {"DYNAMIC2", "k1"},    {"dynamic1", "(none)"}, {"dynamic5", "k6"},    {"dynamic", "k4"},
      {"-1", "k3"},          {"Output", "k3"},       {"ACTIVE", "k3"},      {"0", "k2"},
      {"Preview", "k2"},     {"00", "(none)"},       {"1234567", "(none)"}, {"", "(none)"},
      {"nothing", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(keyOf(c.text), c.key) << "'" << c.text << "'";
}

TEST_F(EngineResolve, EmptyTextMeansPreviewOnlyWhenAsked) {
  EXPECT_EQ(keyOf("", true), "k2");
  EXPECT_EQ(keyOf(" \t", true), "k2");
  EXPECT_EQ(keyOf("", false), "(none)");
  Store::get().production.preview.reset();
  EXPECT_EQ(keyOf("", true), "(none)");
  EXPECT_EQ(keyOf("preview"), "(none)");
}

TEST_F(EngineResolve, SpecialWordsFollowTheMainMixOnly) {
  // No input has this key, so a dangling active key must give null.
  Store::get().production.active = "gone";
  EXPECT_EQ(keyOf("output"), "(none)");
}

}  // namespace
}  // namespace brv
