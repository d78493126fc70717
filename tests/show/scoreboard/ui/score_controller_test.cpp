// The Scoreboard Controller: its state without a scoreboard, adding one,
// the panels of each sport, the name bar's ink, the rows a record hides,
// the key map on a French and a Russian keyboard (the presses carry the
// keys' scan codes, as the window system sends them), the time field, the
// one window per process and the registrations that open it.
#include <QtTest/qtestspontaneevent.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "../scoreboard_prompter_fixture.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "net/http/route_registry.h"
#include "show/scoreboard/ui/score_ui.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/ui_kit_support.h"

namespace brv {
namespace {

using scoreboard::defaultScoreParams;
using scoreboard::ScoreParams;

class ScoreControllerTest : public test::ScoreTest {
 protected:
  void SetUp() override {
    ScoreTest::SetUp();
    engine->functions().addObserver([this](const FunctionCall& call) {
      calls.push_back(call.has("Value") ? call.function() + "=" + call.get("Value")
                                        : call.function());
    });
  }
  void TearDown() override {
    setModalAnswerer({});
    if (QWidget* w = window()) delete w;
    test::processPending();
    ScoreTest::TearDown();
  }
  QWidget* window() { return scoreboard::scoreboardController(); }
  QWidget* open(const std::string& key = {}) {
    scoreboard::openScoreboardController(key);
    test::processPending();
    return window();
  }
  std::string board(const std::string& key, ScoreParams p) {
    addBoard(key, p);
    Store::get().update([](ProductionState&) {}, false);
    test::processPending();
    return key;
  }
  QPushButton* button(const QString& text, QWidget* in = nullptr) {
    for (QPushButton* b : (in ? in : window())->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  QLabel* label(const char* name, QWidget* in = nullptr) {
    return (in ? in : window())->findChild<QLabel*>(name);
  }
  QFrame* side(bool home) { return window()->findChildren<QFrame*>("sbSide").at(home ? 0 : 1); }
  bool rowShown(bool home, const char* name) {
    return side(home)->findChild<QWidget*>(name)->isVisibleTo(window());
  }
  // A press as the window system delivers it: key code, text and scan code.
  void press(int key, const QString& text, quint32 scan, Qt::KeyboardModifiers mods = {},
             QWidget* to = nullptr) {
    QKeyEvent event(QEvent::KeyPress, key, mods, scan, 0, 0, text);
    // sendEvent would clear the flag; the window system's presses come
    // through notify.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(to ? to : window(), &event);
    test::processPending();
  }
  std::vector<std::string> calls;
};

TEST_F(ScoreControllerTest, WithoutAScoreboard) {
  open();
  EXPECT_EQ(window()->windowTitle(), "Scoreboard Controller");
  EXPECT_EQ(window()->width(), 1180);
  EXPECT_EQ(label("sbInfo")->text(),
            "No Scoreboard input \u2014 click Add Scoreboard or Add Input \u25B8 Scoreboard.");
  for (QPushButton* b : window()->findChildren<QPushButton*>()) {
    const bool free = b->text() == "Add Scoreboard" || b->text() == "Close";
    EXPECT_EQ(b->isEnabled(), free) << b->text().toStdString();
  }
  press(Qt::Key_Space, " ", 65);
  press(Qt::Key_1, "1", 10);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(window()->findChild<QComboBox*>("sbInputs")->count(), 0);
  press(Qt::Key_Escape, QString(), 9);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window(), nullptr) << "Escape closes it, and closing deletes it";
}

TEST_F(ScoreControllerTest, AddScoreboardPerSport) {
  open();
  auto* sport = window()->findChild<QComboBox*>("sbSport");
  sport->setCurrentIndex(sport->findData("Football"));
  button("Add Scoreboard")->click();
  test::processPending();
  ASSERT_EQ(Store::get().production.inputs.size(), 1u);
  const InputState& in = Store::get().production.inputs[0];
  EXPECT_EQ(in.title, "Scoreboard - Football / Soccer");
  EXPECT_EQ(scoreboard::scoreParams(in).sport, "Football");
  EXPECT_EQ(window()->findChild<QComboBox*>("sbInputs")->currentData().toString(),
            QString::fromStdString(in.key));
  // One wide "Goal  +1" over one wide "−1"; no shot clock, added time shown.
  EXPECT_NE(button("Goal  +1", side(true)), nullptr);
  EXPECT_FALSE(button("+2", side(true))->isVisibleTo(window()));
  EXPECT_EQ(button("Goal  +1", side(true))->width(), button("\u22121", side(true))->width());
  EXPECT_FALSE(label("sbShot")->isVisibleTo(window()));
  EXPECT_TRUE(label("sbAdded")->isVisibleTo(window()));
  EXPECT_EQ(label("sbPossessionCaption")->text(), "POSSESSION");
  EXPECT_TRUE(button("Start")->isEnabled());

  struct Case {
    const char* sport;
    const char* first;
    bool grid;
    const char* caption;
  };
  const Case cases[] = {
      {"Basketball", "+1", true, "POSSESSION"},
      {"Generic", "+1", true, "POSSESSION"},
      {"Tennis", "Point", false, "SERVE"},
      {"Volleyball", "Point  +1", false, "SERVE"},
      {"Esports", "Round  +1", false, "POSSESSION"},
      {"Ice Hockey", "Goal  +1", false, "POSSESSION"},
  };
  for (const Case& c : cases) {
    Q_EMIT sport->activated(sport->findData(c.sport));
    test::processPending();
    EXPECT_EQ(scoreboard::scoreParams(in.key).sport, c.sport);
    for (bool home : {true, false}) {
      ASSERT_NE(button(c.first, side(home)), nullptr) << c.sport;
      EXPECT_EQ(button("+3", side(home))->isVisibleTo(window()), c.grid) << c.sport;
    }
    EXPECT_EQ(label("sbPossessionCaption")->text(), c.caption) << c.sport;
  }
  EXPECT_EQ(Store::get().production.inputs.size(), 1u);
}

// A sport or layout of another build shows as stored in the controller and
// the input's tab, and showing it sends nothing.
TEST_F(ScoreControllerTest, AStoredSportOrLayoutTheListsLackShowsAsStored) {
  ScoreParams p = defaultScoreParams("Basketball");
  p.sport = "Curling";
  p.layout = "Sideways";
  board("sb", p);
  open("sb");
  std::unique_ptr<QWidget> tab(scoreboard::scoreboardSettingsTab("sb"));
  test::processPending();
  const std::tuple<QWidget*, const char*, const char*> boxes[] = {
      {window(), "sbSport", "Curling"},
      {window(), "sbLayout", "Sideways"},
      {tab.get(), "sbSport", "Curling"}};
  for (const auto& [in, name, shown] : boxes) {
    auto* box = in->findChild<QComboBox*>(name);
    ASSERT_NE(box, nullptr) << name;
    EXPECT_EQ(box->currentText(), shown) << name;
    EXPECT_EQ(box->currentData().toString(), shown) << name;
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(scoreboard::scoreParams("sb").sport, "Curling");
}

TEST_F(ScoreControllerTest, SummaryInkAndRows) {
  ScoreParams p = defaultScoreParams("Basketball");
  p.home.name.clear();
  p.home.shortName = "lio";
  board("sb", p);
  open();
  EXPECT_EQ(label("sbInfo")->text(),
            "Basketball  \u00b7  Compact Bug (top left)  \u00b7  4 \u00d7 10:00 count down");
  EXPECT_EQ(label("sbName", side(true))->text(), "LIO");
  EXPECT_TRUE(rowShown(true, "sbTimeouts"));
  EXPECT_TRUE(rowShown(true, "sbFouls"));
  EXPECT_FALSE(rowShown(true, "sbSets"));

  struct Ink {
    const char* colour;
    const char* textColour;
    const char* background;
    const char* ink;
  };
  const Ink inks[] = {
      {"#FFFFFF", "", "#ffffff", "#101418"},        {"#C0C0C0", "", "#c0c0c0", "#101418"},
      {"#FFFF00", "", "#ffff00", "#FFFFFF"},        {"nonsense", "", "#1565c0", "#FFFFFF"},
      {"#FFFFFF", "#00FF00", "#ffffff", "#00ff00"},
  };
  for (const Ink& i : inks) {
    scoreboard::editScore(
        "sb",
        [&](ScoreParams& q) {
          q.away.colour = i.colour;
          q.away.textColour = i.textColour;
        },
        false);
    test::processPending();
    EXPECT_EQ(label("sbName", side(false))->styleSheet(),
              QString("font-size:20px;font-weight:800;padding:4px;background:%1;color:%2;")
                  .arg(i.background, i.ink))
        << i.colour;
  }

  scoreboard::editScore(
      "sb", [](ScoreParams& q) { q.timeouts = 0; }, false);
  test::processPending();
  EXPECT_FALSE(rowShown(true, "sbTimeouts"));
  EXPECT_FALSE(rowShown(false, "sbTimeouts"));

  // Volleyball: sets with the finished sets' points.
  EXPECT_EQ(run("ScoreboardSetSport", "Volleyball", "sb"), "");
  scoreboard::editScore(
      "sb",
      [](ScoreParams& q) {
        q.home.sets = 2;
        q.history = {{25, 20}, {21, 25}, {25, 19}};
      },
      false);
  test::processPending();
  EXPECT_EQ(label("sbExtras", side(true))->text(), "Sets 2   (25 21 25)");
  EXPECT_TRUE(rowShown(true, "sbSets"));
  EXPECT_EQ(label("sbInfo")->text(),
            "Volleyball  \u00b7  Compact Bug (top left)  \u00b7  best of 5");
}

TEST_F(ScoreControllerTest, KeysOnFrenchAndRussianLayouts) {
  ScoreParams p = defaultScoreParams("Basketball");
  p.shotShortMs = 14999;
  p.period = 2;
  board("sb", p);
  open();
  struct Press {
    int key;
    const char* text;
    quint32 scan;
    const char* call;
  };
  // AZERTY: the digit row types & é " ( _ ç à; "Q" is where a US "A" is.
  const Press presses[] = {
      {Qt::Key_Ampersand, "&", 10, "ScoreboardHomeAdd=1"},
      {Qt::Key_Eacute, "\u00e9", 11, "ScoreboardHomeAdd=2"},
      {Qt::Key_QuoteDbl, "\"", 12, "ScoreboardHomeAdd=3"},
      {Qt::Key_Q, "q", 38, "ScoreboardHomeAdd=-1"},
      {Qt::Key_Underscore, "_", 17, "ScoreboardAwayAdd=1"},
      {Qt::Key_Ccedilla, "\u00e7", 18, "ScoreboardAwayAdd=2"},
      {Qt::Key_Agrave, "\u00e0", 19, "ScoreboardAwayAdd=3"},
      {Qt::Key_P, "p", 33, "ScoreboardAwayAdd=-1"},
      {Qt::Key_Space, " ", 65, "ScoreboardClockStartStop"},
      {Qt::Key_Space, " ", 65, "ScoreboardClockStartStop"},
      {Qt::Key_Equal, "=", 21, "ScoreboardClockAdjust=1"},
      {Qt::Key_R, "r", 27, "ScoreboardShotClockReset"},
      {Qt::Key_T, "t", 28, "ScoreboardShotClockReset=15"},
      {Qt::Key_S, "s", 39, "ScoreboardSwap"},
      {Qt::Key_BracketLeft, "[", 34, "ScoreboardPeriodPrevious"},
      {Qt::Key_PageDown, "", 117, "ScoreboardPeriodNext"},
      {Qt::Key_Left, "", 113, "ScoreboardPossession=Home"},
      {Qt::Key_Right, "", 114, "ScoreboardPossession=Away"},
      {Qt::Key_Down, "", 116, "ScoreboardPossession=None"},
      // Russian: the letter keys type Cyrillic and are known by position.
      {0x0419, "\u0439", 24, "ScoreboardHomeAdd=-1"},
      {0x0417, "\u0437", 33, "ScoreboardAwayAdd=-1"},
  };
  for (const Press& k : presses) {
    calls.clear();
    press(k.key, QString::fromUtf8(k.text), k.scan);
    EXPECT_EQ(calls, std::vector<std::string>{k.call}) << k.call << " scan " << k.scan;
  }
  // Nothing for Ctrl, Alt or Meta with a key, nor for keys off the map.
  calls.clear();
  for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
    press(Qt::Key_Q, "q", 38, mod);
  press(Qt::Key_Up, "", 111);
  press(Qt::Key_A, "a", 24);  // AZERTY's "A" sits where a US "Q" is
  EXPECT_TRUE(calls.empty());
  // Shift is no reason to ignore a key: Shift+1 on AZERTY types "1".
  press(Qt::Key_1, "1", 10, Qt::ShiftModifier);
  EXPECT_EQ(calls, std::vector<std::string>{"ScoreboardHomeAdd=1"});

  // The short shot button shows and sends the same rounded length.
  calls.clear();
  ASSERT_NE(button("15"), nullptr);
  button("15")->click();
  EXPECT_EQ(calls, std::vector<std::string>{"ScoreboardShotClockReset=15"});
}

TEST_F(ScoreControllerTest, TimeFieldAndClock) {
  board("sb", defaultScoreParams("Basketball"));
  open();
  auto* time = window()->findChild<QLineEdit*>("sbTime");
  time->setText(" 5:00 ");
  press(Qt::Key_Return, "\r", 36, {}, time);
  EXPECT_EQ(calls, std::vector<std::string>{"ScoreboardClockSet=5:00"});
  EXPECT_EQ(time->text(), "");
  EXPECT_NE(window(), nullptr) << "Return in the field is not the Close button's";
  EXPECT_EQ(label("sbClock")->text(), "5:00");

  // A time the clock refuses stays in the field, with the clock's reason
  // beside it, and the clock keeps its time.
  calls.clear();
  for (const char* typed : {"soon", "abc", "-1", "1e999"}) {
    SCOPED_TRACE(typed);
    test::clearToasts();
    time->setText(typed);
    button("Set")->click();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(time->text(), typed);
    EXPECT_TRUE(test::toastTexts().contains(QString("Invalid time: ") + typed))
        << test::toastTexts().join(" | ").toStdString();
    EXPECT_EQ(label("sbClock")->text(), "5:00");
  }
  time->setText(" 4:30");
  press(Qt::Key_Return, "\r", 36, {}, time);
  EXPECT_EQ(calls, std::vector<std::string>{"ScoreboardClockSet=4:30"});
  EXPECT_EQ(time->text(), "");
  time->setText("   ");
  button("Set")->click();
  EXPECT_EQ(time->text(), "   ") << "blanks run nothing and stay";

  button("Start")->click();
  EXPECT_TRUE(qobject_cast<Btn*>(button("Stop"))->isLive());
  EXPECT_TRUE(label("sbClock")->styleSheet().contains("color:#7CFC7C"));
  EXPECT_TRUE(label("sbClock")->styleSheet().contains("border:1px solid #189618"));
  button("Stop")->click();
  EXPECT_EQ(run("ScoreboardClockSet", "0:00", "sb"), "");
  scoreboard::openScoreboardController({});
  EXPECT_EQ(label("sbClock")->text(), "0.0");
  EXPECT_TRUE(label("sbClock")->styleSheet().contains("color:#FF3B30")) << "red at 0, stopped";
}

TEST_F(ScoreControllerTest, OneWindowAndItsEntries) {
  board("a", defaultScoreParams("Basketball"));
  board("b", defaultScoreParams("Tennis"));
  addTyped("col", "Colour", nullptr);
  open();
  auto* inputs = window()->findChild<QComboBox*>("sbInputs");
  EXPECT_EQ(inputs->currentData().toString(), "a");
  EXPECT_EQ(inputs->itemText(1), "2  b");
  QWidget* first = window();
  open("b");
  EXPECT_EQ(window(), first);
  EXPECT_EQ(inputs->currentData().toString(), "b");
  open("col");
  EXPECT_EQ(inputs->currentData().toString(), "b") << "another type keeps the selection";

  // The selected input goes: the next board; none left: the empty state.
  Store::get().update([](ProductionState& p) { p.inputs.erase(p.inputs.begin() + 1); }, true);
  test::processPending();
  EXPECT_EQ(inputs->currentData().toString(), "a");
  Store::get().update([](ProductionState& p) { p.inputs.erase(p.inputs.begin()); }, true);
  test::processPending();
  EXPECT_FALSE(button("Swap Sides")->isEnabled());
  EXPECT_TRUE(label("sbInfo")->text().startsWith("No Scoreboard input"));

  // "Reset Game" asks first.
  board("c", defaultScoreParams("Basketball"));
  EXPECT_EQ(run("ScoreboardHomeAdd", "3", "c"), "");
  QString asked;
  setModalAnswerer([&](QWidget& modal) {
    for (QLabel* l : modal.findChildren<QLabel*>()) asked += l->text();
    clickModalButton(modal, "&No") || clickModalButton(modal, "No");
  });
  button("Reset Game")->click();
  EXPECT_TRUE(asked.contains("Reset the game (scores, period, clock and extras)?"));
  EXPECT_EQ(scoreboard::scoreParams("c").home.score, 3);
  setModalAnswerer(
      [](QWidget& modal) { clickModalButton(modal, "&Yes") || clickModalButton(modal, "Yes"); });
  button("Reset Game")->click();
  EXPECT_EQ(scoreboard::scoreParams("c").home.score, 0);
  // The board goes while the question is open (a controller's RemoveInput):
  // the question closes and says so, and the board the window shows next
  // is not reset.
  board("d", defaultScoreParams("Basketball"));
  EXPECT_EQ(run("ScoreboardHomeAdd", "3", "c"), "");
  EXPECT_EQ(run("ScoreboardHomeAdd", "2", "d"), "");
  open("d");
  EXPECT_EQ(inputs->currentData().toString(), "d");
  bool stayed = false;
  setModalAnswerer([&](QWidget& modal) {
    setModalAnswerer({});
    Store::get().update(
        [](ProductionState& p) {
          for (std::size_t i = 0; i < p.inputs.size(); ++i)
            if (std::as_const(p.inputs)[i].key == "d") {
              p.inputs.erase(p.inputs.begin() + static_cast<std::ptrdiff_t>(i));
              break;
            }
        },
        true);
    QPointer<QWidget> shown(&modal);
    QTimer::singleShot(30000, &modal, [shown, &stayed] {
      if (!shown || !shown->isVisible()) return;
      stayed = true;
      clickModalButton(*shown, "&Yes") || clickModalButton(*shown, "Yes");
    });
  });
  button("Reset Game")->click();
  EXPECT_FALSE(stayed);
  EXPECT_EQ(scoreboard::scoreParams("c").home.score, 3) << "the board shown since";
  EXPECT_TRUE(test::toastTexts().join('\n').contains("The scoreboard is gone: nothing was reset"));

  // Registered under the window id, the Tools menu, the card menu, the Add
  // Input dialog, the settings window and the web.
  delete window();
  ASSERT_TRUE(DialogRegistry::open("scoreboard"));
  EXPECT_NE(window(), nullptr);
  bool tools = false, menu = false, page = false, tab = false;
  for (const auto& e : ToolsMenuRegistry::list())
    tools |= e.title == "Scoreboard Controller" && e.group == "Presenter";
  const InputState& c = *Store::get().input("c");
  const InputState& colour = *Store::get().input("col");
  for (const InputMenuEntry& e : InputMenuRegistry::list())
    menu |= e.label == "Scoreboard Controller" && e.visible(c) && !e.visible(colour);
  for (const InputPage& p : InputPageRegistry::list())
    page |= p.name == "Scoreboard" && p.icon == "swap" && p.inMenu;
  for (const InputSettingsTab& t : InputSettingsTabRegistry::list())
    tab |= t.name == "Scoreboard" && t.applies(c) && !t.applies(colour);
  EXPECT_TRUE(tools && menu && page && tab);
  EXPECT_TRUE(HttpRouteRegistry::map().count("scoreboard"));
}

}  // namespace
}  // namespace brv

namespace brv {
namespace {

// Fields being typed in keep what the operator types while the store moves
// on (focus needs a window that is active, so this runs on a display).
class ScoreFocusTest : public test::ScoreTest {
 protected:
  // Gives `field` of `window` the focus, runs `act` and the events it
  // posts, and says whether the field kept the focus through them. The
  // display is shared with other tests' windows, which may take the focus
  // meanwhile: then the board is put back as it stood before the first try
  // (`before`) and the step is tried again, up to ten times.
  static bool keepsFocus(QWidget& window, QWidget& field, const scoreboard::ScoreParams& before,
                         const std::function<void()>& act) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (attempt > 0) {
        field.clearFocus();
        scoreboard::editScore(
            "sb", [&](scoreboard::ScoreParams& p) { p = before; }, true);
        test::processPending();
      }
      window.activateWindow();
      if (!QTest::qWaitForWindowActive(&window)) continue;
      field.setFocus();
      if (!field.hasFocus()) continue;
      act();
      test::processPending();
      if (field.hasFocus()) return true;
    }
    return false;
  }
};

TEST_F(ScoreFocusTest, FocusedFieldsKeepTheirTyping) {
  addBoard("sb", scoreboard::defaultScoreParams("Basketball"));
  std::unique_ptr<QWidget> tab(scoreboard::scoreboardSettingsTab("sb"));
  tab->resize(900, 700);
  tab->show();
  tab->activateWindow();
  if (!QTest::qWaitForWindowActive(tab.get())) GTEST_SKIP() << "no active window here";
  auto* periods = tab->findChild<QSpinBox*>("sbPeriods");
  auto* timeouts = tab->findChild<QSpinBox*>("sbTimeouts");
  auto* countDown = tab->findChild<QCheckBox*>("sbCountDown");
  QLineEdit* name = tab->findChild<QGroupBox*>("sbHomeTeam")->findChildren<QLineEdit*>().at(0);
  QLineEdit* shortName = tab->findChild<QGroupBox*>("sbHomeTeam")->findChildren<QLineEdit*>().at(1);

  const scoreboard::ScoreParams before = scoreboard::scoreParams("sb");
  ASSERT_TRUE(keepsFocus(*tab, *periods, before, [] {
    scoreboard::editScore(
        "sb",
        [](scoreboard::ScoreParams& p) {
          p.periods = 2;
          p.timeouts = 3;
          p.countDown = false;
        },
        true);
  })) << "the spin box never kept the focus through the store's change";
  EXPECT_EQ(periods->value(), 4) << "the box being edited keeps its value";
  EXPECT_EQ(timeouts->value(), 3) << "its neighbours follow";
  EXPECT_FALSE(countDown->isChecked()) << "check boxes always follow";

  ASSERT_TRUE(keepsFocus(*tab, *name, before, [] {
    scoreboard::editScore(
        "sb",
        [](scoreboard::ScoreParams& p) {
          p.home.name = "Elsewhere";
          p.home.shortName = "ELS";
        },
        true);
  })) << "the name never kept the focus through the store's change";
  EXPECT_EQ(name->text(), "HOME");
  EXPECT_EQ(shortName->text(), "ELS");
  // Typed into the short name with focus: stored in upper case, shown as
  // typed until a refresh without focus.
  ASSERT_TRUE(keepsFocus(*tab, *shortName, before, [shortName] {
    shortName->clear();
    QTest::keyClicks(shortName, "ab");
  })) << "the short name never kept the focus while it was typed in";
  EXPECT_EQ(scoreboard::scoreParams("sb").home.shortName, "AB");
  EXPECT_EQ(shortName->text(), "ab");
  periods->setFocus();
  scoreboard::editScore(
      "sb", [](scoreboard::ScoreParams&) {}, true);
  test::processPending();
  EXPECT_EQ(shortName->text(), "AB");
}

}  // namespace
}  // namespace brv
