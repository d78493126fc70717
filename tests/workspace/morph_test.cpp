// Layouts applied at once and as morphs: the layers a layout arranges,
// disables and pads, the record of the layout, the eased steps on the
// engine's clock, and where a morph or a swap stopped early leaves them.
#include <gtest/gtest.h>

#include "app/module_ext.h"
#include "state/api_error.h"
#include "workspace/layouts/morph.h"
#include "workspace_fixture.h"

using namespace brv;
using namespace brv::workspace;

namespace {

// Five inputs and a box that shows them in order, on layers 0 to 4. The catalogue is a member
// because layout() hands out references into it.
struct MorphTest : ::testing::Test {
  test::WorkspaceFixture f;
  std::vector<LayoutDef> catalogue = layoutCatalog(LayoutOptions{});
  void SetUp() override {
    for (const char* k : {"a", "b", "c", "d", "e"}) test::wsInput(k, std::string("Cam ") + k);
    InputState& box = test::wsInput("box", "Box");
    box.layers.clear();
    for (const char* k : {"a", "b", "c", "d", "e"}) box.layers.push_back(test::wsLayer(k));
  }
  // Running morphs are kept outside the fixture, so they are stopped here, while the engine they
  // were started on still exists.
  void TearDown() override { stopMorphs(); }
  const std::vector<LayerState>& layers() { return Store::get().input("box")->layers; }
  const LayoutDef& layout(const char* name) { return *findLayout(catalogue, name); }
  // The clock moves first: the step made for the rendered frame reads the time from it.
  void frame(double ms) {
    f.clock->advance(ms);
    f.engine->frameRendered();
  }
};

}  // namespace

// Below the middle the curve is 4x³, so 0.25 gives 4 * 0.015625 = 0.0625; above it the mirror
// image, 1 - 4(1 - x)³, gives 0.9375 for 0.75.
TEST(MorphEase, CubicInAndOut) {
  for (const auto& [x, e] : std::vector<std::pair<double, double>>{
           {0, 0}, {0.25, 0.0625}, {0.5, 0.5}, {0.75, 0.9375}, {1, 1}})
    EXPECT_NEAR(easeInOut(x), e, 1e-12) << x;
}

TEST_F(MorphTest, AtOnceArrangesPadsDisablesAndRecords) {
  // Cleared first, so that the flag checked below can only come from applying the layout.
  Store::get().production.unsaved = false;
  applyLayout(*f.engine, "box", layout("Grid 2x2"), {"a", "b", "box"}, LayoutOptions{}, 0);
  // The five layers are padded to ten, and the added ones show no input.
  ASSERT_EQ(layers().size(), 10u);
  EXPECT_TRUE(layers()[0].enabled && layers()[1].enabled);
  EXPECT_EQ(layers()[1].position, boxPosition(layout("Grid 2x2").boxes[1], true));
  // Its own key leaves a layer unarranged; layers beyond keep their inputs, disabled.
  for (int i : {2, 3, 4}) EXPECT_FALSE(layers()[i].enabled) << i;
  EXPECT_EQ(layers()[4].input, "e");
  EXPECT_FALSE(layers()[7].input);
  EXPECT_TRUE(Store::get().production.unsaved);
  EXPECT_EQ(presetExt("layouts")["inputs"]["box"], "Grid 2x2");
  EXPECT_EQ(runningMorphs(), 0u);
  // An unknown input throws and is not quietly skipped.
  EXPECT_THROW(applyLayout(*f.engine, "none", layout("Full"), {}, {}, 0), ApiError);
}

TEST_F(MorphTest, MorphGlidesOnTheClockAndLeavingLayersShrink) {
  // Split 4 has room for four, so the fifth layer ends up disabled with its position untouched.
  applyLayout(*f.engine, "box", layout("Split 4"), {"a", "b", "c", "d", "e"}, LayoutOptions{}, 0);
  const Position old0 = layers()[0].position, old4 = layers()[4].position;
  // Switched on by hand, so that the next layout has two visible layers to remove, 3 and 4.
  Store::get().updateInput(
      "box", [](InputState& in) { in.layers[4].enabled = true; }, false);
  // Only three inputs are given for four boxes, so layers 3 and 4 both leave although the grid has
  // a place free.
  applyLayout(*f.engine, "box", layout("Grid 2x2"), {"a", "b", "c"}, LayoutOptions{}, 800);
  EXPECT_EQ(runningMorphs(), 1u);
  EXPECT_EQ(layers()[0].position, old0);  // the start: where it was
  EXPECT_TRUE(layers()[3].enabled);       // leaving, still shown
  const Position to0 = boxPosition(layout("Grid 2x2").boxes[0], true);
  // 200 of 800 ms is a quarter of the time, but after easing only 0.0625 of the way.
  frame(200);  // x = 0.25
  EXPECT_NEAR(layers()[0].position.panX, old0.panX + (to0.panX - old0.panX) * 0.0625, 1e-9);
  frame(600);  // done
  EXPECT_EQ(runningMorphs(), 0u);
  EXPECT_EQ(layers()[0].position, to0);
  for (int i : {3, 4}) {
    EXPECT_FALSE(layers()[i].enabled) << i;
    EXPECT_DOUBLE_EQ(layers()[i].border.thickness, 0);
  }
  // A leaving layer shrinks only for show: once disabled it gets its old position back, ready to
  // be switched on again.
  EXPECT_EQ(layers()[4].position, old4);
}

