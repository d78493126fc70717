// A function given an Input that names no input acts on nothing: every
// function that takes Input answers "Input not found" and leaves the
// program, the Preview, the overlays and the dynamic slots as they were;
// an empty Input keeps its meaning (the Preview).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/catalog/catalog_restore_point.h"
#include "engine/catalog/function_catalog.h"
#include "engine/functions/stingers.h"
#include "state/api_error.h"
#include "state/defaults.h"
#include "state/vocab/picture_tables.h"
#include "switching_fixture.h"

namespace brv {
namespace {

using PA = Switcher::PreviewActive;

class MissingInput : public test::SwitchingTest {
 protected:
  void SetUp() override {
    stingers::installAutomation();
    addInputs({"a", "b", "c"});
    ProductionState& p = production();
    p.overlaySettings = defaultProduction().overlaySettings;
    p.transitions = {TransitionSlot{"Fade", 500}, TransitionSlot{"Wipe", 1200},
                     TransitionSlot{"Zoom", 800}, TransitionSlot{"Cube", 900}};
    p.dynamic.input = {std::string("c"), std::nullopt, std::string("c"), std::nullopt};
    setMain("b", "a");
  }

  // The answer of `call`, "" when it was done.
  std::string answer(const FunctionCall& call) {
    try {
      engine.functions().execute(call, CallOrigin::Tcp);
      return "";
    } catch (const ApiError& e) {
      return e.what();
    }
  }

  // What is on air: program, Preview, each overlay's input and phase, the
  // dynamic slots and any running transition.
  std::string onAir() {
    const ProductionState& p = production();
    std::string text = p.active.value_or("-") + "/" + p.preview.value_or("-");
    for (const OverlayState& o : p.overlays) text += " " + o.input.value_or("-") + ":" + o.phase;
    for (const auto& slot : p.dynamic.input) text += " " + slot.value_or("-");
    if (engine.switcher().transitionOf(kMainMix)) text += " running";
    return text;
  }
};

std::vector<std::string> takersOfAnInput() {
  std::vector<std::string> names(kTransitionEffects.list().begin(),
                                 kTransitionEffects.list().end());
  for (int n = 1; n <= 8; ++n) {
    names.push_back("Stinger" + std::to_string(n));
    names.push_back("OverlayInput" + std::to_string(n));
    names.push_back("OverlayInput" + std::to_string(n) + "In");
  }
  for (int n = 1; n <= 4; ++n) {
    names.push_back("Transition" + std::to_string(n));
    names.push_back("SetDynamicInput" + std::to_string(n));
  }
  return names;
}

TEST_F(MissingInput, EveryTakerOfAnInputAnswersNotFoundAndChangesNothingOnAir) {
  const std::string before = onAir();
  for (const std::string& name : takersOfAnInput()) {
    for (const char* reference : {"99", "nothing", "Dynamic2", " 42 "}) {
      SCOPED_TRACE(name + " Input=" + reference);
      EXPECT_EQ(answer(makeCall(name, reference)), "Input not found");
      frame(2000);
      EXPECT_EQ(onAir(), before);
    }
  }
}

TEST_F(MissingInput, AnEmptyInputStillMeansThePreview) {
  for (const char* blank : {"", "  "}) {
    SCOPED_TRACE(std::string("Input=\"") + blank + "\"");
    setMain("b", "a");
    EXPECT_EQ(answer(makeCall("Cut", blank)), "");
    EXPECT_EQ(engine.switcher().previewAndActive(kMainMix), PA("a", "b"));
  }
  setMain("b", "a");
  EXPECT_EQ(answer(makeCall("OverlayInput3In")), "");
  EXPECT_EQ(production().overlays[2].input, "b");
}

// Every reference the dispatcher reads reaches the handler as the input it
// found: a number, a title, "Preview" and a dynamic slot alike.
TEST_F(MissingInput, EveryReferenceReachesTheHandlerAsTheInputItNames) {
  const FunctionCatalogRestorePoint catalog;
  std::vector<std::string> seen;
  FunctionDef echo;
  echo.name = "TestMissingInputEcho";
  echo.parameters = {"Input"};
  echo.owner = "test";
  echo.handler = [&seen](Engine&, const CallArgs& args) {
    seen.push_back(args.call.input() + "=" + (args.input ? args.input->key : "-"));
  };
  registerFunctions("General", {echo});
  for (const char* reference : {"3", "c", "C", "Preview", "0", "Dynamic1", "", "-1"})
    EXPECT_EQ(answer(makeCall("TestMissingInputEcho", reference)), "") << reference;
  EXPECT_EQ(seen,
            (std::vector<std::string>{"c=c", "c=c", "c=c", "b=b", "b=b", "c=c", "=-", "a=a"}));
}

}  // namespace
}  // namespace brv
