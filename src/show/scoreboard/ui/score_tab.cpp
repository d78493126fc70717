// The "Scoreboard" tab of a scoreboard input's settings: the sport and its
// rules, the two teams, and the look and display options. The tab keeps no
// copy of the record: it shows the store's values after every production
// change (with the controls' signals blocked, so a refresh never writes
// back) and leaves an editor alone while it has keyboard focus.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <mutex>

#include "app/store.h"
#include "engine/engine.h"
#include "show/scoreboard/score_clock.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/ui/score_team_editor.h"
#include "show/scoreboard/ui/score_ui.h"
#include "sources/generators/gen_params.h"
#include "sources/generators/gen_schema.h"
#include "sources/generators/ui/gen_form.h"
#include "state/function_call.h"
#include "ui/kit/stored_choice.h"

namespace brv::scoreboard {

namespace {

// Describes the form for the look and display options. The first text of each entry is the key in
// the stored record: the form is filled from the record's JSON and writes back under the same key,
// so renaming one here cuts the control off from its value.
std::vector<gen::Field> lookFields() {
  using namespace gen;
  QStringList layouts, anims;
  for (const std::string& id : SCORE_LAYOUTS) layouts << q(id);
  for (const std::string& id : SCORE_ANIMS) anims << q(id);
  return {
      combo("layout", "Layout", layouts, "Bug", "Look"),
      combo("anim", "Score change", anims, "Flip", "Look"),
      colour("accent", "Accent", "#F5B400", "Look"),
      text("font", "Font", "", "Look",
           {"", "Helvetica Neue", "Arial", "Arial Narrow", "Bahnschrift", "DIN Condensed", "Impact",
            "Futura"},
           "Automatic"),
      slider("scale", "Scale", 1.0, 0.3, 3.0, 0.05, 2, "Look"),
      number("x", "Offset X", 0, -1920, 1920, 2, 0, " px", "Look"),
      number("y", "Offset Y", 0, -1080, 1080, 2, 0, " px", "Look"),
      slider("opacity", "Panel opacity", 92, 0, 100, 1, 0, "Look"),
      text("title", "Title", "", "Display", {}, "Event / competition name"),
      check("showTitle", "Show title", true, "Display"),
      check("showClock", "Show game clock", true, "Display"),
      check("showPeriod", "Show period", true, "Display"),
      check("showExtras", "Show fouls / timeouts / sets", true, "Display"),
      check("showLogos", "Show logos", true, "Display"),
  };
}

// The controls a refresh sets.
struct TabState {
  // Identifies the input to read on every refresh. The widget pointers below do not own anything;
  // the scroll area does. A refresh uses them without a null check, so all of them have to be set
  // before the first one.
  std::string key;
  QComboBox* sport = nullptr;
  QSpinBox* periods = nullptr;
  QDoubleSpinBox* length = nullptr;
  QDoubleSpinBox* overtime = nullptr;
  QCheckBox* countDown = nullptr;
  QCheckBox* shotClock = nullptr;
  QSpinBox* shotLength = nullptr;
  QSpinBox* shotShort = nullptr;
  QSpinBox* timeouts = nullptr;
  QSpinBox* bestOf = nullptr;
  QSpinBox* setPoints = nullptr;
  QSpinBox* deciding = nullptr;
  TeamEditor home, away;
  gen::Form look;
};

// With keyboard tracking off, a typed number is reported once, when the entry is finished. Typing
// 12 therefore does not first store a 1, which would rewrite the record for a value nobody meant.
QSpinBox* spin(int min, int max, const QString& suffix = QString()) {
  auto* box = new QSpinBox;
  box->setRange(min, max);
  box->setSuffix(suffix);
  box->setKeyboardTracking(false);
  return box;
}

// One decimal gives steps of 0.1 minute, or 6 seconds. Keyboard tracking matters even more here,
// as a change of the period length restarts the current period's clock.
QDoubleSpinBox* minutes(double max) {
  auto* box = new QDoubleSpinBox;
  box->setRange(0.0, max);
  box->setDecimals(1);
  box->setSuffix(" min");
  box->setKeyboardTracking(false);
  return box;
}

// A change of the clock's rules: the clock stops (run time and record) and
// starts the current period anew under the new rule, without a jump.
void editClockRule(const std::string& key, const std::function<void(ScoreParams&)>& rule) {
  {
    // The lock covers only the clearing of the flag and is released before the record is edited,
    // so the edit does not run under the clock's mutex.
    const auto rt = scoreRt(key);
    std::lock_guard lock(rt->mutex);
    rt->running = false;
  }
  // The rule and the clock's new state go in as one edit, so no reader of the record finds the new
  // rule with the old clock. The rule is captured by reference, which relies on the change being
  // run before editScore returns.
  editScore(
      key,
      [&rule](ScoreParams& p) {
        // The rule comes first because the start time on the next line is worked out from the
        // changed record.
        rule(p);
        p.clockMs = periodStartMs(p, p.period);
        p.clockRunning = false;
        p.clockStartedAt = 0;
        p.shotStartedAt = 0;
        ++p.clockRev;
      },
      true);
}

// Shows a stored value without reporting it as an edit. The box clamps to its range: a record with
// 12 periods shows 9 in the 1 to 9 box, and because the signals are blocked the record keeps its
// 12.
void setSpin(QSpinBox* box, double value) {
  if (box->hasFocus()) return;
  const QSignalBlocker block(box);
  box->setValue(static_cast<int>(value));
}

// The same for minutes, which the box rounds to its one decimal for display.
void setSpin(QDoubleSpinBox* box, double value) {
  if (box->hasFocus()) return;
  const QSignalBlocker block(box);
  box->setValue(value);
}

// Carries values one way, from the store to the controls, and then enables the controls that the
// sport uses. Disabled controls still show their stored values.
void refreshTab(const TabState& s) {
  const InputState* in = std::as_const(Store::get()).input(s.key);
  // When the input no longer exists, the controls keep what they last showed.
  if (!in) return;
  const ScoreParams p = scoreParams(*in);
  {
    const QSignalBlocker block(s.sport);
    selectStoredValue(s.sport, q(p.sport));
  }
  setSpin(s.periods, p.periods);
  // The record holds milliseconds and the box minutes: 720000 shows as 12.0.
  setSpin(s.length, p.lengthMs / 60000);
  setSpin(s.overtime, p.otLengthMs / 60000);
  // Whole seconds only, with any rest dropped: 14500 ms shows as 14. The record keeps its exact
  // value until the operator changes the box.
  setSpin(s.shotLength, std::trunc(p.shotLengthMs / 1000));
  setSpin(s.shotShort, std::trunc(p.shotShortMs / 1000));
  setSpin(s.timeouts, p.timeouts);
  setSpin(s.bestOf, p.bestOf);
  setSpin(s.setPoints, p.setPoints);
  setSpin(s.deciding, p.decidingSetPoints);
  {
    // Without the blockers, setChecked would emit toggled, and the count-down handler would stop
    // the running clock and restart the period on a mere refresh.
    const QSignalBlocker a(s.countDown), b(s.shotClock);
    s.countDown->setChecked(p.countDown);
    s.shotClock->setChecked(p.shotClock);
  }
  const SportDef& def = sportDef(p.sport);
  // Sports played in sets leave the period controls off even if they have a clock; their number of
  // periods follows the best-of box instead.
  const bool timed = def.clock && !def.sets;
  for (QWidget* w : std::initializer_list<QWidget*>{s.periods, s.length, s.overtime, s.countDown})
    w->setEnabled(timed);
  for (QWidget* w : std::initializer_list<QWidget*>{s.shotClock, s.shotLength, s.shotShort})
    w->setEnabled(def.shot);
  s.timeouts->setEnabled(def.timeouts);
  s.bestOf->setEnabled(def.sets);
  s.setPoints->setEnabled(def.volley);
  s.deciding->setEnabled(def.volley);
  s.home.refresh();
  s.away.refresh();
  // The form gets the whole record as JSON, not just the keys it shows.
  s.look.update(json(p));
}

}  // namespace

// Builds the controls, gives them starting values, connects them, and only then loads the record
// and subscribes to the store. Setting the starting values before connecting matters: otherwise
// opening the tab would write them into the input.
QWidget* scoreboardSettingsTab(const std::string& key) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea{background:#FFFFFF;}");
  auto* content = new QWidget;
  content->setProperty("light", true);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);

