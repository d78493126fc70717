/*
 * Feeds item lists and typed text to searchPalette and checks the returned view, its ordered
 * results and its message. Tests of typed calls pass an empty list, so the call they find comes
 * from the text and the known functions; ranking tests pass small hand-made items, and the rest
 * use buildPaletteItems. The rig is created first, because the item list and the recent entries
 * depend on the state it sets up.
 */
#include <gtest/gtest.h>

#include "control/palette/palette_fixture.h"
#include "control/palette/palette_recent.h"

namespace brv::test {
namespace {

// Copies the call's parameters into a sorted map, so a comparison does not depend on their order
// in the action. The action must hold "p" with string values, as get<std::string>() throws on a
// number.
std::map<std::string, std::string> callParamsOf(const PaletteItem& item) {
  std::map<std::string, std::string> params;
  for (const auto& [key, value] : item.action["p"].items()) params[key] = value.get<std::string>();
  return params;
}

PaletteItem plainItem(const QString& group, const QString& label) {
  PaletteItem item;
  item.group = group;
  item.label = label;
  return item;
}

TEST(PaletteSearch, TypedCallsBindTheirWordsToParameters) {
  PaletteRig rig;
  addInput("mic", "Mic");
  using Params = std::map<std::string, std::string>;
  struct Case {
    const char* text;
    const char* function;
    Params params;
  };
  // The first word is matched without regard to case, and Function gets the registered spelling.
  // In Fade, 500 lands in Duration, but fast, which is no number, lands in Value. StartRecording
  // takes 3 as Value, and words left over are joined with a blank, as in 3 x.
  const Case cases[] = {
      {"cut 3", "Cut", {{"Function", "Cut"}, {"Input", "3"}}},
      {"SetVolume Mic 50", "SetVolume", {{"Function", "SetVolume"}, {"Input", "Mic"}, {"Value", "50"}}},
      {"setvolume value=50 input=Mic", "SetVolume",
       {{"Function", "SetVolume"}, {"Input", "Mic"}, {"Value", "50"}}},
      {"Fade 2 500", "Fade", {{"Function", "Fade"}, {"Input", "2"}, {"Duration", "500"}}},
      {"Fade 2 fast", "Fade", {{"Function", "Fade"}, {"Input", "2"}, {"Value", "fast"}}},
      {"StartRecording 3", "StartRecording", {{"Function", "StartRecording"}, {"Value", "3"}}},
      {"PaletteReplayProbe 3 x", "PaletteReplayProbe", {{"Function", "PaletteReplayProbe"}, {"Value", "3 x"}}},
      // The sign at index 0 and an unknown key keep the word positional.
      {"PaletteProbe input= =5 foo=5", "PaletteProbe",
       {{"Function", "PaletteProbe"}, {"Input", ""}, {"Value", "=5 foo=5"}}},
  };
  std::vector<PaletteItem> none;
  for (const Case& c : cases) {
    const PaletteView view = searchPalette(none, c.text);
    const PaletteItem* call = firstCall(view);
    ASSERT_NE(call, nullptr) << c.text;
    EXPECT_EQ(call->label.toStdString(), c.function) << c.text;
    EXPECT_EQ(callParamsOf(*call), c.params) << c.text;
  }

  // The call item of "cut 3" heads the results, before every input item.
  const PaletteView cut = searchPalette(buildPaletteItems(), "cut 3");
  ASSERT_FALSE(cut.results.empty());
  const PaletteItem& top = cut.results.front();
  EXPECT_EQ(top.label, "Cut");
  EXPECT_EQ(top.group, "Functions");
  EXPECT_EQ(top.hint, "Run");
  // The bound word makes this 2001; "Cut " without one scores 2000 in the next test.
  EXPECT_EQ(top.score, 2001);
  EXPECT_EQ(top.action["label"], "Cut 3");
  EXPECT_EQ(top.completion, "Cut 3");
  EXPECT_EQ(top.positions, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(top.detail, "Input=3 (3 Colour 3)");
}

TEST(PaletteSearch, OneWordMakesACallOnlyWhenABlankFollows) {
  PaletteRig rig;
  const std::vector<PaletteItem> items = buildPaletteItems();
  EXPECT_EQ(firstCall(searchPalette(items, "Cut")), nullptr);
  const PaletteView blank = searchPalette(items, "Cut ");
  const PaletteItem* call = firstCall(blank);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->score, 2000);
  EXPECT_EQ(call->action["label"], "Cut");
  // A fuzzy name must start at the name's first character and score well.
  const PaletteView fuzzyView = searchPalette({}, "PalPro 1");
  const PaletteItem* fuzzy = firstCall(fuzzyView);
  ASSERT_NE(fuzzy, nullptr);
  EXPECT_EQ(fuzzy->label, "PaletteProbe");
  // Here the typed letters begin at the second character of PaletteProbe, so no call is made
  // despite the long match.
  EXPECT_EQ(firstCall(searchPalette({}, "aletteProbe 1")), nullptr);
}

TEST(PaletteSearch, WeakMatchesArePrunedAboveEightResults) {
  PaletteRig rig(0);
  // "a" scores 146.85; a deep "a" after thirty blanks-free letters scores far below half.
  const QString weak = QString(30, 'z') + "a";
  std::vector<PaletteItem> items{plainItem("Inputs", "a")};
  // One strong and seven weak items make eight, the largest count that keeps weak matches; the
  // ninth below leaves just the strong one.
  for (int i = 0; i < 7; ++i) items.push_back(plainItem("Inputs", weak));
  EXPECT_EQ(searchPalette(items, "a").results.size(), 8u);  // eight are never pruned
  items.push_back(plainItem("Inputs", weak));
  const PaletteView pruned = searchPalette(items, "a");
  ASSERT_EQ(pruned.results.size(), 1u);
  EXPECT_EQ(pruned.results[0].label, "a");
}

TEST(PaletteSearch, GroupsFollowTheirBestMatchAndAreCapped) {
  PaletteRig rig(0);
  // Both groups reach the score of a bare cam. Presets leads because its zz cam stands at index 0,
  // and inside the group the better cam still moves ahead of it.
  std::vector<PaletteItem> items{plainItem("Presets", "zz cam"), plainItem("Windows", "cam"),
                                 plainItem("Presets", "cam"), plainItem("Windows", "zz cam")};
  // Equal best scores: the group whose first entry came first leads; groups never interleave.
  std::vector<QString> order;
  for (const PaletteItem& r : searchPalette(items, "cam").results) order.push_back(r.group + ":" + r.label);
  EXPECT_EQ(order, (std::vector<QString>{"Presets:cam", "Presets:zz cam", "Windows:cam", "Windows:zz cam"}));

  std::vector<PaletteItem> many;
  // Equal labels give equal scores, so only the group limits thin these 110 items: 50 become 40,
  // 20 become 12 and 35 become 30, while 5 stay 5.
  for (int i = 0; i < 50; ++i) many.push_back(plainItem("Inputs", "cam"));
  for (int i = 0; i < 20; ++i) many.push_back(plainItem("Presets", "cam"));
  for (int i = 0; i < 35; ++i) many.push_back(plainItem("Windows", "cam"));
  for (int i = 0; i < 5; ++i) many.push_back(plainItem("Other", "cam"));
  std::map<QString, int> counts;
  for (const PaletteItem& r : searchPalette(many, "cam").results) ++counts[r.group];
  EXPECT_EQ(counts, (std::map<QString, int>{{"Inputs", 40}, {"Presets", 12}, {"Windows", 30}, {"Other", 5}}));
}

TEST(PaletteSearch, EmptyTextShowsRecentEntriesThenTheWindows) {
  PaletteRig rig;
  const std::vector<PaletteItem> items = buildPaletteItems();
  PaletteView view = searchPalette(items, "  ");
  EXPECT_EQ(view.message,
            "Type to search inputs, functions, windows and presets. Commands you run appear here.");
  ASSERT_FALSE(view.results.empty());
  EXPECT_EQ(view.results.front().group, "Windows");

  rememberPaletteAction({{"t", "input"}, {"key", "gone"}, {"a", "Cut"}});
  // An entry that can no longer be resolved yields no row, so the list counts as having no recent
  // entries and the hint stays.
  EXPECT_FALSE(searchPalette(items, "").message.isEmpty());  // its input was deleted

  rememberPaletteAction({{"t", "cmd"}, {"id", "presetSave"}, {"label", "Save Preset"}});
  rememberPaletteAction({{"t", "fn"}, {"p", {{"Function", "Cut"}, {"Input", "2"}, {"Value", 5}}}, {"label", "Cut 2"}});
  rememberPaletteAction({{"t", "input"}, {"key", "in1"}, {"a", "Fade"}});
  rememberPaletteAction({{"t", "nonsense"}, {"label", "x"}});
  // Newest comes first: Fade on in1, then Cut 2, then Save Preset. The entry of unknown kind and
  // the one for the deleted input are left out, so index 3 is already a window.
  view = searchPalette(items, "");
  EXPECT_TRUE(view.message.isEmpty());
  ASSERT_GE(view.results.size(), 3u);
  const PaletteItem& input = view.results[0];
  EXPECT_EQ(input.group, "Recent");
  EXPECT_EQ(input.label, "1 Colour 1 › Fade");
  const PaletteItem& fn = view.results[1];
  EXPECT_EQ(fn.label, "Cut 2");
  EXPECT_EQ(fn.hint, "Function");
  EXPECT_EQ(fn.detail, "Input=2 (2 Colour 2)");  // the number Value is not a parameter
  // A recent call completes to its name and a blank, whereas the typed call in the first test
  // completes to its whole text, Cut 3.
  EXPECT_EQ(fn.completion, "Cut ");
  const PaletteItem& save = view.results[2];
  EXPECT_EQ(save.icon, "@folder");
  EXPECT_EQ(save.colour, QColor("#5A3E8A"));
  EXPECT_EQ(save.hint, "Preset");
  EXPECT_EQ(view.results[3].group, "Windows");
}

TEST(PaletteSearch, NoMatchesAndAHugeQuery) {
  PaletteRig rig;
  const std::vector<PaletteItem> items = buildPaletteItems();
  const PaletteView none = searchPalette(items, "  qqqxqqq ");
  EXPECT_TRUE(none.results.empty());
  EXPECT_EQ(none.message, "No matches for \"qqqxqqq\"");

  // 100 KiB of words: only the first 160 characters are searched.
  QString huge;
  while (huge.size() < 100 * 1024) huge += "qz ";
  const PaletteView big = searchPalette(items, huge);
  EXPECT_TRUE(big.results.empty());
  // The first 160 characters are 53 repeats of three and one more q, so the quoted text ends in q.
  EXPECT_EQ(big.message, "No matches for \"" + huge.left(160).trimmed() + "\"");
}

}  // namespace
}  // namespace brv::test