TEST_F(MorphTest, CancelledMorphSettlesItsLeavingLayers) {
  applyLayout(*f.engine, "box", layout("Split 4"), {"a", "b", "c", "d"}, LayoutOptions{}, 0);
  const Position old3 = layers()[3].position;
  LayoutOptions thick;
  thick.border = 6;
  applyLayout(*f.engine, "box", layout("Split 2"), {"a", "b"}, thick, 1000);
  // Layers 2 and 3 have no place in Split 2 and start to leave.
  frame(500);
  EXPECT_LT(layers()[3].position.zoom, old3.zoom);  // shrinking
  // A new layout halfway: the first morph's leaving layer ends as it would have.
  applyLayout(*f.engine, "box", layout("Split 2"), {"a", "b"}, thick, 400);
  // No frame has been rendered since the second call, so applyLayout itself must have settled the
  // first morph.
  EXPECT_FALSE(layers()[3].enabled);
  EXPECT_EQ(layers()[3].position, old3);
  EXPECT_DOUBLE_EQ(layers()[3].border.thickness, 0);
  const double halfway = layers()[0].position.panX;
  // 1 of 400 ms eases to 4 * 0.0025³, practically nothing, so a larger jump would mean that the
  // new morph began somewhere else.
  frame(1);
  EXPECT_NEAR(layers()[0].position.panX, halfway, 0.01);  // goes on from where it stood
}

TEST_F(MorphTest, SwapExchangesPlacesAndRecordsOnlyWhenItEnds) {
  Store::get().updateInput(
      "box",
      [](InputState& in) {
        // The two layers must differ in crop, pan and zoom, or an exchange could not be told from
        // no change.
        in.layers[0].cropping = true;
        in.layers[1].position.panX = 0.5;
        in.layers[1].position.zoom = 0.25;
      },
      false);
  const Position p0 = layers()[0].position, p1 = layers()[1].position;
  EXPECT_THROW(swapLayersAnimated(*f.engine, "box", 1, 1, 500, false), ApiError);
  // The indexes here start at 0, so with five layers 5 is one too many.
  EXPECT_THROW(swapLayersAnimated(*f.engine, "box", 0, 5, 500, false), ApiError);
  // Stopped early: the crop flags go back.
  swapLayersAnimated(*f.engine, "box", 0, 1, 500, true);
  // The crop flag is off while the swap runs; cancelling has to put it back.
  EXPECT_FALSE(layers()[0].cropping);
  frame(100);
  cancelMorph("box");
  EXPECT_TRUE(layers()[0].cropping);
  EXPECT_FALSE(layers()[1].cropping);
  EXPECT_EQ(layers()[0].input, "a");  // not exchanged
  // Run to the end: the records change places.
  Store::get().updateInput(
      "box",
      [&](InputState& in) {
        // Both positions are set back by hand, as the cancelled swap had already run for 100 ms.
        in.layers[0].position = p0;
        in.layers[1].position = p1;
      },
      false);
  swapLayersAnimated(*f.engine, "box", 0, 1, 500, true);
  frame(500);
  EXPECT_EQ(layers()[0].input, "b");
  // The inputs have changed layers, but each layer ends in the place it had before: b now stands
  // where a stood.
  EXPECT_EQ(layers()[0].position, p0);
  EXPECT_EQ(layers()[1].input, "a");
  EXPECT_EQ(layers()[1].position, p1);
}

TEST_F(MorphTest, DurationsMustBeFiniteAndShort) {
  const auto before = layers();
  // NaN needs its own case because every comparison with it is false, so a plain test for too
  // large would let it through.
  for (const double ms : {std::numeric_limits<double>::infinity(), std::nan(""), 1e9, 5001.0})
    EXPECT_THROW(applyLayout(*f.engine, "box", layout("Full"), {"a"}, {}, ms), ApiError) << ms;
  EXPECT_EQ(layers(), before);
  EXPECT_EQ(runningMorphs(), 0u);
}
