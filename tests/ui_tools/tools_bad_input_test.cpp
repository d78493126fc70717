// The monitoring windows against awkward input: a production with very many
// triggers, overlay ids past the sixteen channels, and a shortcut whose
// function has gone.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "test_support.h"
#include "ui/kit/window_registry.h"
#include "ui/tools/shortcuts_panel.h"
#include "ui/tools/tools_module.h"
#include "ui/tools/triggers_manager.h"

using namespace brv;

namespace {

// Hidden windows are skipped, so a closed window that is not yet deleted does not count as open.
// The title is matched by its start because some titles end in a count.
QWidget* visibleTopLevel(const QString& titleStart) {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle().startsWith(titleStart)) return top;
  return nullptr;
}

// The cast to QLabel is unchecked and rests on the object name: a widget named "brvToast" has to
// be a label.
QStringList visibleToasts() {
  QStringList out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "brvToast" && w->isVisible()) out << static_cast<QLabel*>(w)->text();
  return out;
}

// A Qt message handler is a plain function pointer and cannot capture anything, so the lines it
// collects live in a static. It keeps its content between uses and must be cleared first.
QStringList& capturedWarnings() {
  static QStringList lines;
  return lines;
}

void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) capturedWarnings() << text;
}

// Registers the tool windows' ids, which the tests below need before they open a dialog by name.
void initTools() {
  ModuleContext context{Store::get(), Engine::get(), Engine::get().sourceTypes()};
  tools::init(context);
}

}  // namespace

TEST(ToolsBadInput, TenThousandTriggersAreListedFromOneChangeAndTheIdRaisesTheWindow) {
  test::resetProduction();
  initTools();
  std::vector<InputTrigger> many(10000);
  for (size_t i = 0; i < many.size(); ++i) {
    many[i].trigger = i % 2 ? "OnTransitionOut" : "OnTransitionIn";
    many[i].function = "SetVolume";
    // Values repeat from 0 to 99, so the last row, 9999, must show 99.
    many[i].value = std::to_string(i % 100);
  }
  test::addInput("cam", "Camera").triggers = many;
  int changes = 0;
  QObject counting;  // the store outlives the test: the connection ends with it
  QObject::connect(&Store::get(), &Store::changed, &counting, [&] { ++changes; });
  toggleDialogByName("triggers");
  QWidget* w = visibleTopLevel("Triggers Manager");
  ASSERT_NE(w, nullptr);
  auto* table = w->findChild<QTableWidget*>();
  EXPECT_EQ(table->rowCount(), 10000);
  EXPECT_EQ(w->windowTitle(), "Triggers Manager (10000 triggers)");
  EXPECT_EQ(table->item(9999, 7)->text(), "99");

  // Unticking one row is one store change, whatever the list's length.
  table->item(5000, 0)->setCheckState(Qt::Unchecked);
  test::processPending();
  EXPECT_EQ(changes, 1);
  // There is a single input, so table row 5000 is also index 5000 in its trigger list.
  EXPECT_FALSE(Store::get().input("cam")->triggers[5000].enabled);
  EXPECT_EQ(table->rowCount(), 10000);

  // The id a second time raises the open window rather than closing it.
  toggleDialogByName("triggers");
  test::processPending();
  EXPECT_EQ(visibleTopLevel("Triggers Manager"), w);
  w->close();
  test::processPending();
  test::resetProduction();
}

// A trigger the operator clicked stays the one chosen (and the one Go To
// Input Settings opens) when a caller's change brings triggers in above it;
// one that goes leaves no other chosen.
TEST(ToolsBadInput, TheClickedTriggerStaysChosenWhenTriggersComeInAbove) {
  test::resetProduction();
  initTools();
  // The triggers are all equal, so their fields cannot tell one row from another; what has to be
  // followed is the input and the place in its list.
  InputTrigger trigger;
  trigger.trigger = "OnTransitionIn";
  trigger.function = "SetVolume";
  test::addInput("a", "Camera").triggers = {trigger, trigger};
  test::addInput("b", "Slides").triggers = {trigger, trigger};
  toggleDialogByName("triggers");
  QWidget* w = visibleTopLevel("Triggers Manager");
  ASSERT_NE(w, nullptr);
  w->show();
  // The click below goes through real mouse handling, so the window is shown and made active
  // first.
  QApplication::setActiveWindow(w);
  auto* table = w->findChild<QTableWidget*>();
  ASSERT_EQ(table->rowCount(), 4);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualItemRect(table->item(3, 1)).center());
  ASSERT_TRUE(test::waitFor([&] { return table->currentRow() == 3; }));
  // Qt can keep a current row when nothing is selected, so both are checked; otherwise a row that
  // merely stayed current would pass for a chosen one.
  const auto chosenInput = [&] {
    const int r = table->currentRow();
    return table->selectionModel()->hasSelection() && r >= 0 ? table->item(r, 1)->text()
                                                             : QString();
  };
  ASSERT_TRUE(chosenInput().endsWith("Slides"));
  Store::get().update(
      [&](ProductionState& p) {
        // A copy of the first input with its own key and three triggers goes in at the front. The
        // table grows from 4 rows to 7 and the clicked trigger moves from row 3 to row 6.
        InputState added = p.inputs.front();
        added.key = "c";
        added.title = "Guest";
        added.triggers = {trigger, trigger, trigger};
        p.inputs.insert(p.inputs.begin(), added);
      },
      true);
  test::processPending();
  ASSERT_EQ(table->rowCount(), 7);
  EXPECT_EQ(table->currentRow(), 6);
  EXPECT_TRUE(chosenInput().endsWith("Slides")) << chosenInput().toStdString();
  // The last input is Slides, so the chosen trigger disappears with it.
  Store::get().update([](ProductionState& p) { p.inputs.pop_back(); }, true);
  test::processPending();
  EXPECT_EQ(chosenInput(), "") << "the trigger went: none chosen";
  w->close();
  test::processPending();
  test::resetProduction();
}

