// Mix contexts: choosing one by the Mix parameter, their numbers, and their
// Preview and Active pair.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine_test_support.h"

namespace brv {
namespace {

using test::addInput;

class EngineMixContext : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProduction();
    addInput("cam", "Camera");
    addInput("mixA", "Mix 2", "Mix").mix = MixState();
    addInput("blank", "Blank", "Blank");
    addInput("mixB", "Mix 3", "Mix").mix = MixState();
  }
  Engine engine;
};

TEST_F(EngineMixContext, MixParameterSelectsAContext) {
  struct Case {
    const char* mix;
    const char* expected;
  };
  const Case cases[] = {{"", "main"},
                        {"0", "main"},
                        {"-1", "main"},
                        {"main", "main"},
                        {"abc", "main"},
                        {"1", "mixA"},
                        {" 2", "mixB"},
                        {"2nd", "mixB"},
                        {"+2", "mixB"},
                        {"3", "main"},
                        {"99999999999999999999", "main"}};
  for (const Case& c : cases) EXPECT_EQ(engine.switcher().mixContextFor(c.mix), c.expected) << c.mix;
}

TEST_F(EngineMixContext, MixNumbersCountTheMainMixAsOne) {
  EXPECT_EQ(engine.switcher().mixNumber("main"), 1);
  EXPECT_EQ(engine.switcher().mixNumber("mixA"), 2);
  EXPECT_EQ(engine.switcher().mixNumber("mixB"), 3);
  EXPECT_EQ(engine.switcher().mixNumber("cam"), 1);
  EXPECT_EQ(engine.switcher().mixNumber("nothing"), 1);
}

TEST_F(EngineMixContext, VirtualDuplicatesAreNoMixContext) {
  auto& inputs = Store::get().production.inputs;
  InputState dup = inputs[1];
  dup.key = "dupA";
  dup.virtualOf = "mixA";
  inputs.insert(inputs.begin(), dup);
  Store::get().renumber();

  EXPECT_EQ(engine.switcher().mixContextFor("1"), "mixA");
  EXPECT_EQ(engine.switcher().mixContextFor("2"), "mixB");
  EXPECT_EQ(engine.switcher().mixNumber("mixA"), 2);
  EXPECT_EQ(engine.switcher().mixNumber("dupA"), 1);
}

TEST_F(EngineMixContext, PreviewAndActivePairs) {
  Store& store = Store::get();
  EXPECT_EQ(engine.switcher().previewAndActive("main"), Switcher::PreviewActive());

  engine.switcher().setPreviewAndActive("main", "cam", "blank");
  EXPECT_EQ(store.production.preview, "cam");
  EXPECT_EQ(store.production.active, "blank");
  EXPECT_EQ(engine.switcher().previewAndActive("main"), Switcher::PreviewActive("cam", "blank"));

  engine.switcher().setPreviewAndActive("mixB", std::nullopt, "cam");
  EXPECT_EQ(engine.switcher().previewAndActive("mixB"), Switcher::PreviewActive(std::nullopt, "cam"));
  EXPECT_EQ(store.input("mixB")->mix->active, "cam");

  engine.switcher().setPreviewAndActive("main", std::nullopt, std::nullopt);
  EXPECT_FALSE(store.production.preview.has_value());
  EXPECT_FALSE(store.production.active.has_value());
}

TEST_F(EngineMixContext, InputsWithoutAMixRecordHaveNoPairButStillMarkUnsaved) {
  Store& store = Store::get();
  store.production.unsaved = false;
  const ProductionState before = store.production;

  EXPECT_EQ(engine.switcher().previewAndActive("cam"), Switcher::PreviewActive());
  engine.switcher().setPreviewAndActive("cam", "blank", "blank");
  engine.switcher().setPreviewAndActive("nothing", "blank", "blank");

  EXPECT_TRUE(store.production.unsaved);
  store.production.unsaved = false;
  EXPECT_EQ(store.production, before);
}

}  // namespace
}  // namespace brv
