// The layout functions through the function engine, as every control path
// calls them: their errors, stepping through the layouts with wrap-around,
// swaps, putting an input into a layer and creating a composition.
#include <gtest/gtest.h>

#include <tuple>

#include "app/module_ext.h"
#include "workspace/layouts/layout_functions.h"
#include "workspace/layouts/layouts_module.h"
#include "workspace/layouts/ui/layouts_ui_module.h"
#include "workspace/layouts/morph.h"
#include "workspace_fixture.h"

using namespace brv;
using namespace brv::workspace;

namespace {

struct LayoutFunctions : ::testing::Test {
  test::WorkspaceFixture f{{{"workspace_layouts", &layouts::init, &layouts::shutdown},
                            {"workspace_layouts_ui", &layouts::initUi, &layouts::shutdownUi}}};
  // Gives the box exactly count layers showing in0, in1 and so on. Inputs that exist already are
  // reused, so one test can call this several times with different counts.
  void showing(int count) {
    InputState& box = test::wsInput("box", "Box");
    box.layers.clear();
    for (int i = 0; i < count; ++i) {
      const std::string key = "in" + std::to_string(i);
      if (!Store::get().input(key)) test::wsInput(key, "Input " + std::to_string(i));
      // The box is looked up by key again because adding an input just above may have moved the
      // inputs in the store.
      Store::get().input("box")->layers.push_back(test::wsLayer(key));
    }
  }
  // Reads the recorded layout name, which is empty as long as no layout was recorded for the box.
  std::string applied() { return currentLayoutName("box"); }
  const std::vector<LayerState>& layers() { return Store::get().input("box")->layers; }
};

}  // namespace

TEST_F(LayoutFunctions, ApplyRefusesBadCallsWithoutWriting) {
  showing(3);
  // auto drops the reference that layers() returns, so this is a snapshot that later writes to the
  // store cannot change.
  const auto before = layers();
  for (const char* duration : {"inf", "-5", "1e9"})
    EXPECT_EQ(
        f.failure("LayoutApply", {{"Input", "box"}, {"Value", "Grid 2x2"}, {"Duration", duration}}),
        "Duration must be a number of milliseconds from 0 to 5000")
        << duration;
  EXPECT_EQ(f.failure("LayoutApply", {{"Input", "box"}, {"Value", "Grid 9x9"}}),
            "Unknown layout: Grid 9x9");
  // in0 exists but has no layers of its own, which is a different answer from an input that is not
  // found.
  EXPECT_EQ(f.failure("LayoutApply", {{"Input", "in0"}, {"Value", "Full"}}),
            "The input has no layers to arrange");
  EXPECT_EQ(f.failure("LayoutApply", {{"Input", "nothing"}, {"Value", "Full"}}), "Input not found");
  // Checked after the whole run of refused calls: none of them may have touched a layer, the
  // record or the morphs.
  EXPECT_EQ(layers(), before);
  EXPECT_TRUE(applied().empty());
  EXPECT_EQ(runningMorphs(), 0u);
  // An empty failure text means the call succeeded. The loosely typed name is recorded in its
  // catalogue spelling.
  EXPECT_EQ(f.failure("LayoutApply", {{"Input", "box"}, {"Value", " grid 2X2"}}), "");
  EXPECT_EQ(applied(), "Grid 2x2");
  // The duration may carry its unit: 800ms is read as 800 and starts a morph.
  f.run("LayoutApply", {{"Input", "box"}, {"Value", "Split 3"}, {"Duration", "800ms"}});
  EXPECT_EQ(runningMorphs(), 1u);
}

