// The multiview plan: the tiles of every layout preset against a golden
// file, and the rules for mixes, headings, meters, slots and colours.
#include <gtest/gtest.h>

#include "engine/plan/multiview_layouts.h"
#include "frame_fixture.h"
#include "plan_json.h"

namespace brv {
namespace {

using test::addInput;
using Levels = MeterPair;

// One line per tile: key | label | tally | levels.
json compactTiles(const MultiViewPlan& plan) {
  // A negative first level means the tile has no meters, and the fourth column is then left out.
  // QString::number keeps the levels short: 0.125 and 0.0625 on a mix output tile give "m | Output
  // (Mix 2) - Clip | 2 | 0.125 0.0625", where std::to_string would pad to six decimals.
  json lines = json::array();
  for (const MultiViewTile& t : plan.tiles) {
    std::string line = t.key + " | " + t.label + " | " + std::to_string(t.tally);
    if (t.levels[0] >= 0)
      line += " | " + QString::number(t.levels[0]).toStdString() + " " +
              QString::number(t.levels[1]).toStdString();
    lines.push_back(line);
  }
  return lines;
}

MultiViewCell cell(const std::string& type, const std::string& source) {
  MultiViewCell c;
  c.type = type;
  c.source = source;
  return c;
}

// Holds seven inputs and two multiviews, with tally and meter levels set by hand, so a plan can be
// asked for directly without running a frame.
class MultiviewPlanTest : public test::EngineFrameTest {
 protected:
  void SetUp() override {
    addInput("k1", "Camera 1", "Camera");
    addInput("k2", "Camera 2", "Camera");
    addInput("k3", "Slides", "Colour");
    addInput("k4", "Clip", "Video");
    addInput("k5", "Guest", "Colour");
    addInput("k6", "Remote", "Colour");
    addInput("k7", "Graphics", "Colour");
    production().preview = "k1";
    production().active = "k2";
    store().settings.outputs.multiView.resize(2);
    // Each slot names its source another way: a number, "Input" with a number, a title in other
    // letter case, a None cell that still has a key, and a name that matches no input.
    settings().slots = {cell("Input", "3"), cell("Input", "Input5"), cell("Camera", "camera 2"),
                        cell("None", "k1"), cell("Input", "nothing by this name")};
    engine->switcher().setTally({"k2", "k4"}, {"k1", "k3"});
    // Master and bus B differ so that a tile's levels tell which one was read. The values are
    // exact binary fractions, which lets the tests compare floats with plain equality.
    MeterLevels levels;
    levels.master = {0.5f, 0.25f};
    levels.buses['B'] = {0.125f, 0.0625f};
    engine->mix().setMeterLevels(levels);
  }

