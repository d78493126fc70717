/*
 * Checks how palette items are built from the store, the function table and the dialog, tool and
 * settings-tab registries. The tests first change that shared state and then call a builder,
 * because the builders read it at the moment of the call. Results are compared by index where the
 * order is under test, and by label, group or hint elsewhere.
 */
#include <gtest/gtest.h>

#include "app/registries/dialog_registry.h"
#include "app/registries/settings_tabs.h"
#include "control/palette/palette_fixture.h"

namespace brv::test {
namespace {

std::vector<QString> labelsOf(const std::vector<PaletteItem>& items) {
  std::vector<QString> labels;
  for (const PaletteItem& item : items) labels.push_back(item.label);
  return labels;
}

// Gives the first item with exactly this label, or null. The pointer refers into the caller's
// vector, so it lasts only as long as that vector is left unchanged.
const PaletteItem* itemLabelled(const std::vector<PaletteItem>& items, const QString& label) {
  for (const PaletteItem& item : items)
    if (item.label == label) return &item;
  return nullptr;
}

TEST(PaletteSources, TenItemsPerInputColouredByTheTally) {
  PaletteRig rig;
  // in1 is in both sets, in2 just in the second and in3 in neither, which gives the three colours
  // checked at the end.
  rig.engine.switcher().setTally({"in1"}, {"in1", "in2"});
  const std::vector<PaletteItem> items = buildPaletteItems();
  ASSERT_GE(items.size(), 30u);
  // With ten items per input, input n counted from 0 fills 10n to 10n + 9: the second begins at
  // 10, the third ends at 29 and the functions start at 30.
  EXPECT_EQ(items[0].label, "1 Colour 1 › Preview");
  EXPECT_EQ(items[9].label, "1 Colour 1 › Input Settings…");
  EXPECT_EQ(items[10].label, "2 Colour 2 › Preview");
  EXPECT_EQ(items[29].label, "3 Colour 3 › Input Settings…");
  EXPECT_EQ(items[30].group, "Functions");
  const PaletteItem& cut = items[1];
  EXPECT_EQ(cut.group, "Inputs");
  EXPECT_EQ(cut.detail, "Colour");
  EXPECT_EQ(cut.icon, "1");
  EXPECT_EQ(cut.action, (nlohmann::json{{"t", "input"}, {"key", "in1"}, {"a", "Cut"}}));
  const auto& display = Store::get().settings.display;
  EXPECT_EQ(items[0].colour, QColor(QString::fromStdString(display.outputColour)));  // program wins
  EXPECT_EQ(items[10].colour, QColor(QString::fromStdString(display.previewColour)));
  EXPECT_EQ(items[20].colour, QColor("#1A3C75"));
}

TEST(PaletteSources, FunctionBadgesComeFromTheFirstPlainShortcut) {
  PaletteRig rig;
  auto shortcut = [](const std::string& fn, const std::string& key, std::vector<std::string> mods = {}) {
    Shortcut s;
    s.fn = fn;
    s.key = key;
    s.modifiers = std::move(mods);
    return s;
  };
  auto& list = Store::get().settings.shortcuts;
  Shortcut withInput = shortcut("Cut", "C");
  withInput.input = "1";
  Shortcut disabled = shortcut("Cut", "D");
  disabled.disabled = true;
  Shortcut withValue = shortcut("Fade", "F");
  withValue.value = "x";
  // For Cut the list is tried in order: None, the shortcut with an input and the disabled one are
  // passed over, K with its modifiers wins, and J comes too late. Fade has just a shortcut with a
  // value, so its hint falls back to the category.
  list = {shortcut("Cut", "None"), withInput, disabled, shortcut("Cut", "K", {"Ctrl", "Shift"}),
          shortcut("Cut", "J"), withValue};
  const std::vector<PaletteItem> items = buildPaletteItems();
  const PaletteItem* cut = nullptr;
  const PaletteItem* fade = nullptr;
  for (const PaletteItem& item : items) {
    if (item.group != "Functions") continue;
    if (item.label == "Cut") cut = &item;
    if (item.label == "Fade") fade = &item;
  }
  ASSERT_TRUE(cut && fade);
  EXPECT_EQ(cut->hint, "Ctrl+Shift+K");
  EXPECT_EQ(cut->completion, "Cut ");
  EXPECT_EQ(cut->icon, "ƒ");
  EXPECT_FALSE(cut->detail.isEmpty());
  EXPECT_EQ(fade->hint, QString::fromStdString(findFunction("Fade")->category));
  EXPECT_EQ(cut->action, (nlohmann::json{{"t", "fn"}, {"p", {{"Function", "Cut"}}}, {"label", "Cut"}}));
}

TEST(PaletteSources, WindowItemsSkipNumberedAndInternalIdsAndSortSettingsLast) {
  PaletteRig rig;
  for (const char* id :
       {"fullscreen2", "foo:bar", "fooBarBaz", "asRunLog", "asrun", "loudness", "loudnessMeter"})
    DialogRegistry::add(id, [] {});
  ToolsMenuRegistry::add({"OSC Monitor", [] {}, "Elsewhere"});
  ToolsMenuRegistry::add({"As-Run Log", [] {}, "Insight"});
  ToolsMenuRegistry::add({"As Run Log", [] {}, "Insight"});
  ToolsMenuRegistry::add({"Loudness Meter", [] {}, "Insight"});
  SettingsTabRegistry::add({"Display", {}, {}, "auto"});
  const std::vector<PaletteItem> items = buildWindowItems();
  const std::vector<QString> labels = labelsOf(items);
  auto has = [&labels](const QString& l) { return std::count(labels.begin(), labels.end(), l); };
  EXPECT_EQ(has("Foo Bar Baz"), 1);
  // A window with two ids, or named two ways, is one entry.
  const auto named = [&labels](const QString& key) {
    return std::count_if(labels.begin(), labels.end(), [&](const QString& l) {
      QString letters;
      for (const QChar c : l)
        if (c.isLetter()) letters += c.toLower();
      return letters.startsWith(key);
    });
  };
  EXPECT_EQ(named("asrun"), 1);
  EXPECT_EQ(has("As-Run Log"), 1);
  // Either title may survive for the loudness window. The two counts cannot overlap, since
  // Loudness does not start with loudnessmeter, so the sum must be 1.
  EXPECT_EQ(named("loudnessmeter") + std::count(labels.begin(), labels.end(), "Loudness"), 1);
  EXPECT_EQ(has("Fullscreen2"), 0);
  EXPECT_EQ(has("Foo:bar"), 0);
  EXPECT_EQ(has("OSC Monitor"), 1);
  EXPECT_EQ(itemLabelled(items, "OSC Monitor")->hint, "Window");  // the window came first
  EXPECT_EQ(has("Settings › Display"), 1);
  EXPECT_EQ(has("Settings › OSC"), 1);
  for (const QString& l : labels) EXPECT_FALSE(l.startsWith("Command Palette")) << l.toStdString();
  const PaletteItem* deck = itemLabelled(items, "Button Deck");
  ASSERT_NE(deck, nullptr);
  EXPECT_EQ(deck->icon, "@grid");

  // Every settings item after the rest, the plain "Settings" first among them.
  std::size_t first = 0;
  while (first < items.size() && items[first].hint != "Settings") ++first;
  // first is now the index of the first settings item; reaching the size would mean there is none,
  // and the reads below would run past the end.
  ASSERT_LT(first, items.size());
  EXPECT_EQ(items[first].label, "Settings");
  EXPECT_EQ(items[first].icon, "@gear");
  for (std::size_t i = first; i < items.size(); ++i) EXPECT_EQ(items[i].hint, "Settings");
  for (std::size_t i = 1; i < first; ++i)
    EXPECT_LE(items[i - 1].label.compare(items[i].label, Qt::CaseInsensitive), 0);
  EXPECT_EQ(items[first + 1].label, "Settings › About");
}

TEST(PaletteSources, TitlesOfWindowIdsAndCallSummaries) {
  PaletteRig rig;
  // A capital after a letter starts a new word, but after a digit it does not, so abc1Def stays
  // whole. An empty id gives an empty title, and recording has a title its id does not spell out.
  const std::pair<QString, QString> titles[] = {{"videoWall", "Video Wall"}, {"x", "X"}, {"abc1Def", "Abc1Def"},
                                                {"", ""}, {"recording", "Recording Settings"},
                                                {"buttonDeck", "Button Deck"}};
  for (const auto& [id, title] : titles) EXPECT_EQ(dialogTitle(id), title) << id.toStdString();

  addInput("mic", "Mic");
  FunctionCall call("SetVolume");
  call.set("Input", "Mic");
  call.set("Value", "50");
  // The rig's three inputs come first, so Mic is number 4.
  EXPECT_EQ(describeCallParams(call), "Input=Mic (4 Mic)  ·  Value=50");
  EXPECT_EQ(describeCallParams(FunctionCall("Cut")), "");
  FunctionCall unknown("Cut");
  unknown.set("Value", "x");
  unknown.set("Input", "9");
  // Input stands before Value although it was set later, and 9 matches no input, so no title
  // follows it in brackets.
  EXPECT_EQ(describeCallParams(unknown), "Input=9  ·  Value=x");
}

TEST(PaletteSources, RecentPresetFilesThenThePresetCommands) {
  PaletteRig rig;
  // Only the last suffix is cut from the label, which leaves show.v2 for both files; the path in
  // detail tells them apart.
  Store::get().settings.recentPresets = {"/a/show.v2.brvp", "/b/show.v2.brvp"};
  std::vector<PaletteItem> presets;
  for (const PaletteItem& item : buildPaletteItems())
    if (item.group == "Presets") presets.push_back(item);
  EXPECT_EQ(labelsOf(presets), (std::vector<QString>{"Open Preset › show.v2", "Open Preset › show.v2", "Open Preset…",
                                                     "Save Preset", "Save Preset As…", "New Preset",
                                                     "Open Last Preset"}));
  EXPECT_EQ(presets[0].detail, "/a/show.v2.brvp");
  EXPECT_EQ(presets[1].detail, "/b/show.v2.brvp");
  EXPECT_EQ(presets[0].action["t"], "preset");
  EXPECT_EQ(presets[3].action, (nlohmann::json{{"t", "cmd"}, {"id", "presetSave"}, {"label", "Save Preset"}}));
  EXPECT_EQ(presets[3].colour, QColor("#5A3E8A"));
}

}  // namespace
}  // namespace brv::test