  // Shared by the connections that need it, so it outlives this function and goes away with them.
  auto s = std::make_shared<TabState>();
  s->key = key;

  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* open = new QPushButton("Open Scoreboard Controller");
  head->addWidget(open);
  head->addSpacing(10);
  // The angle brackets are written as entities because the label shows rich text and would take
  // them for a tag. The port is read once, when the tab is built.
  auto* hint =
      new QLabel(QString("Remote scorekeeper page: http://&lt;this computer&gt;:%1/scoreboard")
                     .arg(Store::get().settings.web.port));
  hint->setObjectName("sbRemoteHint");
  hint->setTextFormat(Qt::RichText);
  head->addWidget(hint, 1);
  layout->addLayout(head);

  auto* rules = new QGroupBox("Sport and Rules");
  auto* grid = new QGridLayout(rules);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(5);
  grid->setColumnStretch(4, 1);
  s->sport = new QComboBox;
  s->sport->setObjectName("sbSport");
  // The name goes along as item data; it is what the record stores and what the sport function is
  // given.
  for (const SportDef& def : sports()) s->sport->addItem(q(def.label), q(def.name));
  s->periods = spin(1, 9);
  s->periods->setObjectName("sbPeriods");
  s->length = minutes(240.0);
  s->length->setObjectName("sbLength");
  s->overtime = minutes(60.0);
  s->overtime->setObjectName("sbOvertime");
  s->countDown = new QCheckBox("Clock counts down");
  s->countDown->setObjectName("sbCountDown");
  s->shotClock = new QCheckBox("Shot clock");
  s->shotClock->setObjectName("sbShotClock");
  s->shotLength = spin(1, 120, " s");
  s->shotLength->setObjectName("sbShotLength");
  s->shotShort = spin(1, 120, " s");
  s->shotShort->setObjectName("sbShotShort");
  s->timeouts = spin(0, 10);
  s->timeouts->setObjectName("sbTimeouts");
  s->bestOf = spin(1, 9);
  // Steps of two keep the arrows on odd counts when they start from one, such as 3, 5, 7, so that
  // a match has a deciding set.
  s->bestOf->setSingleStep(2);
  s->bestOf->setObjectName("sbBestOf");
  s->setPoints = spin(1, 99);
  s->setPoints->setObjectName("sbSetPoints");
  s->deciding = spin(1, 99);
  s->deciding->setObjectName("sbDeciding");
  // What a record without the keys shows.
  const ScoreParams fallback;
  // These stay visible only if the input cannot be found; otherwise the first refresh below
  // replaces them.
  s->periods->setValue(fallback.periods);
  s->length->setValue(fallback.lengthMs / 60000);
  s->overtime->setValue(fallback.otLengthMs / 60000);
  s->countDown->setChecked(fallback.countDown);
  s->shotClock->setChecked(fallback.shotClock);
  s->shotLength->setValue(static_cast<int>(fallback.shotLengthMs / 1000));
  s->shotShort->setValue(static_cast<int>(fallback.shotShortMs / 1000));
  s->timeouts->setValue(fallback.timeouts);
  s->bestOf->setValue(fallback.bestOf);
  s->setPoints->setValue(fallback.setPoints);
  s->deciding->setValue(fallback.decidingSetPoints);

