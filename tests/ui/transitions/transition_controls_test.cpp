#include <QMenu>
#include <QTest>

#include "../cards/cards_support.h"
#include "../ui_kit_support.h"
#include "engine/engine.h"
#include "state/api_error.h"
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

// A drag of the T-bar beyond its end, with the moves a hand makes there
// before letting go, takes the Preview to program once; the next drag from
// the handle's place at the left takes the next transition.
TEST_F(ControlsTest, TbarDraggedPastItsEndAndReleasedTakesOneTransition) {
  addInputs(2);
  Store::get().production.preview = "k2";
  Store::get().production.active = "k1";
  MonitorsPanel panel(Engine::get(), nullptr);
  TBar* bar = panel.tbar;
  bar->resize(300, 30);
  std::vector<std::string> onAir;
  const int listener = Engine::get().switcher().addOnAirListener(
      [&onAir](const Switcher::OnAirChange& c) { onAir.push_back(c.to.value_or("")); });
  const auto drag = [bar](int fromX) {
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(fromX, 15));
    for (int x = fromX; x <= 400; x += 16) QTest::mouseMove(bar, QPoint(x, 15));
    for (int n = 0; n < 6; ++n) QTest::mouseMove(bar, QPoint(400 + n, 15 + n % 2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(405, 15));
  };
  drag(12);
  EXPECT_EQ(onAir, (std::vector<std::string>{"k2"}));
  EXPECT_EQ(Store::get().production.active, "k2");
  EXPECT_EQ(Store::get().production.preview, "k1");
  showTbarPosition(Engine::get(), *bar);
  EXPECT_EQ(bar->value, 0) << "the owner puts the handle back at the left";

  drag(18);
  EXPECT_EQ(onAir, (std::vector<std::string>{"k2", "k1"}));
  EXPECT_EQ(Store::get().production.active, "k1");
  Engine::get().switcher().removeOnAirListener(listener);
}

// After the operator's pull with the mouse, a controller's single SetFader
// 255 takes the next transition rather than answering as done with nothing.
TEST_F(ControlsTest, ControllersFaderTakesAfterAMousePull) {
  addInputs(2);
  Store::get().production.preview = "k2";
  Store::get().production.active = "k1";
  MonitorsPanel panel(Engine::get(), nullptr);
  TBar* bar = panel.tbar;
  bar->resize(300, 30);
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(12, 15));
  for (int x = 12; x <= 320; x += 20) QTest::mouseMove(bar, QPoint(x, 15));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(320, 15));
  ASSERT_EQ(Store::get().production.active, "k2");
  EXPECT_EQ(Store::get().production.tbar, 0);

  FunctionCall full("SetFader");
  full.set("Value", "255");
  EXPECT_EQ(Engine::get().functions().execute(full, CallOrigin::Tcp), "");
  EXPECT_EQ(Store::get().production.active, "k1");
  EXPECT_EQ(Store::get().production.preview, "k2");
  // Sent again it keeps the program and says it took nothing.
  EXPECT_THROW(Engine::get().functions().execute(full, CallOrigin::Tcp), ApiError);
  EXPECT_EQ(Store::get().production.active, "k1");
}

}  // namespace brv
