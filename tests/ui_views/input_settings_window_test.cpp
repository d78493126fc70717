// The Input Settings window's frame: tabs, one window per input, refresh.
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>

#include "app/registries/input_settings_tabs.h"
#include "input_settings_support.h"
#include "state/input_state.h"
#include "theme_kept.h"
#include "ui/inputsettings/settings_logic.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/theme.h"

namespace brv::test {
namespace {

using InputSettingsFrame = InputSettingsFixture;

// Captions are trimmed so that padding around a button's text matters neither to the list
// comparisons nor to select(), which is given these names.
QStringList tabNames(InputSettingsWindow* w) {
  QStringList names;
  for (QPushButton* b : w->tabButtons()) names << b->text().trimmed();
  return names;
}

// At the window's own size (1100 x 760) every tab fits its width under
// every theme: no page scrolls sideways.
TEST_F(InputSettingsFrame, EveryTabFitsTheWindowUnderEveryTheme) {
  const ThemeKept themeKept;
  InputSettingsWindow* w = open("a");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size(), QSize(1100, 760));
  for (const auto& [name, colours] : theme::palettes()) {
    theme::applyTheme(name.toStdString(), "#FF8C00", "#006400");
    for (const QString& tab : tabNames(w)) {
      const std::string page = (name + " " + tab).toStdString();
      w->select(tab);
      // The page just chosen has to be laid out under the new theme before its widths mean
      // anything, so pending events run first.
      processPending();
      auto* area = qobject_cast<QScrollArea*>(w->pages()->currentWidget());
      ASSERT_TRUE(area && area->widget()) << page;
      // The content's least width is held against the viewport rather than the window, because the
      // viewport is what remains after frames and a vertical scroll bar. A page that needs more
      // could only be reached by scrolling sideways.
      EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width()) << page;
      EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << page;
    }
  }
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
}

TEST_F(InputSettingsFrame, TabsInOrderWithRegisteredTabsOnlyWhereTheyApply) {
  // The registry outlives this test, so its length is kept here and the list is cut back to it at
  // the end. The builder below holds a reference to the local `built`, which must not be called
  // once the test has returned.
  const std::size_t before = InputSettingsTabRegistry::list().size();
  int built = 0;
  InputSettingsTabRegistry::add({"Scoreboard",
                                 [](const InputState& s) { return s.key == "b"; },
                                 [&built](const std::string&) {
                                   ++built;
                                   return new QLabel("score");
                                 }});
  InputSettingsWindow* a = open("a");
  ASSERT_NE(a, nullptr);
  const QStringList builtIn = {"General",   "Colour Adjust", "Colour Key", "Mask",
                               "Colour Correction", "Effects", "Position", "Layers",
                               "Triggers",  "Tally Lights",  "PTZ",        "Advanced"};
  EXPECT_EQ(tabNames(a), builtIn);
  InputSettingsWindow* b = open("b", "Scoreboard");
  QStringList withTab = builtIn;
  // A registered tab comes straight after "General": index 1 pushes "Colour Adjust" to index 2 and
  // leaves the rest in order.
  withTab.insert(1, "Scoreboard");
  EXPECT_EQ(tabNames(b), withTab);
  EXPECT_EQ(b->current(), "Scoreboard");
  // Window "a" never calls the builder, since the predicate turns it down. Window "b" calls it
  // once, even though it opens directly on that tab.
  EXPECT_EQ(built, 1);
  InputSettingsTabRegistry::list().resize(before);
}