  grid->addWidget(new QLabel("Sport"), 0, 0);
  grid->addWidget(s->sport, 0, 1);
  grid->addWidget(new QLabel("Choosing a sport resets the game"), 0, 2, 1, 2);
  grid->addWidget(new QLabel("Periods"), 1, 0);
  grid->addWidget(s->periods, 1, 1);
  grid->addWidget(s->countDown, 1, 2, 1, 2);
  grid->addWidget(new QLabel("Period length"), 2, 0);
  grid->addWidget(s->length, 2, 1);
  grid->addWidget(new QLabel("Overtime / extra time"), 2, 2);
  grid->addWidget(s->overtime, 2, 3);
  grid->addWidget(s->shotClock, 3, 0);
  grid->addWidget(s->shotLength, 3, 1);
  grid->addWidget(new QLabel("Short reset"), 3, 2);
  grid->addWidget(s->shotShort, 3, 3);
  grid->addWidget(new QLabel("Timeouts per team"), 4, 0);
  grid->addWidget(s->timeouts, 4, 1);
  grid->addWidget(new QLabel("Best of (sets / maps)"), 4, 2);
  grid->addWidget(s->bestOf, 4, 3);
  grid->addWidget(new QLabel("Set points"), 5, 0);
  grid->addWidget(s->setPoints, 5, 1);
  grid->addWidget(new QLabel("Deciding set"), 5, 2);
  grid->addWidget(s->deciding, 5, 3);
  layout->addWidget(rules);

  auto* teams = new QHBoxLayout;
  teams->setSpacing(10);
  // The getter looks the record up again by key on each call, so the editor cannot show a stale
  // copy.
  s->home = teamEditor(
      "Home", [key] { return scoreParams(key).home; },
      [key](const std::function<void(Team&)>& change) {
        editScore(
            key, [&change](ScoreParams& p) { change(p.home); }, true);
      });
  s->away = teamEditor(
      "Away", [key] { return scoreParams(key).away; },
      [key](const std::function<void(Team&)>& change) {
        editScore(
            key, [&change](ScoreParams& p) { change(p.away); }, true);
      });
  s->home.box->setObjectName("sbHomeTeam");
  s->away.box->setObjectName("sbAwayTeam");
  teams->addWidget(s->home.box, 1);
  teams->addWidget(s->away.box, 1);
  layout->addLayout(teams);

