// The multi-box layout catalogue: its numbers for the default spacing, the
// clamping of the options, fill and fit, the forgiving lookup, the stored
// options and the inputs an input's layers show.
#include <gtest/gtest.h>

#include "app/module_ext.h"
#include "workspace/layouts/layout_catalog.h"
#include "workspace_fixture.h"

using namespace brv;
using namespace brv::workspace;

namespace {

void expectBox(const Box& b, double x, double y, double w, double h) {
  EXPECT_NEAR(b.x, x, 1e-9);
  EXPECT_NEAR(b.y, y, 1e-9);
  EXPECT_NEAR(b.w, w, 1e-9);
  EXPECT_NEAR(b.h, h, 1e-9);
}

// The reference points into the list passed in and lives no longer than that list. A caller that
// passes a temporary catalogue must copy the result or finish with it in the same statement.
const LayoutDef& named(const std::vector<LayoutDef>& list, const char* name) {
  const LayoutDef* def = findLayout(list, name);
  EXPECT_NE(def, nullptr) << name;
  return *def;
}

}  // namespace

TEST(LayoutCatalog, DefaultSpacingGivesTheKnownBoxes) {
  const auto list = layoutCatalog(LayoutOptions{});
  ASSERT_EQ(list.size(), 21u);
  EXPECT_EQ(list.front().name, "Full");
  EXPECT_EQ(list.back().name, "Interview");
  // Two columns share what the margins and the gap leave: (1 - 2 * 0.03 - 0.012) / 2 = 0.464.
  // Vertically both spacings are multiplied by kAspect, which leaves 0.436 for a row.
  expectBox(named(list, "Grid 2x2").boxes[0], 0.03, 0.03 * kAspect, 0.464, 0.436);
  const LayoutDef& side = named(list, "Side by Side");
  // Width and height are equal shares of the picture, and the pair is centred vertically: (1 -
  // 0.464) / 2 = 0.268. The second box starts at 0.03 + 0.464 + 0.012 = 0.506.
  expectBox(side.boxes[0], 0.03, 0.268, 0.464, 0.464);
  expectBox(side.boxes[1], 0.506, 0.268, 0.464, 0.464);
  expectBox(named(list, "Split 2").boxes[0], 0.03, 0.03 * kAspect, 0.464, 1 - 2 * 0.03 * kAspect);
  // Box counts in catalogue order.
  const std::vector<std::size_t> counts{1, 2, 2, 3, 4, 2, 4, 6, 9, 10, 2,
                                        2, 2, 2, 3, 3, 4, 5, 6, 3, 2};
  for (std::size_t i = 0; i < list.size(); ++i)
    EXPECT_EQ(list[i].boxes.size(), counts[i]) << list[i].name;
}

TEST(LayoutCatalog, OptionsAreClampedAndPictureInPictureIgnoresThem) {
  LayoutOptions wide, limit, negative, none;
  wide.gap = 0.5;
  limit.gap = 0.1;
  negative.margin = -1;
  none.margin = 0;
  // Exact comparison is enough here: an option beyond its limit must end in the same arithmetic as
  // the limit itself. x reacts to horizontal spacing, h to vertical.
  const auto same = [](const std::vector<LayoutDef>& a, const std::vector<LayoutDef>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
      for (std::size_t j = 0; j < a[i].boxes.size(); ++j)
        if (a[i].boxes[j].x != b[i].boxes[j].x || a[i].boxes[j].h != b[i].boxes[j].h) return false;
    return true;
  };
  EXPECT_TRUE(same(layoutCatalog(wide), layoutCatalog(limit)));
  EXPECT_TRUE(same(layoutCatalog(negative), layoutCatalog(none)));
  // Copied, because the temporary catalogue is gone after this statement.
  const auto pip = named(layoutCatalog(wide), "PiP Bottom Right");
  // The small picture has a margin of its own: 1 - 0.035 - 0.28 = 0.685 across, and the same sum
  // with 0.035 * kAspect down.
  expectBox(pip.boxes[1], 0.685, 1 - 0.035 * kAspect - 0.28, 0.28, 0.28);
  expectBox(named(layoutCatalog(LayoutOptions{}), "PiP Bottom Right").boxes[1], 0.685,
            1 - 0.035 * kAspect - 0.28, 0.28, 0.28);
}

