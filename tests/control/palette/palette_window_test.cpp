/*
 * Drives the palette window by text, keys and the __Palette test functions, then reads back its
 * list, its search field, the store and the recent entries. One palette is shared through
 * commandPalette(), so the fixture deletes it after each test. Work that has been queued takes
 * effect when processPending runs, which is why some checks are made on both sides of that call.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>

#include "app/registries/dialog_registry.h"
#include "control/palette/ui/palette_actions.h"
#include "control/palette/palette_fixture.h"
#include "control/palette/ui/palette_painter.h"
#include "control/palette/palette_recent.h"

namespace brv::test {
namespace {

// Null while no palette exists. paletteRowKind and the tests do not check for that, so a palette
// must be open before they use it.
QListWidget* paletteList() {
  QWidget* palette = commandPalette();
  return palette ? palette->findChild<QListWidget*>() : nullptr;
}

int paletteRowKind(int row) { return paletteList()->item(row)->data(paletterole::Kind).toInt(); }

std::string paletteSay(PaletteRig& rig, const std::string& fn, const std::string& value = {}) {
  return rig.run(fn, value);
}

class PaletteWindow : public ::testing::Test {
 protected:
  // Runs before the rig member is destroyed, so the palette goes while the rig still exists.
  // Deleting null is harmless when a test left no palette, and pending work is run here rather
  // than in the next test.
  void TearDown() override {
    delete commandPalette();
    processPending();
  }
  PaletteRig rig;
};

TEST(PalettePlacement, WidthAndTopFollowTheReference) {
  struct Case {
    QRect reference;
    QRect place;
  };
  // The expected widths are the reference width less 80, held between 420 and 680: 1000 gives 680,
  // 600 gives 520, 400 gives 420. The top lies an eighth of the height below the reference's top,
  // at most 110: 400 gives 50, while 2000 would give 250 and is cut to 110.
  const Case cases[] = {
      {{0, 0, 1000, 800}, {160, 100, 680, 50}},
      {{0, 0, 600, 2000}, {40, 110, 520, 50}},
      {{100, 20, 400, 400}, {90, 70, 420, 50}},  // 10 pixels left of the reference
      {{0, 0, 760, 400}, {40, 50, 680, 50}},
      {{0, 0, 500, 400}, {40, 50, 420, 50}},
  };
  for (const Case& c : cases) EXPECT_EQ(palettePlacement(c.reference, 50), c.place) << c.reference.width();
}

TEST_F(PaletteWindow, ListHeightFollowsTheFirstFourteenRows) {
  openCommandPalette("qqqxqqq");
  ASSERT_TRUE(commandPaletteOpen());
  EXPECT_EQ(paletteList()->count(), 1);  // the message row
  // One message row of 44 plus 4 makes 48; a header and an item below make 24 + 38 + 4 = 66.
  EXPECT_EQ(paletteList()->height(), 48);
  setPaletteText("3 Colour 3 › Quick");
  ASSERT_EQ(paletteList()->count(), 2);
  EXPECT_EQ(paletteList()->height(), 66);
  setPaletteText("");
  EXPECT_GT(paletteList()->count(), 14);
  // This is a ceiling and no sum of rows: one message, one header and twelve items would already
  // take 44 + 24 + 456 = 524.
  EXPECT_EQ(paletteList()->height(), 504);
  EXPECT_EQ(commandPalette()->windowTitle(), "Command Palette");
  EXPECT_TRUE(commandPalette()->windowFlags() & Qt::FramelessWindowHint);
}

// Lists the rows the selection can stop at, in ascending order, so the tests can step from item to
// item without counting headers.
std::vector<int> paletteItemRows() {
  std::vector<int> rows;
  for (int r = 0; r < paletteList()->count(); ++r)
    if (paletteRowKind(r) == kPaletteItemRow) rows.push_back(r);
  return rows;
}

TEST_F(PaletteWindow, KeysMoveOverItemRowsOnlyAndTabCompletes) {
  openCommandPalette("");
  ASSERT_EQ(paletteRowKind(0), kPaletteMessageRow);
  ASSERT_EQ(paletteRowKind(1), kPaletteHeaderRow);
  EXPECT_EQ(paletteList()->currentRow(), 2);
  sendPaletteKey(Qt::Key_Up);  // neither the header nor the message is selected
  EXPECT_EQ(paletteList()->currentRow(), 2);

  setPaletteText("Colour 2 › Overlay");
  const std::vector<int> rows = paletteItemRows();
  ASSERT_GE(rows.size(), 4u);
  // With eleven rows at most, the last has position 10 or less, so a single PageUp of ten gets
  // from it to the first.
  ASSERT_LE(rows.size(), 11u);
  EXPECT_EQ(paletteList()->currentRow(), rows.front());
  sendPaletteKey(Qt::Key_Down);
  EXPECT_EQ(paletteList()->currentRow(), rows[1]);
  sendPaletteKey(Qt::Key_PageDown);  // fewer than ten below: the last one
  EXPECT_EQ(paletteList()->currentRow(), rows.back());
  sendPaletteKey(Qt::Key_Down);
  EXPECT_EQ(paletteList()->currentRow(), rows.back());
  sendPaletteKey(Qt::Key_PageUp);
  EXPECT_EQ(paletteList()->currentRow(), rows.front());
  sendPaletteKey(Qt::Key_Backtab);
  EXPECT_EQ(paletteList()->currentRow(), rows.front());

  setPaletteText("PaletteProbe");
  EXPECT_EQ(paletteQueryAnswer(), "PaletteProbe | PaletteProbe");
  sendPaletteKey(Qt::Key_Tab);
  EXPECT_EQ(paletteSearchField()->text(), "PaletteProbe ");
  // Twelve letters and the added blank put the cursor at 13, behind the text, ready for a
  // parameter.
  EXPECT_EQ(paletteSearchField()->cursorPosition(), 13);
  // The trailing blank makes the ready call of the named function lead.
  EXPECT_EQ(paletteQueryAnswer(), "PaletteProbe  | PaletteProbe");
  sendPaletteKey(Qt::Key_Escape);
  EXPECT_FALSE(commandPaletteOpen());
}

TEST_F(PaletteWindow, RunningAnEntryRecordsItAndCloses) {
  openCommandPalette("cut 3");
  sendPaletteKey(Qt::Key_Return);
  EXPECT_FALSE(commandPaletteOpen());
  EXPECT_EQ(Store::get().production.active, std::optional<std::string>("in3"));
  nlohmann::json recent = loadPaletteRecent();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0]["label"], "Cut 3");
  EXPECT_EQ(recent[0]["p"], (nlohmann::json{{"Function", "Cut"}, {"Input", "3"}}));

  processPending();
  openCommandPalette("cut 3");
  sendPaletteKey(Qt::Key_Return);
  EXPECT_EQ(loadPaletteRecent().size(), 1u);  // the same entry once, first

  // Other keys of the blob stay; a thirteenth entry pushes the oldest out.
  nlohmann::json blob = settingsExt("palette");
  blob["other"] = 7;
  setSettingsExt("palette", blob);
  // Cut 3 and w0 to w12 make fourteen entries in turn. Twelve are kept, newest first, so w12
  // leads, w1 ends the list, and Cut 3 and w0 are gone.
  for (int i = 0; i < 13; ++i) rememberPaletteAction({{"t", "dlg"}, {"id", "w" + std::to_string(i)}});
  recent = loadPaletteRecent();
  ASSERT_EQ(recent.size(), 12u);
  EXPECT_EQ(recent[0]["id"], "w12");
  EXPECT_EQ(recent[11]["id"], "w1");
  EXPECT_EQ(settingsExt("palette")["other"], 7);
  // A stored value of the wrong type reads as an empty list instead of failing.
  setSettingsExt("palette", {{"recent", "not a list"}});
  EXPECT_TRUE(loadPaletteRecent().empty());
}

TEST_F(PaletteWindow, AFailedRunShowsTheErrorBarAndKeepsThePaletteOpen) {
  openCommandPalette("PaletteProbeFail ");
  EXPECT_EQ(paletteSay(rig, "__PaletteError"), "(none)");
  sendPaletteKey(Qt::Key_Return);
  ASSERT_TRUE(commandPaletteOpen());
  EXPECT_EQ(paletteSay(rig, "__PaletteError"), "Failed");  // an empty message reads "Failed"
  // A failed run is not recorded, and the next edit of the text clears its error.
  EXPECT_TRUE(loadPaletteRecent().empty());
  setPaletteText("PaletteProbeFail x");
  EXPECT_EQ(paletteSay(rig, "__PaletteError"), "(none)");

  // The list is not rebuilt while open: a removed input's item fails.
  setPaletteText("1 Colour 1 › Cut");
  Store::get().production.inputs.erase(Store::get().production.inputs.begin());
  sendPaletteKey(Qt::Key_Return);
  EXPECT_EQ(paletteSay(rig, "__PaletteError"), "Input not found");
}

TEST_F(PaletteWindow, ActionsOfEveryKind) {
  EXPECT_EQ(runPaletteAction({{"t", "input"}, {"key", "in2"}, {"a", "Nope"}}), "Unknown action");
  EXPECT_EQ(runPaletteAction({{"t", "input"}, {"key", "gone"}, {"a", "Cut"}}), "Input not found");
  EXPECT_EQ(runPaletteAction({{"t", "input"}, {"key", "in2"}, {"a", "Cut"}}), "");
  EXPECT_EQ(Store::get().production.active, std::optional<std::string>("in2"));
  // The number 5 is dropped because only string values become parameters, and the call still runs.
  EXPECT_EQ(runPaletteAction({{"t", "fn"}, {"p", {{"Function", "PaletteProbe"}, {"Input", "in1"}, {"Value", 5}}}}), "");
  ASSERT_EQ(paletteProbeCalls().size(), 1u);
  EXPECT_FALSE(paletteProbeCalls()[0].has("Value"));
  EXPECT_NE(runPaletteAction({{"t", "fn"}, {"p", "not an object"}}), "");  // an empty call fails

  // Other kinds are queued: they run after the palette closed.
  bool ran = false;
  ToolsMenuRegistry::add({"Palette Probe Tool", [&ran] { ran = true; }, "Test"});
  EXPECT_EQ(runPaletteAction({{"t", "tool"}, {"label", "Palette Probe Tool"}}), "");
  EXPECT_FALSE(ran);
  processPending();
  EXPECT_TRUE(ran);
  // Queued kinds answer with an empty string before they run, so this result says nothing about
  // whether the kind is known.
  EXPECT_EQ(runPaletteAction({{"t", "whatever"}}), "");
  processPending();
}

TEST_F(PaletteWindow, TestFunctionsTypePressAndRead) {
  EXPECT_EQ(paletteSay(rig, "__PaletteQuery"), "(closed)");
  EXPECT_EQ(paletteSay(rig, "__PaletteError"), "(closed)");
  EXPECT_EQ(paletteSay(rig, "__PaletteKey", "Enter"), "Palette not open");
  EXPECT_EQ(rig.runRemote("__PaletteType", "cut 3"), "Function not found: __PaletteType");

  EXPECT_EQ(paletteSay(rig, "__PaletteType", "cut 3"), "ok");
  EXPECT_EQ(paletteSay(rig, "__PaletteQuery"), "cut 3 | Cut");
  // An unknown key name is answered with ok as well but has no effect, so the palette stays open
  // until Enter is sent.
  EXPECT_EQ(paletteSay(rig, "__PaletteKey", "enter"), "ok");  // names are case-sensitive
  EXPECT_TRUE(commandPaletteOpen());
  EXPECT_EQ(paletteSay(rig, "__PaletteKey", "Enter"), "ok");
  EXPECT_EQ(paletteSay(rig, "__PaletteError"), "(closed)");
  EXPECT_EQ(Store::get().production.active, std::optional<std::string>("in3"));

  // CommandPalette opens after the call has returned.
  processPending();
  EXPECT_EQ(paletteSay(rig, "CommandPalette", "cut"), "ok");
  EXPECT_FALSE(commandPaletteOpen());
  processPending();
  ASSERT_TRUE(commandPaletteOpen());
  QWidget* first = commandPalette();
  EXPECT_EQ(paletteSearchField()->text(), "cut");
  // While the palette is visible, a further call reuses the same window.
  paletteSay(rig, "CommandPalette", "");
  processPending();
  EXPECT_EQ(commandPalette(), first);
  EXPECT_EQ(paletteSearchField()->text(), "cut");  // an empty query changes nothing
  openCommandPalette("fade");
  EXPECT_EQ(commandPalette(), first);
  EXPECT_EQ(paletteSearchField()->text(), "fade");
  // A hidden palette is replaced by a new one.
  first->hide();
  openCommandPalette("");
  EXPECT_NE(commandPalette(), first);
  EXPECT_TRUE(commandPaletteOpen());
}

}  // namespace
}  // namespace brv::test