  // May be null for an unknown key; the form is then built from a null JSON value.
  const InputState* in = std::as_const(Store::get()).input(key);
  s->look = gen::buildForm(
      lookFields(), in ? json(scoreParams(*in)) : json(nullptr),
      [key](const std::string& k, const json& v) {
        // Look and display options are patched one key at a time, for example {"scale": 1.5}, so
        // the rest of the record is not sent along.
        gen::patchParams(key, json{{k, v}}, true);
      },
      nullptr);
  layout->addWidget(s->look.widget);
  layout->addStretch();
  scroll->setWidget(content);

  // The shared path for rules that leave the clock alone. Rules that decide where a period starts
  // go through editClockRule instead.
  const auto edit = [key](std::function<void(ScoreParams&)> change) {
    editScore(key, change, true);
  };
  // The activated signal comes only from the operator, not from a refresh. It also comes when the
  // current sport is picked again, so that runs the function too. Without an engine the choice
  // does nothing.
  QObject::connect(s->sport, qOverload<int>(&QComboBox::activated), scroll, [key, s](int index) {
    if (Engine* engine = scoreEngine())
      engine->functions().tryExecute(
          makeCall("ScoreboardSetSport", key, s->sport->itemData(index).toString().toStdString()));
  });
  QObject::connect(s->periods, qOverload<int>(&QSpinBox::valueChanged), scroll,
                   [edit](int v) { edit([v](ScoreParams& p) { p.periods = v; }); });
  // 12.5 minutes is stored as 750000 ms, and the current period starts anew at the new length.
  QObject::connect(
      s->length, qOverload<double>(&QDoubleSpinBox::valueChanged), scroll,
      [key](double v) { editClockRule(key, [v](ScoreParams& p) { p.lengthMs = v * 60000; }); });
  QObject::connect(s->overtime, qOverload<double>(&QDoubleSpinBox::valueChanged), scroll,
                   [edit](double v) { edit([v](ScoreParams& p) { p.otLengthMs = v * 60000; }); });
  // Turning the direction round changes where a period starts, so the old clock reading cannot be
  // kept.
  QObject::connect(s->countDown, &QCheckBox::toggled, scroll, [key](bool on) {
    editClockRule(key, [on](ScoreParams& p) { p.countDown = on; });
  });
  QObject::connect(s->shotClock, &QCheckBox::toggled, scroll,
                   [edit](bool on) { edit([on](ScoreParams& p) { p.shotClock = on; }); });
  // Seconds in the box, milliseconds in the record: 24 becomes 24000.
  QObject::connect(s->shotLength, qOverload<int>(&QSpinBox::valueChanged), scroll,
                   [edit](int v) { edit([v](ScoreParams& p) { p.shotLengthMs = v * 1000.0; }); });
  QObject::connect(s->shotShort, qOverload<int>(&QSpinBox::valueChanged), scroll,
                   [edit](int v) { edit([v](ScoreParams& p) { p.shotShortMs = v * 1000.0; }); });
  QObject::connect(s->timeouts, qOverload<int>(&QSpinBox::valueChanged), scroll,
                   [edit](int v) { edit([v](ScoreParams& p) { p.timeouts = v; }); });
  QObject::connect(s->bestOf, qOverload<int>(&QSpinBox::valueChanged), scroll, [edit](int v) {
    edit([v](ScoreParams& p) {
      p.bestOf = v;
      // In a sport played in sets the periods are the sets, so best of 5 also means 5 periods. The
      // periods box is disabled there, which leaves this line to keep the two equal. The sport is
      // read from the record being edited, not from the combo box.
      if (sportDef(p.sport).sets) p.periods = v;
    });
  });
  QObject::connect(s->setPoints, qOverload<int>(&QSpinBox::valueChanged), scroll,
                   [edit](int v) { edit([v](ScoreParams& p) { p.setPoints = v; }); });
  QObject::connect(s->deciding, qOverload<int>(&QSpinBox::valueChanged), scroll,
                   [edit](int v) { edit([v](ScoreParams& p) { p.decidingSetPoints = v; }); });
  QObject::connect(open, &QPushButton::clicked, scroll, [key] { openScoreboardController(key); });

  // Replaces the starting values with the stored ones before the tab is shown.
  refreshTab(*s);
  // The scroll area is the context object, so the connection ends with it and the stored widget
  // pointers are not used afterwards. Changes marked as run-time only are skipped, as they need no
  // new values here.
  QObject::connect(&Store::get(), &Store::changed, scroll, [s](const StoreChange& change) {
    if (!change.runTimeOnly()) refreshTab(*s);
  });
  return scroll;
}

}  // namespace brv::scoreboard
