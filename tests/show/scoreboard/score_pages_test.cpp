// The scoreboard's editing surfaces without a display: the team editor
// (typed edits, the logo and colour dialogs answered as a user would), the
// Add Input page (description, working copy across sports, the builder) and
// the settings tab (rules, clock rule changes, refreshes).
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "app/registries/input_pages.h"
#include "scoreboard_prompter_fixture.h"
#include "show/scoreboard/score_state.h"
#include "show/scoreboard/ui/score_team_editor.h"
#include "show/scoreboard/ui/score_ui.h"
#include "ui/kit/modal.h"

namespace brv {
namespace {

using scoreboard::defaultScoreParams;
using scoreboard::ScoreParams;
using scoreboard::Team;

// Asks for the icon at 36 by 14 and reads its middle pixel, (18, 7), so a border drawn around the
// swatch cannot affect the result.
QColor swatchColour(QPushButton* button) {
  return button->icon().pixmap(36, 14).toImage().pixelColor(18, 7);
}

// The caption must match exactly, and the first match wins. Callers click the result without a
// null check, so "..." and "X" have to stay in step with the editor's buttons.
QPushButton* buttonIn(QWidget* parent, const QString& text) {
  for (QPushButton* b : parent->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// A team held by the test, with every edit counted.
struct EditedTeam {
  Team team;
  int edits = 0;
  scoreboard::TeamEditor editor;
  explicit EditedTeam(Team start) : team(std::move(start)) {
    // Both callbacks capture this, so an EditedTeam must stay where it was built: a copy or a move
    // would leave the editor working on the old object. The reader returns a copy of the team;
    // changes go only through the second callback, which counts them.
    editor = scoreboard::teamEditor(
        "Home", [this] { return team; },
        [this](const std::function<void(Team&)>& change) {
          change(team);
          ++edits;
        });
  }
  // The box is deleted here by hand, before the members go, so the team its callbacks refer to
  // still exists while the widgets are torn down.
  ~EditedTeam() { delete editor.box; }
};

class ScorePagesTest : public test::ScoreTest {
 protected:
  // The answerer may hold references to locals of the test body, which have gone by now, so it is
  // dropped before the rest is torn down.
  void TearDown() override {
    setModalAnswerer({});
    ScoreTest::TearDown();
  }
};

TEST_F(ScorePagesTest, TeamEditorTypedEdits) {
  Team start;
  start.colour = "red";
  EditedTeam t(start);
  EXPECT_EQ(t.editor.name->text(), "HOME") << "shown when returned";
  EXPECT_EQ(swatchColour(t.editor.colour), QColor(Qt::red)) << "a named colour reads";

  t.editor.shortName->clear();
  // Six keys give five edits: the sixth is refused by the field, and the clear() above counts as
  // none because it is not typing.
  QTest::keyClicks(t.editor.shortName, "abcdef");
  EXPECT_EQ(t.editor.shortName->text(), "abcde") << "a sixth character cannot be typed";
  EXPECT_EQ(t.team.shortName, "ABCDE");
  EXPECT_EQ(t.edits, 5) << "one edit per keystroke";
  // The team holds capitals while the field still shows the letters as typed; only a refresh
  // brings the stored form back into the field.
  t.editor.refresh();
  EXPECT_EQ(t.editor.shortName->text(), "ABCDE");

  t.editor.name->clear();
  QTest::keyClicks(t.editor.name, "  Lions ");
  EXPECT_EQ(t.team.name, "  Lions ") << "names are stored as typed";
  t.editor.logo->setText("  /logos/lions.png  ");
  // setText alone does not emit editingFinished, so the signal is sent by hand. The path is stored
  // without its surrounding spaces, unlike the name above.
  Q_EMIT t.editor.logo->editingFinished();
  EXPECT_EQ(t.team.logo, "/logos/lions.png");

  // Nothing but the operator's edits: a refresh writes nothing.
  const int edits = t.edits;
  // Changed behind the editor's back, as another surface would do it. If refresh counted as an
  // edit, showing a change would write it back again.
  t.team.name = "Tigers";
  t.editor.refresh();
  EXPECT_EQ(t.editor.name->text(), "Tigers");
  EXPECT_EQ(t.edits, edits);
  EXPECT_EQ(t.team.score, 0);
}

TEST_F(ScorePagesTest, TeamEditorDialogs) {
  Team start;
  start.colour = "red";
  start.logo = "/old.png";
  EditedTeam t(start);
  QString title;
  // Cancelled dialogs store nothing.
  setModalAnswerer([&](QWidget& modal) {
    // Each dialog overwrites the title, so after the two clicks below it holds that of the second
    // one, the colour dialog.
    title = modal.windowTitle();
    modal.close();
  });
  buttonIn(t.editor.box, "...")->click();
  t.editor.colour->click();
  EXPECT_EQ(title, "Home Colour");
  EXPECT_EQ(t.edits, 0);
  EXPECT_EQ(t.team.logo, "/old.png");
  EXPECT_EQ(t.editor.logo->text(), "/old.png");

  setModalAnswerer([](QWidget& modal) {
    auto* dialog = qobject_cast<QColorDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "colourDialog");  // the themed one, parented to the window
    // The same red the team already has by name. Accepting it still counts as an edit and rewrites
    // "red" as "#FF0000".
    dialog->setCurrentColor(QColor(255, 0, 0));
    dialog->accept();
  });
  t.editor.colour->click();
  EXPECT_EQ(t.team.colour, "#FF0000");
  setModalAnswerer([](QWidget& modal) {
    auto* dialog = qobject_cast<QColorDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Home Text Colour");
    dialog->setCurrentColor(QColor(0x12, 0xab, 0xef));
    dialog->accept();
  });
  t.editor.textColour->click();
  EXPECT_EQ(t.team.textColour, "#12ABEF");
  EXPECT_EQ(swatchColour(t.editor.textColour), QColor(0x12, 0xab, 0xef));

  QTemporaryDir images;
  const QString path = images.filePath("crest.png");
  QImage(4, 4, QImage::Format_ARGB32).save(path);
  setModalAnswerer([path](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Select Logo");
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. It is virtual,
    // so the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
  buttonIn(t.editor.box, "...")->click();
  EXPECT_EQ(t.team.logo, path.toStdString());
  EXPECT_EQ(t.editor.logo->text(), path);
  buttonIn(t.editor.box, "X")->click();
  EXPECT_EQ(t.team.logo, "");
  EXPECT_EQ(t.editor.logo->text(), "");
  // Two colours, one logo chosen and one logo cleared; the two cancelled dialogs added nothing.
  EXPECT_EQ(t.edits, 4);
}

class ScoreInputPageTest : public ScorePagesTest {
 protected:
  void SetUp() override {
    ScorePagesTest::SetUp();
    // The call returns the page and fills in build, which the tests then call to get the inputs
    // the page would add.
    page.reset(scoreboard::scoreboardInputPage(build));
  }
  void TearDown() override {
    page.reset();
    ScorePagesTest::TearDown();
  }
  // Runs the builder afresh on each call, so it reflects the page's choices at that moment. The
  // expectations only record a failure; at(0) throws if the list is empty. Absent params would
  // read as the defaults, not as an error.
  ScoreParams built() {
    QString error;
    const std::vector<NewInput> inputs = build(error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(inputs.size(), 1u);
    return scoreboard::readScoreParams(inputs.at(0).source.params.value_or(json()));
  }
  // Selects the row as a user would, by its exact label. Choosing the row that is already current
  // emits no change signal, so tests must move to a different sport.
  void chooseSport(const char* label) {
    auto* list = page->findChild<QListWidget*>("sbSports");
    list->setCurrentItem(list->findItems(label, Qt::MatchExactly).at(0));
  }
  // The cache key changes whenever the label is given a newly drawn pixmap, even one that looks
  // the same, so comparing keys detects a redraw without comparing pixels.
  qint64 previewKey() { return page->findChild<QLabel*>("sbPreview")->pixmap().cacheKey(); }
  InputPageRegistry::NewInputs build;
  std::unique_ptr<QWidget> page;
};

TEST_F(ScoreInputPageTest, BasketballByDefault) {
  EXPECT_EQ(page->findChild<QLabel*>("sbDescription")->text(),
            "<b>Basketball</b><br>4 \u00d7 10:00, clock counts down<br>24 s shot clock, possession "
            "arrow<br>Team fouls (bonus at 5)<br>5 timeouts per team<br>");
  QString error;
  const std::vector<NewInput> inputs = build(error);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].type, "Scoreboard");
  EXPECT_EQ(inputs[0].title, "Scoreboard - Basketball");
  EXPECT_EQ(inputs[0].source.params.value(), json(defaultScoreParams("Basketball")))
      << "the full default settings, not the preview's sample scores";
  EXPECT_FALSE(page->findChild<QLabel*>("sbPreview")->pixmap().isNull());
}

TEST_F(ScoreInputPageTest, ChoicesAcrossSports) {
  auto* layout = page->findChild<QComboBox*>("sbLayout");
  auto* anim = page->findChild<QComboBox*>("sbAnim");
  auto* title = page->findChild<QLineEdit*>("sbTitle");
  qint64 shown = previewKey();
  anim->setCurrentText("None");
  EXPECT_EQ(previewKey(), shown) << "the animation does not redraw";
  layout->setCurrentIndex(1);
  EXPECT_NE(previewKey(), shown) << "the layout does";
  // Taken again after the layout change; compared with the older key, the title check would pass
  // even without a redraw.
  shown = previewKey();
  title->setText("Cup Final");
  EXPECT_NE(previewKey(), shown) << "and so does the title";

  chooseSport("Esports");
  ScoreParams p = built();
  EXPECT_EQ(p.layout, "Bar");
  EXPECT_EQ(p.anim, "None");
  EXPECT_EQ(p.title, "Cup Final");
  EXPECT_EQ(p.home.name, "TEAM BLUE");
  EXPECT_EQ(p.away.name, "TEAM RED");
  EXPECT_EQ(page->findChild<QLabel*>("sbDescription")->text(),
            "<b>Esports</b><br>Best of 3 maps, round score<br>");
  QString error;
  EXPECT_EQ(build(error).at(0).title, "Scoreboard - Esports") << "the event title stays in params";

  // Renaming only the away side: the preset's teams replace both.
  QLineEdit* awayName = page->findChild<QGroupBox*>("sbAwayTeam")->findChildren<QLineEdit*>().at(0);
  // Relies on the name being the first line edit found in the team's group box.
  awayName->clear();
  QTest::keyClicks(awayName, "Wolves");
  EXPECT_EQ(built().away.name, "Wolves");
  chooseSport("Tennis");
  EXPECT_EQ(built().home.name, "PLAYER ONE");
  EXPECT_EQ(built().away.name, "PLAYER TWO");

  // Renaming the home side keeps both sides as edited, with a fresh game.
  QLineEdit* homeName = page->findChild<QGroupBox*>("sbHomeTeam")->findChildren<QLineEdit*>().at(0);
  homeName->clear();
  QTest::keyClicks(homeName, "Lions");
  chooseSport("Volleyball");
  p = built();
  EXPECT_EQ(p.home.name, "Lions");
  EXPECT_EQ(p.away.name, "PLAYER TWO");
  // The edited side is carried over whole, so the short name from the Tennis preset stays, while
  // timeouts and score below start afresh under the new sport's rules.
  EXPECT_EQ(p.home.shortName, "ONE");
  EXPECT_EQ(p.home.timeouts, p.timeouts);
  EXPECT_EQ(p.home.score, 0);
  // applySport raises clockRev by one, yet after several sport changes the built record must still
  // start at 0, like a new default.
  EXPECT_EQ(p.clockRev, 0);
  EXPECT_EQ(p.sport, "Volleyball");
  EXPECT_EQ(homeName->text(), "Lions");
}

class ScoreTabTest : public ScorePagesTest {
 protected:
  void open(const std::string& key) {
    tab.reset(scoreboard::scoreboardSettingsTab(key));
    test::processPending();
  }
  void TearDown() override {
    tab.reset();
    ScorePagesTest::TearDown();
  }
  template <class T>
  T* child(const char* name) {
    // A missing widget is reported by name here, but null is still returned, and most callers use
    // it at once.
    T* found = tab->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::unique_ptr<QWidget> tab;
};

TEST_F(ScoreTabTest, RulesFollowTheStore) {
  Store::get().settings.web.port = 9123;
  ScoreParams start = defaultScoreParams("Basketball");
  start.home.score = 7;
  addBoard("sb", start);
  open("sb");
  EXPECT_EQ(child<QLabel>("sbRemoteHint")->text(),
            "Remote scorekeeper page: http://&lt;this computer&gt;:9123/scoreboard");
  EXPECT_EQ(child<QComboBox>("sbSport")->currentData().toString(), "Basketball");
  EXPECT_EQ(child<QSpinBox>("sbPeriods")->value(), 4);
  EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("sbLength")->value(), 10.0);
  EXPECT_FALSE(child<QSpinBox>("sbBestOf")->isEnabled());
  EXPECT_TRUE(child<QSpinBox>("sbShotLength")->isEnabled());

  // Picking the sport that is already chosen resets the game.
  auto* sport = child<QComboBox>("sbSport");
  // activated is emitted by hand because setting the same index again would emit nothing, whereas
  // a user picking the current entry does trigger it.
  Q_EMIT sport->activated(sport->currentIndex());
  EXPECT_EQ(params("sb").home.score, 0);

  // One row per rule: the value entered in the box's own unit and the value expected in the
  // record. Overtime is in minutes, so 2.5 becomes 150000 ms; shot times are in seconds, so 30
  // becomes 30000 ms.
  struct Edit {
    const char* name;
    double value;
    std::function<double(const ScoreParams&)> read;
    double stored;
  };
  const std::vector<Edit> edits = {
      {"sbPeriods", 2, [](const ScoreParams& p) { return p.periods; }, 2},
      {"sbOvertime", 2.5, [](const ScoreParams& p) { return p.otLengthMs; }, 150000},
      {"sbShotLength", 30, [](const ScoreParams& p) { return p.shotLengthMs; }, 30000},
      {"sbShotShort", 15, [](const ScoreParams& p) { return p.shotShortMs; }, 15000},
      {"sbTimeouts", 0, [](const ScoreParams& p) { return p.timeouts; }, 0},
      {"sbBestOf", 5, [](const ScoreParams& p) { return p.bestOf; }, 5},
      {"sbSetPoints", 21, [](const ScoreParams& p) { return p.setPoints; }, 21},
      {"sbDeciding", 11, [](const ScoreParams& p) { return p.decidingSetPoints; }, 11},
  };
  for (const Edit& e : edits) {
    const ScoreParams before = params("sb");
    // QSpinBox and QDoubleSpinBox are unrelated siblings, so this lookup gives null for a
    // fractional box and the else branch handles it.
    if (auto* box = tab->findChild<QSpinBox*>(e.name))
      box->setValue(static_cast<int>(e.value));
    else
      child<QDoubleSpinBox>(e.name)->setValue(e.value);
    // Read with no event processing in between: an edit must reach the store before setValue
    // returns.
    const ScoreParams after = params("sb");
    EXPECT_DOUBLE_EQ(e.read(after), e.stored) << e.name;
    EXPECT_EQ(after.clockRev, before.clockRev) << e.name << " leaves the clock alone";
    EXPECT_EQ(after.clockMs, before.clockMs) << e.name;
  }
  // Best of was set to 5 in the loop, yet periods keeps the 2 entered first. With Volleyball,
  // further down, best of 3 makes periods 3 as well.
  EXPECT_EQ(params("sb").periods, 2) << "best of changes periods only for sports with sets";

  // Changed elsewhere: the tab follows.
  EXPECT_EQ(run("ScoreboardSetSport", "Volleyball", "sb"), "");
  // Changes made outside the tab reach its widgets only once pending events have run.
  test::processPending();
  EXPECT_EQ(child<QComboBox>("sbSport")->currentData().toString(), "Volleyball");
  EXPECT_TRUE(child<QSpinBox>("sbBestOf")->isEnabled());
  EXPECT_FALSE(child<QDoubleSpinBox>("sbLength")->isEnabled());
  child<QSpinBox>("sbBestOf")->setValue(3);
  EXPECT_EQ(params("sb").periods, 3);
  EXPECT_EQ(params("sb").bestOf, 3);
  EXPECT_EQ(run("ScoreboardSetHomeName", "Lions", "sb"), "");
  test::processPending();
  EXPECT_EQ(child<QGroupBox>("sbHomeTeam")->findChildren<QLineEdit*>().at(0)->text(), "Lions");
}

TEST_F(ScoreTabTest, ClockRuleChangesStopWithoutAJump) {
  addBoard("sb", defaultScoreParams("Basketball"));
  open("sb");
  for (const char* rule : {"length", "direction"}) {
    EXPECT_EQ(run("ScoreboardClockReset", {}, "sb"), "");
    EXPECT_EQ(run("ScoreboardClockStart", {}, "sb"), "");
    // Thirty seconds off 600000 leaves 570000, so a clock that merely stopped could not be
    // mistaken for one set to the new start of 720000.
    advance(30000);
    ASSERT_TRUE(scoreboard::clockNow("sb").running) << rule;
    const int rev = params("sb").clockRev;
    if (std::string(rule) == "length")
      child<QDoubleSpinBox>("sbLength")->setValue(12.0);
    else
      child<QCheckBox>("sbCountDown")->setChecked(false);
    // The direction pass runs with the 12 minutes left by the length pass; counting up, the first
    // period starts at 0.
    const ScoreParams p = params("sb");
    EXPECT_FALSE(scoreboard::scoreRt("sb")->running) << rule;
    // Exactly one step: the rule change and the stop it causes must arrive as a single clock
    // revision.
    EXPECT_EQ(p.clockRev, rev + 1) << rule;
    EXPECT_FALSE(p.clockRunning) << rule;
    EXPECT_EQ(p.clockStartedAt, 0) << rule;
    EXPECT_EQ(p.clockMs, scoreboard::periodStartMs(p, p.period)) << rule;
    // Stopped where the new rule starts the period, however long it waits
    // (as the web page and the controller read it).
    advance(5000);
    test::processPending();
    const json clock = scoreboard::scoreboardStateJson("sb")["clock"];
    EXPECT_EQ(clock["running"], false) << rule;
    EXPECT_DOUBLE_EQ(clock["ms"].get<double>(), p.clockMs) << rule;
  }
  EXPECT_DOUBLE_EQ(params("sb").lengthMs, 720000);
  EXPECT_FALSE(params("sb").countDown);
  child<QDoubleSpinBox>("sbLength")->setValue(0.0);
  EXPECT_EQ(params("sb").lengthMs, 0) << "a period length of 0 is kept";
}

TEST_F(ScoreTabTest, NoSuchInput) {
  open("gone");
  // With no such input the tab shows the default rules, and the edits that follow must neither
  // fail nor create an input.
  EXPECT_EQ(child<QSpinBox>("sbPeriods")->value(), 4);
  child<QSpinBox>("sbPeriods")->setValue(6);
  Q_EMIT child<QComboBox>("sbSport")->activated(1);
  test::processPending();
  EXPECT_TRUE(Store::get().production.inputs.empty());
}

}  // namespace
}  // namespace brv