TEST(LayoutCatalog, BoxPositionFillsOrFits) {
  const Box split = named(layoutCatalog(LayoutOptions{}), "Split 2").boxes[0];
  const Position fill = boxPosition(split, true);
  // Filling takes the larger side as zoom, here the height of about 0.8933, and crops the width to
  // what the box shows: 0.464 / 0.8933 = 0.5194, so (1 - 0.5194) / 2 = 0.2403 goes on each side.
  EXPECT_NEAR(fill.zoom, 1 - 2 * 0.03 * kAspect, 1e-9);
  EXPECT_NEAR(fill.cropX1, 0.240299, 1e-6);
  EXPECT_NEAR(fill.cropX2, 0.759701, 1e-6);
  EXPECT_DOUBLE_EQ(fill.cropY1, 0);
  EXPECT_DOUBLE_EQ(fill.cropY2, 1);
  // Pan runs from -1 to 1 across the picture: the box centre 0.03 + 0.232 = 0.262 becomes 2 *
  // 0.262 - 1 = -0.476.
  EXPECT_NEAR(fill.panX, -0.476, 1e-9);
  EXPECT_NEAR(fill.panY, 0, 1e-9);
  const Position fit = boxPosition(split, false);
  // Fitting takes the smaller side as zoom, so nothing has to be cropped.
  EXPECT_NEAR(fit.zoom, 0.464, 1e-9);
  EXPECT_EQ(fit.cropX1, 0);
  EXPECT_EQ(fit.cropX2, 1);
  EXPECT_NEAR(fit.panX, -0.476, 1e-9);
  for (const bool f : {true, false}) {
    const Position full = boxPosition({0, 0, 1, 1}, f);
    EXPECT_EQ(full, Position());
    // A box without size still gets a small positive zoom instead of zero.
    EXPECT_DOUBLE_EQ(boxPosition({0.5, 0.5, 0, 0}, f).zoom, 0.001);
  }
}

TEST(LayoutCatalog, NamesAreFoundWithoutCaseOrSpaces) {
  const auto list = layoutCatalog(LayoutOptions{});
  for (const char* query : {"grid2x2", "GRID 2X2", "Grid 2x2"})
    EXPECT_EQ(findLayout(list, query), &list[6]);
  EXPECT_EQ(findLayout(list, "sidebyside"), &list[1]);
  EXPECT_EQ(findLayout(list, "pip bottom right"), &list[10]);
  EXPECT_EQ(findLayout(list, "Grid 4x4"), nullptr);
  EXPECT_EQ(findLayout(list, ""), nullptr);
  // Blanks do not count in a query, so this is the empty name again, which matches no layout.
  EXPECT_EQ(findLayout(list, "   "), nullptr);
}

TEST(LayoutCatalog, OptionsComeFromTheSettingsBlob) {
  test::WorkspaceFixture f;
  EXPECT_DOUBLE_EQ(savedOptions().gap, 0.012);
  setSettingsExt("layouts", "not an object");
  EXPECT_DOUBLE_EQ(savedOptions().margin, 0.03);
  // Each key is read on its own: the margin of the wrong type falls back to its default while the
  // gap beside it is taken.
  setSettingsExt("layouts", {{"gap", 0.05}, {"margin", "wide"}, {"fill", 1}});
  const LayoutOptions o = savedOptions();
  EXPECT_DOUBLE_EQ(o.gap, 0.05);
  EXPECT_DOUBLE_EQ(o.margin, 0.03);
  EXPECT_TRUE(o.fill);
  LayoutOptions stored;
  stored.gap = 0.5;  // stored unclamped
  stored.borderColour = "#102030";
  stored.fill = false;
  saveOptions(stored);
  // Clamping belongs to layoutCatalog, so the stored value comes back as it was written.
  EXPECT_DOUBLE_EQ(savedOptions().gap, 0.5);
  EXPECT_EQ(savedOptions().borderColour, "#102030");
  EXPECT_FALSE(savedOptions().fill);
}

TEST(LayoutCatalog, LayerInputsSkipTheInputItselfAndEmptyLayers) {
  InputState in;
  in.key = "k";
  in.layers.resize(4);
  EXPECT_TRUE(layerInputs(in).empty());
  in.layers[0].input = "k";
  in.layers[1].input = "a";
  in.layers[2].input = "b";
  // A disabled layer still counts, and an input shown twice is listed twice, in layer order.
  in.layers[2].enabled = false;
  in.layers[3].input = "a";
  EXPECT_EQ(layerInputs(in), (std::vector<std::string>{"a", "b", "a"}));
}
