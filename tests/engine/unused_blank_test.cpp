// Which inputs count as unused blank placeholders.
#include <gtest/gtest.h>

#include "engine/unused_blank.h"
#include "engine_test_support.h"

namespace brv {
namespace {

class EngineUnusedBlank : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    test::addInput("blank", "Blank", "Blank");
    test::addInput("cam", "Camera", "Camera");
  }
  // Looked up on each use, because a test may run SetUp again and so replace the inputs; a
  // reference kept across that could be left dangling.
  InputState& blank() { return *Store::get().input("blank"); }
};

TEST_F(EngineUnusedBlank, APlainBlankIsUnused) { EXPECT_TRUE(isUnusedBlank(blank())); }

TEST_F(EngineUnusedBlank, AnythingThatGivesTheBlankAPurposeCounts) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"another type", [&] { blank().type = "Colour"; }},
      {"another title", [&] { blank().title = "Spare"; }},
      {"added as a blank", [&] { blank().userBlank = true; }},
      {"shows an input", [&] { blank().layers[3].input = "cam"; }},
      {"shown by an input", [&] { Store::get().input("cam")->layers[0].input = "blank"; }},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh production. Otherwise the changed type of the first case would
    // remain, and the later ones would pass whatever their own change did.
    SetUp();
    c.change();
    EXPECT_FALSE(isUnusedBlank(blank())) << c.what;
  }
  SetUp();
  // Assigns an empty string explicitly, so a reference that is present but names no input is told
  // apart from one that does.
  blank().layers[0].input = "";
  EXPECT_TRUE(isUnusedBlank(blank())) << "an empty layer reference";
}

}  // namespace
}  // namespace brv
