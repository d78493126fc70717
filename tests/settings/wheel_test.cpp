// The scroll wheel over the Settings pages scrolls them and changes no
// setting: a control takes the wheel only once it has the focus.
#include <QComboBox>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "../ui/wheel_support.h"
#include "settings_support.h"

namespace brv::test {
namespace {

using SettingsWheel = SettingsWindowTest;

TEST_F(SettingsWheel, TheWheelOverAnUnfocusedControlScrollsEveryPage) {
  store.settings.showAdvanced = true;
  SettingsWindow& window = open();
  const AppSettings before = window.working;
  QStringList without;
  const std::vector<WheelOutcome> outcomes = wheelOverEveryPage(window, 200, &without);
  expectWheelScrollsPages(outcomes);
  int combos = 0;
  for (const WheelOutcome& o : outcomes) combos += o.control.find("Combo") != std::string::npos;
  EXPECT_GT(combos, 0);
  EXPECT_EQ(nlohmann::json(window.working), nlohmann::json(before));
  int scrolling = 0;
  for (const WheelOutcome& o : outcomes) scrolling += o.canScroll;
  std::printf(
      "%zu controls turned (%d on pages that scroll) over %lld pages; pages without one: %s\n",
      outcomes.size(), scrolling, static_cast<long long>(window.tabButtons().size()),
      qPrintable(without.join(", ")));

  // Once a click has given it the focus, a combo box takes the wheel.
  QComboBox* combo = nullptr;
  window.select("Display");
  for (QComboBox* c : onPage<QComboBox>(window))
    if (c->isVisible() && c->isEnabled() && c->count() > 1 && c->currentIndex() + 1 < c->count())
      combo = c;
  ASSERT_NE(combo, nullptr);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  combo->setFocus();
  ASSERT_TRUE(combo->hasFocus());
  const int index = combo->currentIndex();
  QWheelEvent turn(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(combo, &turn);
  EXPECT_EQ(combo->currentIndex(), index + 1);
}

// The wheel over the Fullscreen 1-4 and External 1-4 selectors leaves the
// slot the page shows.
TEST_F(SettingsWheel, TheWheelOverTheSlotSelectorsKeepsTheSlot) {
  SettingsWindow& window = open();
  window.show();
  for (const char* page : {"Display", "External Output"}) {
    window.select(page);
    QApplication::processEvents();
    QTabBar* slots = nullptr;
    for (QTabBar* bar : onPage<QTabBar>(window))
      if (bar->isVisible() && bar->count() == 4) slots = bar;
    ASSERT_NE(slots, nullptr) << page;
    ASSERT_EQ(slots->currentIndex(), 0);
    const QPointF at(slots->tabRect(0).center());
    for (const int delta : {-120, 120, -120}) {
      QWheelEvent turn(at, slots->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(slots, &turn);
    }
    EXPECT_EQ(slots->currentIndex(), 0) << page;
  }
}

}  // namespace
}  // namespace brv::test