TEST(ToolsBadInput, OverlayIdsPastTheSixteenChannelsToast) {
  test::resetProduction();
  initTools();
  // Channels are numbered from 0, so 16 is the first id out of range and 15, opened below, the
  // last valid one. The toast must name the id, which tells the two rounds apart even if the first
  // toast is still showing.
  for (const char* id : {"overlay:16", "overlay:99"}) {
    toggleDialogByName(id);
    EXPECT_EQ(visibleTopLevel("Overlay Settings"), nullptr) << id;
    EXPECT_TRUE(visibleToasts().join("|").contains(id)) << visibleToasts().join("|").toStdString();
  }
  openDialogByName("overlay:15");
  QWidget* w = visibleTopLevel("Overlay Settings");
  ASSERT_NE(w, nullptr);
  w->close();
  test::processPending();
}

TEST(ToolsBadInput, AShortcutWhoseFunctionIsGoneIsGreyAndRunsNothing) {
  test::resetProduction();
  test::addInput("red", "Red");
  Engine::get().switcher().setTally({}, {});
  Shortcut known, gone;
  known.fn = "PreviewInput";
  known.input = "1";
  known.key = gone.key = "None";
  gone.fn = "NoSuchFunctionAnyMore";
  gone.input = "1";
  Store::get().updateSettings([&](AppSettings& s) { s.shortcuts = {known, gone}; });
  openShortcutsPanel(Engine::get());
  QWidget* panel = shortcutsPanelWindow();
  ASSERT_NE(panel, nullptr);
  std::vector<ShortcutTile*> tiles;
  ASSERT_TRUE(test::waitFor([&] {
    // The wait runs this lambda repeatedly, so the list starts empty on each try; without that,
    // tiles from earlier tries would be counted again.
    tiles.clear();
    for (QWidget* w : panel->findChildren<QWidget*>())
      if (auto* tile = dynamic_cast<ShortcutTile*>(w); tile && tile->isVisible()) tiles.push_back(tile);
    return tiles.size() == 2;
  }));
  // Sorted by row, then by column, so index 0 is the known function and index 1 the missing one.
  std::sort(tiles.begin(), tiles.end(), [](auto* a, auto* b) { return a->x() + a->y() * 10000 < b->x() + b->y() * 10000; });
  // Both tiles have the same background; the one of the missing function
  // is painted darker over it.
  ASSERT_EQ(tiles[0]->background(), tiles[1]->background());
  const QImage live = tiles[0]->grab().toImage(), grey = tiles[1]->grab().toImage();
  // Compares one pixel near the bottom left corner. The margin of 10 grey levels keeps a tiny
  // rendering difference from passing: with a live value of 60, the other must be below 50.
  const QPoint corner(3, live.height() - 3);
  EXPECT_LT(qGray(grey.pixel(corner)) + 10, qGray(live.pixel(corner)));

  capturedWarnings().clear();
  // The handler is process-wide. It is swapped for just this one press and put back at once, so
  // the captured lines belong to the press.
  const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tiles[1], &press);
  qInstallMessageHandler(previous);
  // Input "1" is red, so a preview of red would mean that the tile had run something after all.
  EXPECT_FALSE(Store::get().production.preview.has_value() && *Store::get().production.preview == "red");
  EXPECT_TRUE(capturedWarnings().join("|").contains("Function not found: NoSuchFunctionAnyMore"))
      << capturedWarnings().join("|").toStdString();
  panel->close();
  test::processPending();
  test::resetProduction();
}