  MultiViewSettings& settings(int index = 0) {
    return store().settings.outputs.multiView[static_cast<std::size_t>(index)];
  }
  // The true forces a plan although nothing shows the multiview. The result is dereferenced
  // unchecked, so the index must be 0 or 1. Each call plans anew, so a setting changed between two
  // calls takes effect in the second.
  MultiViewPlan plan(int index = 0) { return *engine->planner().multiviewPlan(index, true); }
};

TEST_F(MultiviewPlanTest, EveryLayoutPreset) {
  json all = json::array();
  // Running to the size of the table brings a newly added preset into the golden file, which then
  // has to be rewritten.
  for (int preset = 0; preset < static_cast<int>(kMultiviewLayouts.size()); ++preset) {
    settings().preset = preset;
    const MultiViewPlan p = plan();
    EXPECT_EQ(p.tiles.size(), kMultiviewLayouts[static_cast<std::size_t>(preset)].cells.size());
    all.push_back({{"preset", preset},
                   {"name", kMultiviewLayouts[static_cast<std::size_t>(preset)].name},
                   {"tiles", compactTiles(p)}});
  }
  test::expectGolden(all, "plan_multiview_presets.json");
}

// Tiles come from the nearest preset in the table: 40 gives the last one with 25 cells, -3 the
// first with 10. The layout field keeps the number as set. Preset 0 itself starts with preview and
// output, but -3 starts with the first slot, k3.
TEST_F(MultiviewPlanTest, PresetsOutsideTheTableAreClampedForTheTiles) {
  settings().preset = 40;
  MultiViewPlan p = plan();
  EXPECT_EQ(p.layout, 40);
  EXPECT_EQ(p.tiles.size(), 25u);   // "5 x 5"
  EXPECT_EQ(p.tiles[0].key, "k3");  // no preview and output tiles
  settings().preset = -3;
  p = plan();
  EXPECT_EQ(p.layout, -3);
  EXPECT_EQ(p.tiles.size(), 10u);
  EXPECT_EQ(p.tiles[0].key, "k3");
}

TEST_F(MultiviewPlanTest, OnlyWhenWantedOrForced) {
  EXPECT_FALSE(engine->planner().multiviewPlan(0, false));
  engine->planner().setMultiviewWanted(true);
  EXPECT_TRUE(engine->planner().multiviewPlan(0, false));
  EXPECT_TRUE(engine->planner().multiviewPlan(1, false));
  // Forcing does not get round the range check: with two multiviews, 2 is one past the end and
  // yields no plan.
  EXPECT_FALSE(engine->planner().multiviewPlan(2, true));
  EXPECT_FALSE(engine->planner().multiviewPlan(-1, true));
}

// A view of one multiview (a fullscreen output showing it) draws that one
// only; a user that does not say which draws both.
TEST_F(MultiviewPlanTest, EachIsPlannedWhileSomethingShowsIt) {
  FramePlanner& planner = engine->planner();
  const ViewKind first{.kind = ViewKind::kMultiView, .key = {}, .index = 0};
  engine->addViewInterest(first);
  // The wanted flags follow interests and users only when this is called, so it has to come after
  // each change and before an unforced multiviewPlan.
  planner.updateMultiviewWanted();
  EXPECT_TRUE(planner.multiviewPlan(0, false));
  EXPECT_FALSE(planner.multiviewPlan(1, false));
  planner.addMultiviewUser();
  planner.updateMultiviewWanted();
  EXPECT_TRUE(planner.multiviewPlan(1, false));
  planner.removeMultiviewUser();
  engine->removeViewInterest(first);
  planner.updateMultiviewWanted();
  EXPECT_FALSE(planner.multiviewPlan(0, false));
  EXPECT_FALSE(planner.multiviewPlan(1, false));
}

TEST_F(MultiviewPlanTest, ShowInputsOnlyListsInputsInOrder) {
  settings().showInputsOnly = true;
  const MultiViewPlan p = plan();
  ASSERT_EQ(p.tiles.size(), 10u);
  // The slots from SetUp are ignored: the first one names input 3, yet tile 2 shows k1. The offset
  // of 2 skips preview and output, which leaves eight slots for seven inputs.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(p.tiles[static_cast<std::size_t>(i + 2)].key, "k" + std::to_string(i + 1));
  EXPECT_EQ(p.tiles[9].key, "");  // beyond the last input: blank
  EXPECT_EQ(p.tiles[9].tally, 0);
}

TEST_F(MultiviewPlanTest, SlotSourceInputTwelve) {
  // Fills the list up to twelve inputs, so that a two-digit number after "Input" has something to
  // find.
  for (int i = 8; i <= 12; ++i) addInput("k" + std::to_string(i), "Input " + std::to_string(i));
  settings().slots = {cell("Input", "Input12")};
  const MultiViewPlan p = plan();
  EXPECT_EQ(p.tiles[2].key, "k12");
  EXPECT_EQ(p.tiles[2].label, "12 Input 12");
}

TEST_F(MultiviewPlanTest, InputHeadingsWithoutAPreview) {
  settings().headings = "Input";
  production().preview.reset();
  const MultiViewPlan p = plan();
  EXPECT_EQ(p.tiles[0].key, "preview");
  EXPECT_EQ(p.tiles[0].label, "");
  EXPECT_EQ(p.tiles[0].tally, 1);
  EXPECT_EQ(p.tiles[1].label, "2 Camera 2");
}

TEST_F(MultiviewPlanTest, FollowingAMixInput) {
  InputState& mix = addInput("m", "Studio B", "Mix");
  mix.mix = MixState();
  mix.mix->preview = "k3";
  mix.mix->active = "k4";
  // Mix 2 selects the first Mix input, here m, which is the eighth input in the list.
  settings().mix = 2;
  settings().meters = "Bus B";
  settings().showInputsOnly = true;
  const MultiViewPlan p = plan();
  EXPECT_EQ(p.tiles[0].key, "k3");
  EXPECT_EQ(p.tiles[0].label, "Preview (Mix 2) - Slides");
  EXPECT_EQ(p.tiles[0].tally, 1);
  // The output tile shows the Mix input itself, while its label names the input active inside it,
  // Clip.
  EXPECT_EQ(p.tiles[1].key, "m");
  EXPECT_EQ(p.tiles[1].label, "Output (Mix 2) - Clip");
  EXPECT_EQ(p.tiles[1].tally, 2);
  EXPECT_EQ(p.tiles[1].levels, (Levels{0.125f, 0.0625f}));
  // The Mix input's own slot tile is not metered.
  EXPECT_EQ(p.tiles[9].key, "m");
  // Tile 9 is the eighth slot and so also shows m. Meters belong to the output tile, not to the
  // key, hence -1 here.
  EXPECT_EQ(p.tiles[9].levels, (Levels{-1, -1}));

  // A Mix input without a preview.
  mix.mix->preview.reset();
  // Unlike on the main mix, a missing preview leaves the key empty, and the heading loses its
  // title part.
  EXPECT_EQ(plan().tiles[0].label, "Preview (Mix 2)");
  EXPECT_EQ(plan().tiles[0].key, "");
}

TEST_F(MultiviewPlanTest, MetersBesideTheOutputTile) {
  // Only "Bus " followed by a single letter picks a bus; "Bus" and "Bus BB" fall back to the
  // master levels. A bus without levels reads 0, not -1, so its meter still counts as present.
  const std::pair<const char*, Levels> cases[] = {
      {"Master", {0.5f, 0.25f}}, {"Bus B", {0.125f, 0.0625f}},
      {"Bus C", {0, 0}},  // no levels kept for that bus
      {"Bus", {0.5f, 0.25f}},    {"Bus BB", {0.5f, 0.25f}},
  };
  for (const auto& [meters, levels] : cases) {
    SCOPED_TRACE(meters);
    settings().meters = meters;
    const MultiViewPlan p = plan();
    EXPECT_EQ(p.tiles[1].levels, levels);
    EXPECT_EQ(p.tiles[0].levels, (Levels{-1, -1}));
  }
}

TEST_F(MultiviewPlanTest, ColoursAndTitles) {
  struct Case {
    const char* preview;
    const char* output;
    const char* previewWant;
    const char* outputWant;
  };
  // Two particular colours, in either letter case, and an empty setting give the standard #E08000
  // and #C00000. Other colours pass through unchanged, and preview and output are decided
  // separately, as the third row shows.
  const Case cases[] = {
      {"#FF8C00", "#006400", "#E08000", "#C00000"},
      {"#ff8c00", "", "#E08000", "#C00000"},
      {"", "#123456", "#E08000", "#123456"},
      {"#00FF00", "#FF0000", "#00FF00", "#FF0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preview);
    store().settings.display.previewColour = c.preview;
    store().settings.display.outputColour = c.output;
    const MultiViewPlan p = plan();
    EXPECT_EQ(p.previewColour, c.previewWant);
    EXPECT_EQ(p.programColour, c.outputWant);
  }
  EXPECT_TRUE(plan().titlesOnTop);
  settings().titleLocation = "Bottom";
  EXPECT_FALSE(plan().titlesOnTop);
}

TEST(MultiviewLayouts, TableAndBigCells) {
  ASSERT_EQ(kMultiviewLayouts.size(), 12u);
  // The counts are in table order, and a preset number is a position in that table, so moving an
  // entry changes what a stored number shows.
  const std::size_t cells[] = {10, 6, 14, 18, 4, 9, 16, 8, 2, 12, 26, 25};
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(kMultiviewLayouts[i].cells.size(), cells[i]) << i;
  EXPECT_EQ(kMultiviewLayouts[7].name, "Output Large + 6 Inputs");
  // The presets without preview and output tiles are 4, 5, 6 and 11, the plain grids of 4, 9, 16
  // and 25 cells. In the others the first two tiles are taken, so preset 7 has 8 cells for 6
  // inputs.
  const bool po[] = {true, true, true, true, false, false, false, true, true, true, true, false};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(multiviewHasPO(i), po[i]) << i;
  // Numbers outside the table count as having no preview and output, which fits the clamped
  // presets starting with a slot.
  EXPECT_FALSE(multiviewHasPO(-1));
  EXPECT_FALSE(multiviewHasPO(12));
}

}  // namespace
}  // namespace brv