TEST_F(LayoutFunctions, NextAndPreviousWrapAmongLayoutsWithRoom) {
  showing(2);
  struct Step {
    const char* function;
    const char* from;
    const char* to;
  };
  // Two layers step among the layouts with exactly two boxes, so Full with its one box is passed
  // over. Without a record, next begins at the first match and previous at the last; stepping past
  // either end wraps round.
  for (const Step& s : std::vector<Step>{{"LayoutNext", "", "Side by Side"},
                                         {"LayoutPrevious", "", "Interview"},
                                         {"LayoutNext", "Split 2", "Split 2 Vertical"},
                                         {"LayoutNext", "Interview", "Side by Side"},
                                         {"LayoutPrevious", "Side by Side", "Interview"}}) {
    // Writes the record directly, since stepping starts from the recorded name and not from how
    // the layers lie. A null value clears it for the rows without a starting layout.
    setPresetExt("layouts",
                 s.from[0] ? nlohmann::json{{"inputs", {{"box", s.from}}}} : nlohmann::json(),
                 false);
    f.run(s.function, {{"Input", "box"}, {"Duration", "0"}});
    EXPECT_EQ(applied(), s.to) << s.function << " after " << s.from;
  }
  // No layout has exactly seven boxes, so every larger one is a candidate: the grids with nine and
  // ten boxes take turns.
  showing(7);
  f.run("LayoutNext", {{"Input", "box"}});
  EXPECT_EQ(applied(), "Grid 3x3");
  f.run("LayoutNext", {{"Input", "box"}});
  EXPECT_EQ(applied(), "Grid 5x2");
  f.run("LayoutNext", {{"Input", "box"}});
  EXPECT_EQ(applied(), "Grid 3x3");
  // The largest layout has ten boxes, so eleven layers leave nothing to step to.
  showing(11);
  EXPECT_EQ(f.failure("LayoutNext", {{"Input", "box"}}), "No layout has room for all layers");
}

TEST_F(LayoutFunctions, DisabledLayersStillCountForTheNextLayout) {
  showing(5);
  f.run("LayoutApply", {{"Input", "box"}, {"Value", "Grid 2x2"}});
  // Grid 2x2 has four boxes, so the fifth layer is switched off but stays in the list.
  EXPECT_FALSE(layers()[4].enabled);
  f.run("LayoutNext", {{"Input", "box"}, {"Duration", "0"}});
  // All five layers are counted, which leads to a layout with five boxes. Counting only the four
  // enabled ones would keep choosing four-box layouts, and the fifth layer would never come back.
  EXPECT_EQ(applied(), "1 + 4 Right");
  EXPECT_TRUE(layers()[4].enabled);
}

TEST_F(LayoutFunctions, SwapsReadTheirLayerNumbers) {
  showing(2);
  EXPECT_EQ(f.failure("LayoutSwap", {{"Input", "box"}, {"Value", "2"}}),
            "Value must be two layer numbers, e.g. 1,2");
  // Layer numbers start at 1 and must differ: with two layers, 0 and 3 are both outside the range.
  for (const char* value : {"1,1", "0,2", "1,3"})
    EXPECT_EQ(f.failure("LayoutSwap", {{"Input", "box"}, {"Value", value}}),
              "Invalid layer numbers")
        << value;
  // inf does read as a number, so it passes the parsing and is refused by the range check, with
  // the other message.
  EXPECT_EQ(f.failure("SwapLayerAnimated", {{"Input", "box"}, {"Value", "1,2,inf"}}),
            "Duration must be a number of milliseconds from 0 to 5000");
  // A part that does not read as a number is refused, quoted: not layer 0
  // or a morph of 1 ms.
  for (const auto& [fn, value, answer] :
       {std::tuple{"SwapLayerAnimated", "a,2", "Value is not a number: a"},
        {"SwapLayerAnimated", "1,2,slow", "Value is not a number: slow"},
        {"SetLayerAnimated", "x,in2", "Value is not a number: x"},
        {"LayoutSwap", "1,b", "Value is not a number: b"}})
    EXPECT_EQ(f.failure(fn, {{"Input", "box"}, {"Value", value}}), answer) << fn << " " << value;
  EXPECT_EQ(f.failure("LayoutNext", {{"Input", "box"}, {"Duration", "soon"}}),
            "Duration must be a number of milliseconds from 0 to 5000");
  // None of the refused calls above may have left a morph running.
  EXPECT_EQ(runningMorphs(), 0u);
  f.run("SwapLayerAnimated", {{"Input", "box"}, {"Value", "1,2,0"}});
  EXPECT_EQ(runningMorphs(), 1u);
  // Steps are measured on the fixture's clock, so it has to move before stepMorphs can finish
  // anything.
  f.clock->advance(1);
  stepMorphs();
  EXPECT_EQ(runningMorphs(), 0u);  // 0 counts as 1 ms
  // Catalogue names that had no handler before are served now.
  EXPECT_FALSE(findFunction("SwapLayerAnimated")->notBuilt);
  EXPECT_FALSE(findFunction("SetLayerAnimated")->notBuilt);
}

