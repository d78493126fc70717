#include <QMenu>

#include "../cards/cards_support.h"
#include "../ui_kit_support.h"
#include "engine/engine.h"
#include "ui/kit/button.h"
#include "ui/monitors/monitors_panel.h"
#include "ui/transitions/tbar.h"
#include "ui/transitions/transition_controls.h"

namespace brv {

namespace {

using ControlsTest = test::CardsFixture;

}  // namespace

TEST_F(ControlsTest, TransitionButtonMenuWritesItsSlot) {
  Store::get().production.transitions.resize(4);
  Store::get().production.transitions[1].effect = "Fade";
  Store::get().production.transitions[1].duration = 1500.7;
  MonitorsPanel panel(Engine::get(), nullptr);
  QStringList shown;
  test::ModalAnswers answers({[&](QWidget& modal) {
    auto* menu = qobject_cast<QMenu*>(&modal);
    for (QAction* a : menu->actions())
      if (a->isChecked()) shown << a->text();
    test::pick("Wipe")(modal);
  }});
  Q_EMIT panel.transitionButtons[1]->menuRequested(QPoint(10, 10));
  EXPECT_EQ(shown, QStringList({"Fade", "Merge: inputs that stay over the ones that go"}));
  EXPECT_EQ(Store::get().production.transitions[1].effect, "Wipe");
  EXPECT_TRUE(Store::get().production.unsaved);
  EXPECT_EQ(Store::get().production.transitions[0].effect, Store::get().production.transitions[2].effect);
}

TEST_F(ControlsTest, TbarShowsProgressWhileATransitionRuns) {
  MonitorsPanel panel(Engine::get(), nullptr);
  Store::get().production.tbar = 0.25;
  Store::get().production.transitionActive = false;
  showTbarPosition(Engine::get(), *panel.tbar);
  EXPECT_DOUBLE_EQ(panel.tbar->value, 0.25);
  RunTimeStatus status;
  status.transitionProgress = 0.75;
  publishStatus(status);
  Store::get().production.transitionActive = true;
  showTbarPosition(Engine::get(), *panel.tbar);
  EXPECT_DOUBLE_EQ(panel.tbar->value, 0.75);
  // Without a preview input a drag only stores the position.
  Store::get().production.transitionActive = false;
  Q_EMIT panel.tbar->moved(0.4);
  EXPECT_DOUBLE_EQ(Store::get().production.tbar, 0.4);
}

}  // namespace brv
