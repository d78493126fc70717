// The Title Editor's edits apart from its window: colour texts, size steps,
// styles, the status line, field bindings, preset files and spell ranges.
#include <gtest/gtest.h>

#include "title_editor_support.h"

#include <QImage>

#include "engine/engine_test_support.h"
#include "titles/editor/ui/editor_widgets.h"
#include "titles/editor/spell_check.h"
#include "titles/editor/title_binding.h"
#include "titles/editor/title_edit_ops.h"
#include "titles/editor/title_presets.h"

namespace brv::titleedit {
namespace {

// A translucent colour gets its alpha as the last two digits, as CSS has it and unlike Qt's
// #AARRGGBB: alpha 128 is 0x80, so red becomes #FF000080. An opaque colour gets no alpha digits at
// all.
TEST(TitleEditorOps, ColourTextsAndIcons) {
  EXPECT_EQ(titles::cssHex(QColor(255, 0, 0)), "#FF0000");
  EXPECT_EQ(titles::cssHex(QColor(255, 0, 0, 128)), "#FF000080");
  // Full transparency still keeps the colour digits (171 is AB, 205 is CD), so the hue is not lost
  // at alpha 0.
  EXPECT_EQ(titles::cssHex(QColor(0, 171, 205, 0)), "#00ABCD00");
  // Typed text is trimmed, upper-cased and given a missing "#", but not checked: "red" becomes
  // "#RED", which names no colour.
  const struct {
    const char* typed;
    const char* stored;
  } colourBox[] = {{"ff8800", "#FF8800"}, {"  #abc ", "#ABC"}, {"red", "#RED"}};
  for (const auto& c : colourBox) EXPECT_EQ(normalisedColourText(c.typed), c.stored) << c.typed;

  // An unknown name, or one differing in case, draws nothing.
  for (const char* name : {"nothing", "Clock"}) {
    const QImage image = titles::toolIcon(name, Qt::white, 16).pixmap(16, 16).toImage();
    // Stays true only if every pixel has alpha 0; a single painted pixel turns it false for good.
    bool blank = true;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) blank = blank && qAlpha(image.pixel(x, y)) == 0;
    EXPECT_TRUE(blank) << name;
  }
  const QImage clock = titles::toolIcon("clock", Qt::white, 16).pixmap(16, 16).toImage();
  // Samples the middle column just below the top edge. In a 16 by 16 image that is x = 8, y = 16 /
  // 10 + 1 = 2, where the clock drawing has to leave paint. The position is taken from the image's
  // own size, so it scales with it.
  EXPECT_GT(qAlpha(clock.pixel(clock.width() / 2, clock.height() / 10 + 1)), 0);
}

// The expected sizes fit a factor of 1.1 rounded to whole points: 48 goes up to 52.8, so 53, and
// down to 43.6, so 44. A step also moves by at least one point, since 5 / 1.1 would round back to
// 5 but 4 is expected. The results stop at 4 and 1000, so 950 gives 1000 and not 1045.
TEST(TitleEditorOps, SizeStepsStayWithinTheirBounds) {
  const struct {
    double size;
    int step;
    double expected;
  } cases[] = {{48, 1, 53},  {48, -1, 44},  {10, 1, 11},    {10, -1, 9},       {100, 1, 110},
               {100, -1, 91}, {4, -1, 4},   {950, 1, 1000}, {1000, 1, 1000}, {5, -1, 4}};
  for (const auto& c : cases) EXPECT_EQ(bumpedSize(c.size, c.step), c.expected) << c.size << " " << c.step;
}

TEST(TitleEditorOps, StylesAndTheStatusLine) {
  TitleField plain;
  plain.name = "Unknown.Text";
  // The field sets nothing but its name, so each value checked below is one that fontValueFor
  // fills in.
  FontValue v = fontValueFor("classic-Blue", plain);
  EXPECT_EQ(v.family, "Segoe UI");
  EXPECT_EQ(v.weight, "700");
  EXPECT_EQ(v.style, "Normal");
  EXPECT_EQ(v.size, 48);
  EXPECT_EQ(v.lineSpacing, 1.0);
  EXPECT_EQ(fontSummary(v), "Segoe UI, Bold, 48");

  // Writing a value makes every key explicit; switched-off flags are removed.
  plain.underline = true;
  // The value was taken before underline was set on the field, so writing it back has to clear the
  // flag. Off is stored as an absent optional, not as false.
  writeFontValue(plain, v);
  EXPECT_EQ(plain.font, "Segoe UI");
  EXPECT_EQ(plain.fontWeight, "700");
  EXPECT_EQ(plain.fontStyle, "Normal");
  EXPECT_EQ(plain.fontSize, 48);
  EXPECT_EQ(plain.lineSpacing, 1.0);
  EXPECT_FALSE(plain.underline.has_value());
  EXPECT_FALSE(plain.strikethrough.has_value());

  // The summary takes weights as words as well as numbers ("700" read as Bold above). It names the
  // style and the flags only when they differ from plain text, and shows a fraction of the size
  // only if there is one.
  v.weight = "normal";
  v.style = "Italic";
  v.size = 36.5;
  v.strikethrough = true;
  EXPECT_EQ(fontSummary(v), "Segoe UI, Regular, Italic, 36.5, Strikethrough");

  ProductionState production;
  DataSource source;
  source.id = "s1";
  source.name = "Scores";
  production.dataSources = {source};
  TitleField bound;
  bound.name = "Clock.Text";
  bound.value = "At {0:HH:mm} sharp, a very long tail that is cut off here";
  bound.dataSource = DataSourceBinding{"s1", "", "Team", "Selected", "{0}"};
  // The time is passed in, so the {0:HH:mm} in the value renders the same whenever the test runs.
  const QDateTime noon(QDate(2024, 5, 1), QTime(12, 34));
  // The preview is cut after the clock is filled in: "At 12:34 sharp, a very long tail that is" is
  // exactly 40 characters, while the raw text would have ended earlier.
  EXPECT_EQ(statusLine(production, &bound, false, "classic-Blue", noon).toStdString(),
            "· Data Source: Scores ▸ Team (Row Selected)  · Preview: At 12:34 sharp, a very long "
            "tail that is");
  // A binding whose source id matches no source still gets a line, with "?" for the name.
  bound.dataSource->id = "gone";
  EXPECT_TRUE(statusLine(production, &bound, false, "", noon).startsWith("· Data Source: ? ▸"));
  EXPECT_EQ(statusLine(production, nullptr, true, "", noon), "");
}

// A production with one title input "t" and two CSV-like sources.
class TitleBindingTest : public ::testing::Test {
 protected:
  TitleBindingTest() {
    InputState t;
    t.key = "t";
    t.gt = TitleState();
    for (const auto& [name, type, value] :
         {std::tuple{"Name.Text", "Text", "old name"}, {"Role.Text", "Text", "old role"},
          {"Logo.Source", "Image", "a.png"}})
      t.gt->fields.push_back(test::titleField(name, type, value));
    // The image field is bound from the start, so that a later unbinding of the text fields can be
    // seen to leave it alone.
    t.gt->fields[2].dataSource = DataSourceBinding{"a", "", "Logo", "Selected", "{0}"};
    p.inputs = {t};
    DataSource a;
    a.id = "a";
    // The columns are in a different order from the fields (Role before Name), so matching by name
    // and matching by position give different answers.
    a.tables = {DataTable{"Sheet1", {"Role", "Name", "Logo"}, {{"Host", "Ann", "ann.png"}, {"Guest", "", "b.png"}}}};
    a.selectedTable = 0;
    // Counts from 0, whereas the row text in a binding counts from 1.
    a.selectedRow = 0;
    // Copied once the first source is complete, so the two differ only in their id.
    DataSource b = a;
    b.id = "b";
    p.dataSources = {a, b};
  }
  // Returns the first field of that name, so a second one must be reached by index. The reference
  // points into the vector and is no longer valid after a push_back to the fields.
  TitleField& f(const std::string& name) {
    for (TitleField& field : p.inputs[0].gt->fields)
      if (field.name == name) return field;
    throw std::runtime_error("no field");
  }
  const json& options(int i) const { return p.dataSources[i].options; }
  ProductionState p;
};

TEST_F(TitleBindingTest, ColumnsCellsAndFormats) {
  const std::vector<std::string> texts{"Name.Text", "Role.Text", "Extra.Text"};
  DataSourceBinding auto_{"a", "", "Auto", "Selected", "{0}"};
  EXPECT_EQ(resolveColumn(p, auto_, false, "Name.Text", texts), "Name");  // by name
  // No column is called Extra, so its place in the list decides: index 2 gives the third column. A
  // name that is not in the list has no place either and gets the first column.
  EXPECT_EQ(resolveColumn(p, auto_, false, "Extra.Text", texts), "Logo");  // by position
  EXPECT_EQ(resolveColumn(p, auto_, false, "Missing", texts), "Role");     // first column
  DataSourceBinding fixed{"a", "", "Role", "2", "{0}"};
  EXPECT_EQ(resolveColumn(p, fixed, false, "Name.Text", texts), "Role");
  EXPECT_EQ(resolveColumn(p, fixed, true, "Name.Text", texts), "Name");  // all fields: by name
  // Row texts count from 1 and are read up to the first character that is no digit, so " +2x" is
  // row 2. Zero, negative numbers and plain words fall back to the first row, but a row past the
  // end gives no text.
  const struct {
    const char* row;
    const char* value;
  } rows[] = {{"Selected", "Host"}, {"2", "Guest"}, {" +2x", "Guest"}, {"0", "Host"},
              {"-4", "Host"},       {"abc", "Host"}, {"3", ""}};
  for (const auto& r : rows) {
    fixed.row = r.row;
    EXPECT_EQ(boundCellValue(p, fixed, "Role"), r.value) << r.row;
  }
  EXPECT_EQ(boundCellValue(p, fixed, "Nope"), "");
  // The inserted value is not searched again: its own {0} stays as text instead of being replaced
  // in turn.
  EXPECT_EQ(formatBoundValue("{0} and {0}", "{0}x"), "{0}x and {0}x");
  EXPECT_EQ(formatBoundValue("", "v"), "v");
}

// The calls build on one another: each starts from the bindings and options the one before it
// left. A follower is an entry in the source's options, keyed by input and field name, that holds
// the column.
TEST_F(TitleBindingTest, CommitBindsUnbindsAndKeepsRowFollowers) {
  // Bound to "Selected" on the selected table: value and option binding.
  applyFieldBinding(p, "t", {"Name.Text"}, {{"Name.Text", "Name", "Ann", false}}, "a", "Sheet1",
                    "Selected", "{0}", true);
  EXPECT_EQ(f("Name.Text").value, "Ann");
  EXPECT_EQ(f("Name.Text").dataSource, (DataSourceBinding{"a", "Sheet1", "Name", "Selected", "{0}"}));
  EXPECT_EQ(options(0).value("bind|t|Name.Text", ""), "Name");

  // Rebinding to B removes the follower from A before writing it into B.
  applyFieldBinding(p, "t", {"Name.Text"}, {{"Name.Text", "Name", "Ann", false}}, "b", "Sheet1",
                    "Selected", "{0}", true);
  EXPECT_FALSE(options(0).contains("bind|t|Name.Text"));
  EXPECT_EQ(options(1).value("bind|t|Name.Text", ""), "Name");

  // A fixed row binds without a follower; an empty cell kept by the source
  // leaves the text.
  applyFieldBinding(p, "t", {"Name.Text"}, {{"Name.Text", "Name", "", true}}, "b", "Sheet1", "2",
                    "{0}", true);
  // The source is the same as before, yet the old follower has to go, because a fixed row does not
  // follow the selection.
  EXPECT_FALSE(options(1).contains("bind|t|Name.Text"));
  EXPECT_EQ(f("Name.Text").value, "Ann");
  EXPECT_EQ(f("Name.Text").dataSource->row, "2");

  // An empty column binds, keeps the text and writes no follower.
  applyFieldBinding(p, "t", {"Role.Text"}, {{"Role.Text", "", "", false}}, "a", "Sheet1",
                    "Selected", "{0}", true);
  EXPECT_EQ(f("Role.Text").value, "old role");
  EXPECT_EQ(f("Role.Text").dataSource->column, "");
  EXPECT_FALSE(options(0).contains("bind|t|Role.Text"));

  // Two fields of one name are both bound from the one plan.
  p.inputs[0].gt->fields.push_back(test::titleField("Role.Text", "Text", "twin"));
  applyFieldBinding(p, "t", {"Role.Text"}, {{"Role.Text", "Role", "Host", false}}, "a", "Sheet1",
                    "Selected", "{0}", true);
  // Read by index, since looking up the name would find only the first of the two.
  EXPECT_EQ(p.inputs[0].gt->fields[1].value, "Host");
  EXPECT_EQ(p.inputs[0].gt->fields[3].value, "Host");

  // "None" for all text fields: bindings and followers go, texts stay, the
  // image field keeps its binding.
  applyFieldBinding(p, "t", {"Name.Text", "Role.Text"},
                    {{"Name.Text", "", "", false}, {"Role.Text", "", "", false}}, "", "", "Selected",
                    "{0}", false);
  EXPECT_FALSE(f("Name.Text").dataSource);
  EXPECT_FALSE(f("Role.Text").dataSource);
  EXPECT_EQ(f("Name.Text").value, "Ann");
  // The preceding call bound this field to the selected row of this source, so its follower was
  // there to be removed.
  EXPECT_FALSE(options(0).contains("bind|t|Role.Text"));
  EXPECT_TRUE(f("Logo.Source").dataSource);
}

// Reading a key from a JSON number would throw, so the options must be checked for being an object
// first. The source being bound gets a fresh object in place of the 42.
TEST_F(TitleBindingTest, OptionsThatAreNoObjectCountAsNone) {
  p.dataSources[0].options = 42;
  p.dataSources[1].options = 42;
  EXPECT_NO_THROW(applyFieldBinding(p, "t", {"Name.Text"}, {{"Name.Text", "Name", "Ann", false}}, "a",
                                    "Sheet1", "Selected", "{0}", true));
  EXPECT_EQ(options(0), json({{"bind|t|Name.Text", "Name"}}));
  EXPECT_EQ(options(1), json(42));  // a source not written to is left alone
  // A missing input changes nothing.
  const ProductionState before = p;
  applyFieldBinding(p, "gone", {"Name.Text"}, {{"Name.Text", "Name", "x", false}}, "a", "Sheet1",
                    "Selected", "{0}", true);
  EXPECT_EQ(p, before);
}

// A summary joins the first two values that read as text, skipping colours and image paths and
// collapsing double spaces. With none left it falls back to the position counted from 1, so index
// 0 is "Preset 1".
TEST(TitlePresetsOps, SummariesAddingAndRemoving) {
  const struct {
    const char* preset;
    const char* summary;
  } cases[] = {
      {R"({"A.Text":"Ann  Lee","B.Source":"c:/x.png","C.Fill.Color":"#FF0000","D.Text":"Host"})",
       "Ann Lee | Host"},
      {R"({"Back":"#000000","Logo":"a/b.png"})", "Preset 1"},
      {"not json", "not json"},
      {"", "Preset 1"},
      {R"({"a":"one","b":"two","c":"three"})", "one | two"},
  };
  for (const auto& c : cases) EXPECT_EQ(presetSummary(c.preset, 0), c.summary) << c.preset;

  TitleState gt;
  // The fields are given as B, A but the preset lists A first, because the JSON object sorts its
  // keys.
  gt.fields = {test::titleField("B", "Text", "y"), test::titleField("A", "Text", "x")};
  addPreset(gt);
  EXPECT_EQ(gt.presets, std::vector<std::string>{R"({"A":"x","B":"y"})"});
  EXPECT_EQ(gt.selectedPreset, 0);

  gt.presets = {"1", "2", "3"};
  // A selection past the end counts as the last preset: 5 becomes 2, "3" is removed, and the
  // selection moves to 1, the new last one.
  gt.selectedPreset = 5;
  removePreset(gt);
  EXPECT_EQ(gt.presets, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(gt.selectedPreset, 1);
  gt.presets = {"only"};
  removePreset(gt);
  EXPECT_TRUE(gt.presets.empty());
  EXPECT_EQ(gt.selectedPreset, 0);
}

TEST(TitlePresetsOps, PresetFilesInEveryForm) {
  const std::vector<std::string> texts{"Name.Text", "Role.Text"};
  // Lines are split at every comma with no regard for quotes, so "Lee, Jo" fills two fields and
  // the cells beyond the two text fields are dropped. Blank lines are skipped, and a short line
  // sets only the fields it reaches. Content that starts as JSON is read as such even in a .txt,
  // where the bare 7 is passed over.
  const struct {
    const char* path;
    const char* content;
    std::vector<std::string> presets;
  } cases[] = {
      {"a.csv", "Ann, Producer\r\n\n  \nBob\n\"Lee, Jo\",x,extra",
       {R"({"Name.Text":"Ann","Role.Text":"Producer"})", R"({"Name.Text":"Bob"})",
        R"({"Name.Text":"\"Lee","Role.Text":"Jo\""})"}},
      {"a.txt", "Ann\tHost", {R"({"Name.Text":"Ann","Role.Text":"Host"})"}},
      {"list.JSON", R"([{"Age":42,"On":true,"Nil":null,"Name":"Ann"}])",
       {R"({"Age":"42","Name":"Ann","Nil":"null","On":"true"})"}},
      {"p.txt", R"( {"presets":[{"a":"1"},"{\"b\":\"2\"}",7]})", {R"({"a":"1"})", R"({"b":"2"})"}},
      {"p.json", R"({"other":[]})", {}},
  };
  for (const auto& c : cases) {
    QString error;
    // An empty list is a success (a file without presets), so failure is told apart by the missing
    // optional and not by the list's size.
    const auto presets = readPresetFile(c.content, c.path, texts, &error);
    ASSERT_TRUE(presets) << c.path << " " << error.toStdString();
    EXPECT_EQ(*presets, c.presets) << c.path;
  }
  // One string that is no JSON fails the whole file; the good preset before it is not returned.
  for (const char* bad : {"[{\"a\":1}", R"([{"a":"1"},"not json"])", "42"}) {
    QString error;
    EXPECT_FALSE(readPresetFile(bad, "p.json", texts, &error)) << bad;
    EXPECT_FALSE(error.isEmpty());
  }
  // Exported presets read back as the same texts; a text that is no JSON
  // travels as a string.
  const std::vector<std::string> presets{R"({"A":"x","B":"y"})", R"({"A":"2"})"};
  QString error;
  EXPECT_EQ(*readPresetFile(presetFileBytes(presets), "out.json", texts, &error), presets);
  EXPECT_EQ(presetFileBytes({"plain"}), "[\n  \"plain\"\n]");
}

TEST(TitleEditorOps, SpellRangesAreUtf16Positions) {
  if (!spell::available()) GTEST_SKIP() << "no Hunspell dictionary";
  using Ranges = std::vector<std::pair<int, int>>;
  EXPECT_EQ(spell::misspelled(""), Ranges{});
  EXPECT_EQ(spell::misspelled("The quick brown fox."), Ranges{});
  // Each pair is a start and a length: "brwn" begins after "Teh quick ", at 10, and has 4 letters.
  EXPECT_EQ(spell::misspelled("Teh quick brwn fox"), (Ranges{{0, 3}, {10, 4}}));
  // An emoji is two UTF-16 units.
  EXPECT_EQ(spell::misspelled(QString::fromUtf8("😀 wrld")), (Ranges{{3, 4}}));
}

// The input is in milliseconds: 90000 is 90 seconds. Negative times show as zero, and a full day
// reads 24:00:00 instead of wrapping to zero.
TEST(TitleEditorOps, HmsTexts) {
  EXPECT_EQ(hmsText(90000), "00:01:30");
  EXPECT_EQ(hmsText(-5), "00:00:00");
  EXPECT_EQ(hmsText(86400000), "24:00:00");
}

}  // namespace
}  // namespace brv::titleedit