TEST_F(LayoutFunctions, SetLayerAnimatedSwapsWithTheLayerShowingTheSource) {
  showing(5);
  test::wsInput("cam2", "Camera 2");
  // The fifth layer now shows the source that is about to be asked for in the third.
  Store::get().input("box")->layers[4].input = "cam2";
  // The source is found by its title. As another layer shows it already, the two layers trade
  // places instead of showing it twice: in2 moves to the fifth.
  f.run("SetLayerAnimated", {{"Input", "box"}, {"Value", "3,Camera 2"}});
  // The inputs change places only when the swap ends; without a duration in the value, 500 ms are
  // enough for that.
  f.clock->advance(500);
  stepMorphs();
  EXPECT_EQ(layers()[2].input, "cam2");
  EXPECT_EQ(layers()[4].input, "in2");
  // Nobody else shows it: at once.
  test::wsInput("cam3", "Camera 3");
  f.run("SetLayerAnimated", {{"Input", "box"}, {"Value", "1,Camera 3"}});
  // Read without moving the clock, so the change cannot have waited for a morph.
  EXPECT_EQ(layers()[0].input, "cam3");
  EXPECT_EQ(f.failure("SetLayerAnimated", {{"Input", "box"}, {"Value", "11,Camera 3"}}),
            "Invalid layer number");
  EXPECT_EQ(f.failure("SetLayerAnimated", {{"Input", "box"}, {"Value", "1,Nobody"}}),
            "Input not found: Nobody");
  EXPECT_EQ(f.failure("SetLayerAnimated", {{"Input", "box"}, {"Value", "1"}}),
            "Value must be Index,Input[,Milliseconds]");
}

TEST_F(LayoutFunctions, CreateMakesAColourInputShowingTheInputs) {
  test::wsInput("r", "Red");
  test::wsInput("g", "Green");
  EXPECT_EQ(f.failure("LayoutCreate", {{"Value", "Side by Side|1,Nobody"}}),
            "Input not found: Nobody");
  EXPECT_EQ(f.failure("LayoutCreate", {{"Value", "Nothing|1,2"}}), "Unknown layout: Nothing|1,2");
  // Both refusals come before anything is created: only Red and Green are there.
  EXPECT_EQ(Store::get().production.inputs.size(), 2u);
  // The inputs follow the bar, separated by commas, with spaces around them ignored. 1 is the
  // number of the first input, Red, and Green is a title.
  f.run("LayoutCreate", {{"Value", "Side by Side| 1 ,Green"}});
  ASSERT_EQ(Store::get().production.inputs.size(), 3u);
  // This reference is good only until the next input is created, so it is not used after the
  // second LayoutCreate below.
  const InputState& made = Store::get().production.inputs.back();
  EXPECT_EQ(made.title, "Side by Side");
  EXPECT_EQ(made.type, "Colour");
  EXPECT_EQ(made.layers[0].input, "r");
  EXPECT_EQ(made.layers[1].input, "g");
  EXPECT_EQ(made.layers[0].position,
            boxPosition(findLayout(layoutCatalog({}), "Side by Side")->boxes[0], true));
  // Without a bar no inputs are named, and the composition starts with layers that show nothing.
  f.run("LayoutCreate", {{"Value", "Grid 2x2"}});
  EXPECT_TRUE(layerInputs(Store::get().production.inputs.back()).empty());
}
