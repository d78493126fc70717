/*
 * Follows the Triggers Manager as it mirrors the triggers of the inputs in the Store: changes
 * there refill the table, and unticking a row writes back to the trigger. The window is found
 * among the visible top-level widgets by the start of its title, since the rest is a live count.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "app/store.h"
#include "engine/engine_test_support.h"
#include "test_support.h"
#include "ui/kit/window.h"
#include "ui/tools/triggers_manager.h"

using namespace brv;

namespace {

QWidget* triggersWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowTitle().startsWith("Triggers Manager") && top->isVisible()) return top;
  return nullptr;
}

// Builds a trigger from the four fields these tests vary; the others keep their defaults, which
// show up as the "0" and empty cells in the rows below.
InputTrigger trigger(const char* event, const char* function, const char* input, double duration) {
  InputTrigger t;
  t.trigger = event;
  t.function = function;
  t.input = input;
  t.duration = duration;
  return t;
}

}  // namespace

TEST(TriggersManager, ListsEveryTriggerAndSwitchesOneOff) {
  test::resetProduction();
  openTriggersManager();
  QWidget* w = triggersWindow();
  ASSERT_NE(w, nullptr);
  auto* table = w->findChild<QTableWidget*>();
  EXPECT_EQ(w->windowTitle(), "Triggers Manager (0 triggers)");
  EXPECT_EQ(table->rowCount(), 0);

  test::addInput("cam", "Camera").triggers = {trigger("OnTransitionIn", "SetVolume", "", 1500),
                                              trigger("OnTransitionOut", "Cut", "2", 0.25)};
  test::addInput("blue", "Blue").triggers = {trigger("OnLoop", "Fade", "gone", 1234567)};
  // The triggers were written straight into the inputs, so the Store has to be told that something
  // changed before the open window refills.
  Store::get().touch();
  ASSERT_TRUE(test::waitFor([&] { return table->rowCount() == 3; }));
  EXPECT_EQ(w->windowTitle(), "Triggers Manager (3 triggers)");
  // Starts at column 1 because column 0 holds the tick box.
  auto row = [&](int r) {
    QStringList cells;
    for (int c = 1; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
    return cells.join("|");
  };
  EXPECT_EQ(row(0), "1 Camera|OnTransitionIn|SetVolume||1500|0||0");
  // Input "2" is resolved to its number and title.
  EXPECT_EQ(row(1), "1 Camera|OnTransitionOut|Cut|2 Blue|0.25|0||0");
  // A name that matches no input is kept and marked as such. The duration is shown with six
  // significant digits, so 1234567 becomes 1.23457e+06.
  EXPECT_EQ(row(2), "2 Blue|OnLoop|Fade|gone (no such input)|1.23457e+06|0||0");
  EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Checked);

  // Unticking keeps the trigger, switched off, and marks the production unsaved.
  Store::get().production.unsaved = false;
  table->selectRow(1);
  // Held to show that the refill reuses the item; a rebuilt table would also lose the selected
  // row.
  QTableWidgetItem* kept = table->item(1, 1);
  table->item(1, 0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Store::get().input("cam")->triggers[1].enabled);
  EXPECT_TRUE(Store::get().input("cam")->triggers[0].enabled);
  EXPECT_TRUE(Store::get().production.unsaved);
  test::processPending();
  EXPECT_EQ(table->item(1, 1), kept);  // refilled in place
  EXPECT_EQ(table->currentRow(), 1);

  // A second opening raises the same window.
  openTriggersManager();
  EXPECT_EQ(triggersWindow(), w);
  w->close();
  test::processPending();
  test::resetProduction();
}