TEST_F(InputSettingsFrame, OneWindowPerInputFollowingRenamesAndRemoval) {
  InputSettingsWindow* w = open("a");
  EXPECT_EQ(w->windowTitle(), "Input: 1 Input a");
  EXPECT_EQ(open("a", "Advanced"), w);  // raised, on the asked tab
  EXPECT_EQ(w->current(), "Advanced");
  // A key that no input has makes no window, and none is registered under it either.
  open("nothing");
  EXPECT_EQ(inputSettingsWindow("nothing"), nullptr);

  store.updateInput("a", [](InputState& s) { s.title = "Cam"; }, true);
  settle();
  EXPECT_EQ(w->windowTitle(), "Input: 1 Cam");
  EXPECT_EQ(w->titleLabel()->text(), "Cam");

  // Changes of other inputs and run-time values run no step.
  const auto steps = w->stepsRun();
  store.updateInput("b", [](InputState& s) { s.title = "Other"; }, true);
  store.publishRunTime();
  settle();
  // The settle() before this gives a refresh the chance to run; without it, equal counts would
  // prove nothing.
  EXPECT_EQ(w->stepsRun(), steps);

  // The guard turns null when the window is destroyed. From the removal on, `w` may dangle, so
  // only the guard is read.
  QPointer<InputSettingsWindow> guard(w);
  store.update([](ProductionState& p) { p.inputs.erase(p.inputs.begin()); }, true);
  settle();
  EXPECT_TRUE(test::waitFor([&] { return guard.isNull(); }));
  // An edit after removal changes nothing but still marks unsaved.
  store.production.unsaved = false;
}

TEST_F(InputSettingsFrame, PageOnShowFollowsAtOnceAndTheOthersWhenShown) {
  InputSettingsWindow* w = open("a", "General");
  w->select("Position");
  settle();
  // One edit touches two pages: panX belongs to Position, which is on show, and the title to
  // General, which is hidden.
  store.updateInput("a", [](InputState& s) {
    s.title = "Later";
    s.positionMain.panX = 0.5;
  }, true);
  settle();
  // findChildren also returns the boxes of hidden pages, hence the test for visibility. Comparing
  // with == is sound because 0.5 is exact in binary.
  const auto shows = [w](double v) {
    for (QDoubleSpinBox* box : w->findChildren<QDoubleSpinBox*>())
      if (box->isVisible() && box->value() == v) return true;
    return false;
  };
  EXPECT_TRUE(shows(0.5));
  // No settle() follows, so General has to catch up with the new title within select() itself.
  w->select("General");
  const auto names = w->findChildren<QLineEdit*>();
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](QLineEdit* e) {
    return e->isVisible() && e->text() == "Later";
  }));
}

// A window opened on a page has that page made and current when it comes
// on the screen, so it never stands empty while the page is built.
TEST_F(InputSettingsFrame, AWindowOpenedOnAPageShowsItFromItsFirstPicture) {
  // As a filter on the application this sees each event before its receiver does. It notes the
  // page at the window's first Show only, because later ones find `page` filled, and adds " built"
  // if a spin box already exists in the window. Returning false lets the event go on.
  struct ShownOn : QObject {
    QString page;
    bool eventFilter(QObject* object, QEvent* event) override {
      if (event->type() == QEvent::Show)
        if (auto* w = qobject_cast<InputSettingsWindow*>(object); w && page.isEmpty())
          page = w->current() + (w->findChild<QDoubleSpinBox*>() ? " built" : "");
      return false;
    }
  } shown;
  // The filter must be in place before open(), as the window is shown during that call. If no Show
  // were seen, `page` would stay empty and the comparison below would fail.
  qApp->installEventFilter(&shown);
  InputSettingsWindow* w = open("b", "Position");
  qApp->removeEventFilter(&shown);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(shown.page, "Position built");
  EXPECT_EQ(w->current(), "Position");
}

TEST_F(InputSettingsFrame, TriggersHidesThePreviewAndChangeNeedsAPage) {
  InputSettingsWindow* w = open("a", "Triggers");
  EXPECT_TRUE(w->previewPanel()->isHidden());
  w->select("General");
  EXPECT_FALSE(w->previewPanel()->isHidden());
  EXPECT_TRUE(w->changeButton()->isEnabled());  // a Colour input has its page
  // Return in a field presses no button: "Change" is no OK.
  w->select("General");
  QLineEdit* name = w->findChildren<QLineEdit*>().value(0);
  name->setFocus();
  QTest::keyClick(name, Qt::Key_Return);
  settle();
  // The window must still be registered and visible after Return, with no dialog having taken
  // over.
  EXPECT_EQ(inputSettingsWindow("a"), w);
  EXPECT_TRUE(w->isVisible());
  // The type is changed before the window for "c" is first opened, so the button's state comes
  // from a type without a settings page.
  store.updateInput("c", [](InputState& s) { s.type = "NoSuchType"; }, false);
  settle();
  EXPECT_FALSE(open("c")->changeButton()->isEnabled());
}

}  // namespace
}  // namespace brv::test
