// The Preset History window lists what is written by now while the
// presets' writer is held (a slow disk): opening it never waits for the
// writer, and a checkpoint written later comes into its list once it is.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "app/autosave.h"
#include "held_checkpoints.h"
#include "test_support.h"
#include "workspace/history/history_module.h"
#include "workspace/history/ui/history_dialog.h"
#include "workspace/history/ui/history_ui_module.h"
#include "workspace_fixture.h"

using namespace brv;
using namespace brv::workspace;

TEST(PresetHistoryWindow, OpensWithoutWaitingForTheWriter) {
  test::WorkspaceFixture f{{{"workspace_history",
                             [](ModuleContext& c) {
                               history::useWriter(makeInlineWriter());
                               history::init(c);
                             },
                             &history::shutdown},
                            {"workspace_history_ui", &history::initUi, &history::shutdownUi}}};
  test::HeldCheckpoints held;
  test::HeldCheckpoints::operatorAdds("kept");
  test::HeldCheckpoints::remoteTakesAway("kept");
  waitForCheckpoints();
  held.leaveBehind("written-later", "after");
  EXPECT_TRUE(held.returnsWhileHeld([] {
    openPresetHistory();
    test::processPending();
  })) << "the window waited for the writer";
  QWidget* window = presetHistoryWindow();
  ASSERT_NE(window, nullptr);
  auto* table = window->findChild<QTableWidget*>();
  ASSERT_NE(table, nullptr);
  const int listed = table->rowCount();
  EXPECT_GE(listed, 1) << "the checkpoint written before the hold";
  held.letGo();
  waitForCheckpoints();
  EXPECT_TRUE(test::waitFor([&] { return table->rowCount() > listed; }))
      << "the checkpoint written once the writer went on";
  delete window;
}
