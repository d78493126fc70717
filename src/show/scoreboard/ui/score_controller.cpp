// The Scoreboard Controller: the operator's live scoring desk for one
// scoreboard input. Two team panels, a centre panel with the clocks, period,
// possession and added time, choosers for the input, sport and layout, a
// live preview, and a key map for scoring without the mouse. The window
// never changes the game itself: every control runs a named function.
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "control/shortcuts/key_names.h"
#include "engine/engine.h"
#include "show/scoreboard/score_clock.h"
#include "show/scoreboard/score_functions.h"
#include "show/scoreboard/score_rules.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/ui/score_ui.h"
#include "state/function_call.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/monitors/gl_view.h"

namespace brv::scoreboard {

namespace {

const char* kNoInput =
    "No Scoreboard input \u2014 click Add Scoreboard or Add Input \u25B8 Scoreboard.";
const char* kMinus = "\u2212";

// Also false for a key whose input has been removed, so this is the test for whether the window's
// selection still holds.
bool isScoreboard(const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  return in && in->type == "Scoreboard";
}

// A null value with static lifetime, so references to it stay valid. It stands in for the params
// of an input that has none.
const json& noParams() {
  static const json none;
  return none;
}

// "#rrggbb" of a colour text, or of the fallback when it is no colour.
QString colourName(const std::string& text, const char* fallback) {
  const QColor c = QColor::fromString(q(text));
  return c.isValid() ? c.name() : QColor(fallback).name();
}

// The clock tick calls this ten times a second; comparing first avoids needless repaints.
void setTextIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

// Setting a style sheet makes Qt parse it and restyle the widget even when the text is the same,
// so equal ones are skipped.
void setStyleIfChanged(QWidget* widget, const QString& style) {
  if (widget->styleSheet() != style) widget->setStyleSheet(style);
}

// Takes no keyboard focus. A focused button would swallow Space as a click, and the window's
// scoring keys depend on the window itself having the focus.
Btn* bigButton(const QString& text, const QString& tip, int minHeight, int fontSize) {
  auto* b = new Btn(text, tip);
  b->setFocusPolicy(Qt::NoFocus);
  b->setMinimumHeight(minHeight);
  b->setStyleSheet(QString("QPushButton{font-size:%1px;font-weight:700;}").arg(fontSize));
  return b;
}

Btn* smallButton(const QString& text, const QString& tip) {
  auto* b = new Btn(text, tip);
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedSize(34, 28);
  b->setStyleSheet("QPushButton{font-size:14px;font-weight:700;}");
  return b;
}

// One counter with its minus and plus buttons. The pointers do not own anything, the Qt parents
// do; hiding row hides the whole line.
struct CounterRow {
  QWidget* row = nullptr;
  QLabel* value = nullptr;
  QLabel* caption = nullptr;
};

// The widgets of one team's panel, filled by buildSide and updated by refreshSide. The same struct
// serves both sides.
struct SidePanel {
  QFrame* frame = nullptr;
  QLabel* name = nullptr;
  QLabel* score = nullptr;
  QLabel* extras = nullptr;
  CounterRow fouls, timeouts, penalties, sets;
  std::array<Btn*, 4> scoreButtons{};  // +1, +2, +3, -1
  QGridLayout* grid = nullptr;
  std::optional<bool> multi;  // how the score buttons are laid out
};

// Two paths keep the window current. Changes in the store lead to refresh, which rebuilds what
// depends on the record, and the timer leads to tick, which updates the running clocks alone. A
// control starts a function and lets these two paths show the result, so no widget holds game
// state of its own.
class ScoreController : public Window {
 public:
  explicit ScoreController(Engine& host);
  ~ScoreController() override = default;

  Engine& host;  // draws the preview

  void select(const std::string& key);
  void refresh();
  void tick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void run(const std::string& function, const std::string& value);
  // Sets the game clock to the time typed in its field; a time the clock
  // refuses stays in the field, with the reason beside it.
  void setClockFromField();
  void buildSide(SidePanel& side, bool home);
  CounterRow counterRow(QVBoxLayout* layout, const QString& caption, const std::string& function,
                        const QString& minusTip, const QString& plusTip, const char* objectName);
  QWidget* buildCentre();
  void refreshSide(SidePanel& side, const ScoreParams& p, bool home);
  void setClockText();
  void addScoreboard();
  void resetGame();

  // The scoreboard shown; empty when the production has none. It can name a removed input until
  // the next refresh picks another.
  std::string key;
  QComboBox* inputs = nullptr;
  QComboBox* sport = nullptr;
  QComboBox* layout = nullptr;
  QLabel* info = nullptr;
  GLView* preview = nullptr;
  SidePanel home, away;
  QLabel* clockCaption = nullptr;
  QLabel* clock = nullptr;
  QLabel* period = nullptr;
  QLabel* shot = nullptr;
  QLabel* possessionCaption = nullptr;
  QLabel* added = nullptr;
  QWidget* clockControls = nullptr;
  QWidget* shotRow = nullptr;
  QWidget* addedRow = nullptr;
  QLineEdit* time = nullptr;
  Btn* start = nullptr;
  Btn* shotFull = nullptr;
  Btn* shotShort = nullptr;
  Btn* possessionHome = nullptr;
  Btn* possessionNone = nullptr;
  Btn* possessionAway = nullptr;
  QTimer timer;
  // What the last full refresh showed: a refresh that finds the same input
  // list and the same record leaves every widget as it is.
  struct Shown {
    // Cleared to force the next refresh to do its full work.
    bool valid = false;
    std::uint64_t changes = 0;  // the store's change count then
    std::string key;
    std::vector<std::pair<std::string, QString>> inputs;
    json params;
  } shown;
  // The record the clock tick last read (at that change count, for that
  // key), what it read from it, and the clock's look then.
  std::uint64_t tickChanges = 0;
  // Together with the change count this tells whether tickScore still belongs to the selected
  // input.
  std::string tickKey;
  json tickParams;
  ScoreParams tickScore;
  QString clockLook;
};

// The QPointer turns null by itself when the window is deleted, after which the next opening makes
// a new one.
QPointer<ScoreController>& controller() {
  static QPointer<ScoreController> window;
  return window;
}

ScoreController::ScoreController(Engine& engine)
    : Window("Scoreboard Controller", 1180, 700, MainWindow::instance(), true), host(engine) {
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setFocusPolicy(Qt::StrongFocus);
  bodyLayout->setSpacing(10);

  // Choosers and preview.
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(4, 1);
  inputs = new QComboBox;
  inputs->setObjectName("sbInputs");
  inputs->setMinimumWidth(220);
  sport = new QComboBox;
  sport->setObjectName("sbSport");
  // The item shows the label and carries the sport's name as data; the name is what goes into the
  // record and to the functions.
  for (const SportDef& def : sports()) sport->addItem(q(def.label), q(def.name));
  layout = new QComboBox;
  layout->setObjectName("sbLayout");
  for (const std::string& id : SCORE_LAYOUTS) layout->addItem(layoutLabel(id), q(id));
  // The choosers stay out of the focus chain too, otherwise digits and arrow keys would change a
  // selection in place of the score.
  for (QComboBox* combo : {inputs, sport, layout}) combo->setFocusPolicy(Qt::NoFocus);
  auto* add = new Btn("Add Scoreboard", "Add a new Scoreboard input");
  add->setFocusPolicy(Qt::NoFocus);
  auto* settings = new Btn(
      "Settings...", "Input Settings \u25B8 Scoreboard: teams, colours, logos, rules and look");
  settings->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(new QLabel("Scoreboard"), 0, 0);
  grid->addWidget(inputs, 0, 1);
  grid->addWidget(add, 0, 2);
  grid->addWidget(new QLabel("Sport"), 1, 0);
  grid->addWidget(sport, 1, 1);
  grid->addWidget(settings, 1, 2);
  grid->addWidget(new QLabel("Layout"), 2, 0);
  grid->addWidget(layout, 2, 1);
  info = new QLabel;
  info->setObjectName("sbInfo");
  info->setStyleSheet("color:#8C949C;");
  grid->addWidget(info, 3, 0, 1, 3);
  top->addLayout(grid, 1);
  // Starts without an input; refresh or select points it at a scoreboard.
  preview = new GLView(host, ViewKind{ViewKind::kInput, std::string()}, 2, nullptr);
  preview->setFixedSize(320, 180);
  top->addWidget(preview);
  bodyLayout->addLayout(top);

  // The panels.
  auto* middle = new QHBoxLayout;
  middle->setSpacing(10);
  buildSide(home, true);
  middle->addWidget(home.frame, 1);
  middle->addWidget(buildCentre(), 1);
  buildSide(away, false);
  middle->addWidget(away.frame, 1);
  bodyLayout->addLayout(middle, 1);

  auto* keys = new QLabel(
      "Keys: 1 2 3 / Q = Home +1 +2 +3 / \u22121   \u00b7   8 9 0 / P = Away +1 +2 +3 / \u22121   "
      "\u00b7   Space clock   \u00b7   R / T shot 24 / 14   \u00b7   [ ] period   \u00b7   \u2190 "
      "\u2192 \u2193 possession   \u00b7   S swap   \u00b7   \u2212 = clock \u22131 s");
  keys->setStyleSheet("color:#8C949C;font-size:11px;");
  footerLayout->insertWidget(0, keys);
  Btn* swap = addFooterButton("Swap Sides");
  Btn* reset = addFooterButton("Reset Game");
  Btn* close = addFooterButton("Close", true);
  for (Btn* b : {swap, reset, close}) b->setFocusPolicy(Qt::NoFocus);

  connect(swap, &QPushButton::clicked, this, [this] { run("ScoreboardSwap", {}); });
  connect(reset, &QPushButton::clicked, this, [this] { resetGame(); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(add, &QPushButton::clicked, this, [this] { addScoreboard(); });
  connect(settings, &QPushButton::clicked, this, [this] {
    if (key.empty()) return;
    if (const auto& open = UiCatalog::openInputSettings()) open(key, "Scoreboard");
  });
  // The activated signal comes from the user's choice alone, so the index changes made by refresh
  // do not run functions in turn.
  connect(inputs, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { select(inputs->itemData(index).toString().toStdString()); });
  // With no scoreboard the choice changes no game, but addScoreboard uses it as the sport of the
  // new one.
  connect(sport, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (!key.empty()) run("ScoreboardSetSport", sport->itemData(index).toString().toStdString());
  });
  connect(layout, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (!key.empty()) run("ScoreboardSetLayout", layout->itemData(index).toString().toStdString());
  });
  // A click on the preview is a way to leave the time field and get the scoring keys back.
  connect(preview, &GLView::clicked, this,
          [this](QMouseEvent*) { setFocus(Qt::OtherFocusReason); });
  // Run-time-only changes are skipped, as they do not touch the record; the timer shows the clocks
  // anyway.
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) refresh();
  });
  timer.setInterval(100);
  connect(&timer, &QTimer::timeout, this, [this] { tick(); });
  timer.start();
  // Must come after every panel is built, since refresh writes to all of them.
  refresh();
}

// Both buttons run the same function with a step of -1 or 1, and the label is not changed here but
// by refreshSide once the store has changed. The lambdas copy the function name, because they
// outlive this call.
CounterRow ScoreController::counterRow(QVBoxLayout* parent, const QString& caption,
                                       const std::string& function, const QString& minusTip,
                                       const QString& plusTip, const char* objectName) {
  CounterRow c;
  c.row = new QWidget;
  c.row->setObjectName(objectName);
  auto* h = new QHBoxLayout(c.row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  c.caption = new QLabel(caption);
  c.caption->setStyleSheet("font-size:13px;color:#B8C0C8;");
  Btn* minus = smallButton(kMinus, minusTip);
  c.value = new QLabel("0");
  c.value->setFixedWidth(46);
  c.value->setAlignment(Qt::AlignCenter);
  c.value->setStyleSheet("font-size:18px;font-weight:700;color:#fff;");
  Btn* plus = smallButton("+", plusTip);
  h->addWidget(c.caption, 1);
  h->addWidget(minus);
  h->addWidget(c.value);
  h->addWidget(plus);
  connect(minus, &QPushButton::clicked, this, [this, function] { run(function, "-1"); });
  connect(plus, &QPushButton::clicked, this, [this, function] { run(function, "1"); });
  parent->addWidget(c.row);
  return c;
}

// Function names are put together from the side's prefix: "ScoreboardHome" and "Add" make
// "ScoreboardHomeAdd". A renamed function therefore needs its suffix changed here for both sides.
void ScoreController::buildSide(SidePanel& side, bool isHome) {
  const QString word = isHome ? "HOME" : "AWAY";
  const QString who = isHome ? "Home" : "Away";
  const std::string prefix = isHome ? "ScoreboardHome" : "ScoreboardAway";
  side.frame = new QFrame;
  side.frame->setObjectName("sbSide");
  side.frame->setStyleSheet("#sbSide{background:#151A1F;border:1px solid #2A323B;}");
  auto* v = new QVBoxLayout(side.frame);
  v->setContentsMargins(10, 10, 10, 10);
  v->setSpacing(8);
  side.name = new QLabel(word);
  side.name->setObjectName("sbName");
  side.name->setAlignment(Qt::AlignCenter);
  side.name->setMinimumHeight(40);
  v->addWidget(side.name);
  side.score = new QLabel("0");
  side.score->setObjectName("sbScore");
  side.score->setAlignment(Qt::AlignCenter);
  side.score->setMinimumHeight(120);
  side.score->setStyleSheet(
      "font-size:86px;font-weight:800;color:#FFFFFF;background:#0A0F14;border:1px solid #2A323B;");
  v->addWidget(side.score);
  side.extras = new QLabel;
  side.extras->setObjectName("sbExtras");
  side.extras->setAlignment(Qt::AlignCenter);
  side.extras->setStyleSheet("font-size:13px;color:#B8C0C8;");
  v->addWidget(side.extras);

  side.grid = new QGridLayout;
  side.grid->setHorizontalSpacing(6);
  side.grid->setVerticalSpacing(6);
  const std::array<QString, 4> labels{"+1", "+2", "+3", QString(kMinus) + "1"};
  const std::array<const char*, 4> values{"1", "2", "3", "-1"};
  const std::array<const char*, 4> homeKeys{"1", "2", "3", "Q"};
  const std::array<const char*, 4> awayKeys{"8", "9", "0", "P"};
  for (int i = 0; i < 4; ++i) {
    Btn* b = bigButton(
        labels[i],
        QString("%1 %2 (key %3)").arg(who, labels[i], isHome ? homeKeys[i] : awayKeys[i]), 58, 24);
    // Replaces the style set by bigButton, so size and weight have to be repeated beside the red.
    if (i == 3) b->setStyleSheet("QPushButton{font-size:24px;font-weight:700;color:#FF8A80;}");
    const std::string value = values[i];
    connect(b, &QPushButton::clicked, this, [this, prefix, value] { run(prefix + "Add", value); });
    side.scoreButtons[i] = b;
    // Fills two by two: indexes 0 and 1 in the top row, 2 and 3 below. refreshSide changes this
    // for sports that score one at a time.
    side.grid->addWidget(b, i / 2, i % 2);
  }
  v->addLayout(side.grid);
  side.fouls = counterRow(v, "Fouls", prefix + "Foul", "Remove a foul", "Add a foul", "sbFouls");
  // This row counts what is left, so minus means a timeout was taken and plus gives one back.
  side.timeouts = counterRow(v, "Timeouts left", prefix + "Timeout", "Timeout taken",
                             "Give back a timeout", "sbTimeouts");
  side.penalties = counterRow(v, "Penalties", prefix + "Penalty", "Remove a penalty",
                              "Add a penalty", "sbPenalties");
  side.sets =
      counterRow(v, "Sets won", prefix + "Set", "Remove a won set", "Award the set", "sbSets");
  v->addStretch();
}

// Returns the frame without a parent; the constructor puts it into a layout, which gives it one.
// The texts set here, such as "10:00" and "24", are placeholders until the first refresh and tick.
QWidget* ScoreController::buildCentre() {
  auto* frame = new QFrame;
  frame->setObjectName("sbCentre");
  frame->setStyleSheet("#sbCentre{background:#151A1F;border:1px solid #2A323B;}");
  auto* v = new QVBoxLayout(frame);
  v->setContentsMargins(10, 10, 10, 10);
  v->setSpacing(8);
  const char* captionStyle = "color:#8C949C;font-weight:700;letter-spacing:1px;";

  clockCaption = new QLabel("GAME CLOCK");
  clockCaption->setAlignment(Qt::AlignCenter);
  clockCaption->setStyleSheet(captionStyle);
  v->addWidget(clockCaption);
  clock = new QLabel("10:00");
  clock->setObjectName("sbClock");
  clock->setAlignment(Qt::AlignCenter);
  clock->setMinimumHeight(96);
  clock->setStyleSheet(
      "font-family:Menlo,Consolas,monospace;font-size:64px;font-weight:700;color:#FFFFFF;"
      "background:#000;border:1px solid #2A323B;");
  v->addWidget(clock);

  // Everything that works the clock sits in one widget, so a sport without a clock can hide it in
  // one step. The shot clock and added time rows are built the same way.
  clockControls = new QWidget;
  auto* controls = new QVBoxLayout(clockControls);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(6);
  start = bigButton("Start", "Start / stop the game clock (Space)", 54, 22);
  controls->addWidget(start);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  time = new QLineEdit;
  time->setObjectName("sbTime");
  time->setPlaceholderText("mm:ss");
  time->setFixedWidth(90);
  time->setAlignment(Qt::AlignCenter);
  // Lets eventFilter catch Return before the dialog sees it.
  time->installEventFilter(this);
  auto small = [](const QString& text, const QString& tip) {
    auto* b = new Btn(text, tip);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(28);
    return b;
  };
  Btn* set = small("Set", "Set the game clock to mm:ss");
  Btn* clockReset = small("Reset", "Reset the clock to the start of the period");
  Btn* back = small(QString(kMinus) + "1s", "Clock \u22121 second (\u2212)");
  Btn* forward = small("+1s", "Clock +1 second (=)");
  row->addWidget(time);
  row->addWidget(set);
  row->addWidget(clockReset);
  row->addStretch();
  row->addWidget(back);
  row->addWidget(forward);
  controls->addLayout(row);
  v->addWidget(clockControls);

  auto* periodRow = new QHBoxLayout;
  periodRow->setSpacing(6);
  Btn* previous = bigButton("\u25C0", "Previous period ([)", 44, 18);
  previous->setFixedWidth(56);
  period = new QLabel("Q1");
  period->setObjectName("sbPeriod");
  period->setAlignment(Qt::AlignCenter);
  period->setStyleSheet("font-size:22px;font-weight:800;color:#F5B400;");
  Btn* next = bigButton("\u25B6", "Next period (])", 44, 18);
  next->setFixedWidth(56);
  periodRow->addWidget(previous);
  periodRow->addWidget(period, 1);
  periodRow->addWidget(next);
  v->addLayout(periodRow);

  shotRow = new QWidget;
  auto* shots = new QHBoxLayout(shotRow);
  shots->setContentsMargins(0, 0, 0, 0);
  shots->setSpacing(6);
  auto* shotCaption = new QLabel("SHOT");
  shotCaption->setStyleSheet("color:#8C949C;font-weight:700;");
  shot = new QLabel("24");
  shot->setObjectName("sbShot");
  shot->setFixedWidth(88);
  shot->setAlignment(Qt::AlignCenter);
  shot->setStyleSheet(
      "font-family:Menlo,Consolas,monospace;font-size:34px;font-weight:700;color:#FFC400;"
      "background:#000;border:1px solid #2A323B;");
  shotFull = bigButton("24", "Reset the shot clock to the full length (R)", 44, 18);
  shotShort = bigButton("14", "Reset the shot clock to the short length (T)", 44, 18);
  shots->addWidget(shotCaption);
  shots->addWidget(shot);
  shots->addWidget(shotFull, 1);
  shots->addWidget(shotShort, 1);
  v->addWidget(shotRow);

  possessionCaption = new QLabel("POSSESSION");
  possessionCaption->setObjectName("sbPossessionCaption");
  possessionCaption->setAlignment(Qt::AlignCenter);
  possessionCaption->setStyleSheet(captionStyle);
  v->addWidget(possessionCaption);
  auto* possession = new QHBoxLayout;
  possession->setSpacing(6);
  possessionHome = bigButton("\u25C0 Home", "Possession / serve: home (\u2190)", 40, 15);
  possessionNone = bigButton("None", "No possession arrow (\u2193)", 40, 15);
  possessionAway = bigButton("Away \u25B6", "Possession / serve: away (\u2192)", 40, 15);
  possession->addWidget(possessionHome);
  possession->addWidget(possessionNone);
  possession->addWidget(possessionAway);
  v->addLayout(possession);

  addedRow = new QWidget;
  auto* addedLayout = new QHBoxLayout(addedRow);
  addedLayout->setContentsMargins(0, 0, 0, 0);
  addedLayout->setSpacing(6);
  auto* addedCaption = new QLabel("Added time");
  addedCaption->setStyleSheet("font-size:13px;color:#B8C0C8;");
  Btn* less = smallButton(kMinus, QString());
  added = new QLabel("+0");
  added->setObjectName("sbAdded");
  added->setFixedWidth(46);
  added->setAlignment(Qt::AlignCenter);
  added->setStyleSheet("font-size:18px;font-weight:700;color:#FF8A80;");
  Btn* more = smallButton("+", QString());
  addedLayout->addWidget(addedCaption, 1);
  addedLayout->addWidget(less);
  addedLayout->addWidget(added);
  addedLayout->addWidget(more);
  v->addWidget(addedRow);
  v->addStretch();

  connect(start, &QPushButton::clicked, this, [this] { run("ScoreboardClockStartStop", {}); });
  connect(set, &QPushButton::clicked, this, [this] { setClockFromField(); });
  connect(clockReset, &QPushButton::clicked, this, [this] { run("ScoreboardClockReset", {}); });
  connect(back, &QPushButton::clicked, this, [this] { run("ScoreboardClockAdjust", "-1"); });
  connect(forward, &QPushButton::clicked, this, [this] { run("ScoreboardClockAdjust", "1"); });
  connect(previous, &QPushButton::clicked, this, [this] { run("ScoreboardPeriodPrevious", {}); });
  connect(next, &QPushButton::clicked, this, [this] { run("ScoreboardPeriodNext", {}); });
  connect(shotFull, &QPushButton::clicked, this, [this] { run("ScoreboardShotClockReset", {}); });
  // The short length is read at the click, not when the button is built, so a changed rule counts
  // at once.
  connect(shotShort, &QPushButton::clicked, this, [this] {
    run("ScoreboardShotClockReset", shortShotValue(scoreParams(key).shotShortMs));
  });
  connect(possessionHome, &QPushButton::clicked, this,
          [this] { run("ScoreboardPossession", "Home"); });
  connect(possessionNone, &QPushButton::clicked, this,
          [this] { run("ScoreboardPossession", "None"); });
  connect(possessionAway, &QPushButton::clicked, this,
          [this] { run("ScoreboardPossession", "Away"); });
  connect(less, &QPushButton::clicked, this, [this] { run("ScoreboardAddedTime", "-1"); });
  connect(more, &QPushButton::clicked, this, [this] { run("ScoreboardAddedTime", "+1"); });
  return frame;
}

// Calls the function table directly instead of using run, because it needs the error text and must
// leave the focus in the field on failure. A blank field does nothing.
void ScoreController::setClockFromField() {
  const std::string text = time->text().trimmed().toStdString();
  Engine* engine = scoreEngine();
  if (text.empty() || key.empty() || !engine) return;
  std::string error;
  if (!engine->functions().tryExecute(makeCall("ScoreboardClockSet", key, text), &error)) {
    // What was typed stays to be mended, and the reason is said beside it.
    showFieldToast(QString::fromStdString(error), 2500, time);
    // Selected as a whole, so typing replaces the refused time.
    time->selectAll();
    return;
  }
  // Success empties the field, shows the new time without waiting for the timer and returns the
  // focus to the window, where the keys score again.
  time->clear();
  tick();
  setFocus(Qt::OtherFocusReason);
}

// A successful call updates the clock at once rather than up to 100 ms later. The focus goes back
// to the window in either case, so the keys keep working after any button.
void ScoreController::run(const std::string& function, const std::string& value) {
  if (!key.empty()) {
    if (runScoreFunction(function, key, value)) tick();
  }
  setFocus(Qt::OtherFocusReason);
}

// A key that is not a scoreboard is ignored and the selection stays. An empty key is accepted and
// makes refresh choose the first scoreboard.
void ScoreController::select(const std::string& wanted) {
  if (!wanted.empty() && !isScoreboard(wanted)) return;
  key = wanted;
  preview->setKind(ViewKind{ViewKind::kInput, key});
  // Without this, refresh would see an unchanged store and return early, leaving the widgets on
  // the previous scoreboard.
  shown.valid = false;
  refresh();
}

// Works through three stages, cheapest first: the store's change count, then a comparison of the
// input list and record, and only then the widgets. The store changes for many reasons that have
// nothing to do with this window.
void ScoreController::refresh() {
  // Nothing changed in the store since the last refresh: nothing to show anew.
  const std::uint64_t changes = Store::get().changeCount();
  if (shown.valid && shown.changes == changes && (key.empty() || isScoreboard(key))) return;
  const auto list = inputsOfType("Scoreboard");
  // A removed selection falls back to the first scoreboard in production order, or to none.
  if (key.empty() || !isScoreboard(key)) {
    key = list.empty() ? std::string() : list.front().first;
    preview->setKind(ViewKind{ViewKind::kInput, key});
  }
  // Changes elsewhere: the same inputs and the same record leave every
  // widget as it is.
  const InputState* in = key.empty() ? nullptr : Store::get().input(key);
  const json& params = in && in->source.params ? *in->source.params : noParams();
  if (shown.valid && shown.key == key && shown.inputs == list && shown.params == params) {
    // Remembers the new count, so the next call can leave at the first test.
    shown.changes = changes;
    return;
  }
  shown = {true, changes, key, list, params};

  // Signals are held back while the list is emptied and filled, so nobody takes the passing states
  // for a choice.
  inputs->blockSignals(true);
  inputs->clear();
  for (const auto& [k, text] : list) inputs->addItem(text, q(k));
  const int index = inputs->findData(q(key));
  inputs->setCurrentIndex(index >= 0 ? index : 0);
  inputs->blockSignals(false);

  const bool have = !key.empty();
  // Buttons are told apart by their text: these two must work without a scoreboard. Changing
  // either label means changing it here as well.
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->text() != "Close" && b->text() != "Add Scoreboard") b->setEnabled(have);
  // The panels keep their last look in this case; the disabled buttons and the message show that
  // they are not in use.
  if (!have) {
    info->setText(kNoInput);
    return;
  }

  const ScoreParams p = scoreParams(key);
  const SportDef& def = sportDef(p.sport);
  selectStoredValue(sport, q(p.sport));
  selectStoredValue(layout, q(p.layout));

  refreshSide(home, p, true);
  refreshSide(away, p, false);
  period->setText(periodLabel(p, true));
  setStyleIfChanged(
      period,
      QString("font-size:22px;font-weight:800;color:%1;").arg(colourName(p.accent, "#F5B400")));
  // The sport's definition decides which rows exist. They are hidden, not removed, so changing the
  // sport brings them back.
  clockCaption->setVisible(def.clock);
  clock->setVisible(def.clock);
  clockControls->setVisible(def.clock);
  shotRow->setVisible(def.shot && p.shotClock);
  addedRow->setVisible(def.added);
  // The captions follow the record's own shot lengths, so the 24 and 14 they were built with are
  // only starting values.
  shotFull->setText(q(shortShotValue(p.shotLengthMs)));
  shotShort->setText(q(shortShotValue(p.shotShortMs)));
  added->setText(QString("+%1").arg(p.addedTime));
  // The same three buttons mark the server in volleyball-style and tennis scoring, so just the
  // caption differs.
  possessionCaption->setText(def.volley || def.tennis ? "SERVE" : "POSSESSION");
  possessionHome->setOn(p.possession == "Home");
  possessionAway->setOn(p.possession == "Away");
  possessionNone->setOn(p.possession == "None");

  QString text = q(def.label) + "  \u00b7  " + layoutLabel(p.layout);
  if (def.clock)
    text += QString("  \u00b7  %1 \u00d7 %2 %3")
                .arg(p.periods)
                .arg(fmtClock(p.lengthMs, true, false))
                .arg(p.countDown ? "count down" : "count up");
  if (def.sets) text += QString("  \u00b7  best of %1").arg(p.bestOf);
  info->setText(text);
  // A change of sport or count direction alters how the clock is written, so it is redrawn now.
  tick();
}

// Shows one team's part of the record. Home and away differ in the team read, the fallback colour
// and the order in which set results are picked.
void ScoreController::refreshSide(SidePanel& side, const ScoreParams& p, bool isHome) {
  const Team& team = isHome ? p.home : p.away;
  const SportDef& def = sportDef(p.sport);
  // A team without a full name is shown by its short one.
  side.name->setText(q(team.name.empty() ? team.shortName : team.name).toUpper());
  const QColor background = QColor::fromString(q(team.colour));
  const QColor ink = QColor::fromString(q(team.textColour));
  // A valid text colour wins. Otherwise the ink follows the lightness of the background: #E0E0E0
  // has about 0.88, over 0.62, and gets dark ink; #1565C0 has about 0.42 and gets white. An
  // unreadable background colour also gives white.
  const QString inkName = ink.isValid()                                            ? ink.name()
                          : background.isValid() && background.lightnessF() > 0.62 ? "#101418"
                                                                                   : "#FFFFFF";
  setStyleIfChanged(side.name,
                    QString("font-size:20px;font-weight:800;padding:4px;background:%1;color:%2;")
                        .arg(colourName(team.colour, isHome ? "#C62828" : "#1565C0"), inkName));
  side.score->setText(bigScore(p, isHome));

  QStringList extras;
  // Tennis is tested before sets, because it needs games and sets where the others need sets
  // alone.
  if (def.tennis) {
    extras << QString("Games %1").arg(team.games) << QString("Sets %1").arg(team.sets);
  } else if (def.sets) {
    extras << QString("%1 %2").arg(p.sport == "Esports" ? "Maps" : "Sets").arg(team.sets);
  }
  // Each panel lists its own half of the finished sets: 25-20 and 18-25 read "(25 18)" for home
  // and "(20 25)" for away.
  if (!p.history.empty() && def.sets) {
    QStringList values;
    for (const SetResult& r : p.history) values << QString::number(isHome ? r.home : r.away);
    extras << "(" + values.join(' ') + ")";
  }
  side.extras->setText(extras.join("   "));
  side.extras->setVisible(!extras.isEmpty());

  side.fouls.row->setVisible(def.fouls);
  side.fouls.value->setText(QString::number(team.fouls));
  // Needs both a sport with timeouts and an allowance of at least one; the label then shows the
  // number left.
  side.timeouts.row->setVisible(p.timeouts >= 1 && def.timeouts);
  side.timeouts.value->setText(QString::number(team.timeouts));
  side.penalties.row->setVisible(def.penalties);
  side.penalties.value->setText(QString::number(team.penalties));
  side.penalties.caption->setText(p.sport == "Handball" ? "2-minute suspensions" : "Penalties");
  side.sets.row->setVisible(def.sets);
  side.sets.value->setText(QString::number(team.sets));
  side.sets.caption->setText(p.sport == "Esports" ? "Maps won" : "Sets won");

  // These two sports score by one, two or three; the others get one wide plus button and one wide
  // minus button.
  const bool multi = p.sport == "Basketball" || p.sport == "Generic";
  // An unset value differs from both true and false, so the first refresh always lays the buttons
  // out; later ones do so only when the kind of sport changes.
  if (side.multi != multi) {
    // Taking a button out of the grid does not delete it, so the four can be placed again in
    // another arrangement.
    for (Btn* b : side.scoreButtons) side.grid->removeWidget(b);
    if (multi) {
      for (int i = 0; i < 4; ++i) {
        side.grid->addWidget(side.scoreButtons[i], i / 2, i % 2);
        side.scoreButtons[i]->show();
      }
    } else {
      side.grid->addWidget(side.scoreButtons[0], 0, 0, 1, 2);
      side.grid->addWidget(side.scoreButtons[3], 1, 0, 1, 2);
      // Hidden as well as left out of the grid, since a widget without a layout place would
      // otherwise stay visible at its old position.
      side.scoreButtons[1]->hide();
      side.scoreButtons[2]->hide();
    }
    side.multi = multi;
  }
  // Only the caption changes; the button still sends "1" to the side's Add function, and the rules
  // of the sport decide what that means.
  QString first = def.tennis ? "Point" : def.volley ? "Point  +1" : multi ? "+1" : "Goal  +1";
  if (p.sport == "Esports") first = "Round  +1";
  side.scoreButtons[0]->setText(first);
}

// Runs on the timer and after each successful function. A hidden window skips the work, which is
// why opening calls this again after showing.
void ScoreController::tick() {
  if (key.empty() || !isVisible()) return;
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in) return;
  // Read the record again only when it changed since the last tick.
  const std::uint64_t changes = Store::get().changeCount();
  if (changes != tickChanges || key != tickKey || tickParams.is_null()) {
    const json& stored = in->source.params ? *in->source.params : noParams();
    // The change count rises for changes anywhere in the store, so the params are compared before
    // the record is parsed again.
    if (key != tickKey || tickParams.is_null() || tickParams != stored) {
      tickParams = stored;
      tickScore = scoreParams(*in);
    }
    tickChanges = changes;
    tickKey = key;
  }
  const ScoreParams& p = tickScore;
  const SportDef& def = sportDef(p.sport);
  // The clock state must know the current record before it is read, or an edit would show one tick
  // late.
  syncRt(key, p);
  const ClockReading now = clockNow(key);
  setTextIfChanged(clock, fmtClock(now.clockMs, p.countDown, def.tenths));
  // Red means a countdown has run out and takes precedence over the green of a running clock. A
  // clock that counts up from zero is not finished there, so it stays white or green.
  const char* ink = p.countDown && now.clockMs <= 0 ? "#FF3B30"
                    : now.running                   ? "#7CFC7C"
                                                    : "#FFFFFF";
  const char* border = now.running ? "#189618" : "#2A323B";
  // The two colours joined make one key, "#7CFC7C#189618" while running, so the long style text is
  // built only when the look changes.
  const QString look = QLatin1String(ink) + QLatin1String(border);
  if (look != clockLook) {
    clockLook = look;
    setStyleIfChanged(clock,
                      QString("font-family:Menlo,Consolas,monospace;font-size:64px;"
                              "font-weight:700;color:%1;background:#000;border:1px solid %2;")
                          .arg(ink, border));
  }
  const QString startText = now.running ? "Stop" : "Start";
  if (start->text() != startText) start->setText(startText);
  start->setLive(now.running);
  setTextIfChanged(shot, fmtShot(now.shotMs));
}

// The new input takes the sport chosen in the window, and its params are filled before it is
// added, so it never starts out as the default basketball board.
void ScoreController::addScoreboard() {
  Engine* engine = scoreEngine();
  if (!engine) return;
  const std::string id = sport->currentData().toString().toStdString();
  InputSource source;
  source.params = json(defaultScoreParams(id));
  // Adding may return null; the window then keeps its present selection.
  if (InputState* in =
          engine->inputList().add("Scoreboard", source, "Scoreboard - " + sportDef(id).label))
    select(in->key);
}

// The answer comes later than the question, and the store can change in between, so the key is
// copied first and compared again before the reset runs.
void ScoreController::resetGame() {
  if (key.empty()) return;
  // The question is about this scoreboard: removed meanwhile, it closes,
  // and another one the window shows since is not reset.
  const std::string asked = key;
  if (askYesNoAbout(
          "Reset the game (scores, period, clock and extras)?", "Scoreboard",
          [asked] { return isScoreboard(asked); }, "The scoreboard is gone: nothing was reset") &&
      key == asked)
    run("ScoreboardReset", {});
  else
    setFocus(Qt::OtherFocusReason);
}

// Return in the time field is handled and stopped here; other keys and other widgets take the
// normal way.
bool ScoreController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == time && event->type() == QEvent::KeyPress) {
    auto* press = static_cast<QKeyEvent*>(event);
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
      // Return sets the clock here; the dialog's default button must not
      // take it.
      setClockFromField();
      return true;
    }
  }
  return Window::eventFilter(watched, event);
}

// Escape closes the window. Any other key is offered to the key map, and what the map does not
// know goes to the base class. While the time field has the focus it takes the digits itself, so
// typing a time does not score points.
void ScoreController::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (!key.empty()) {
    // The map works on the physical key and gives a function name with its value. The short shot
    // length is passed in because the key for the short reset needs it as its value.
    if (const auto call =
            scoreKeyCall(physicalKey(event), event->modifiers(), scoreParams(key).shotShortMs)) {
      run(call->first, call->second);
      event->accept();
      return;
    }
  }
  Window::keyPressEvent(event);
}

}  // namespace

// One window serves all scoreboards: a second call reuses it and just switches the selection. The
// first call needs the engine for the preview, so without one nothing opens. An empty key leaves
// the present selection alone.
void openScoreboardController(const std::string& key) {
  if (!controller()) {
    Engine* engine = scoreEngine();
    if (!engine) return;
    controller() = new ScoreController(*engine);
  }
  ScoreController* window = controller();
  if (!key.empty()) window->select(key);
  window->show();
  window->raise();
  window->activateWindow();
  window->setFocus(Qt::OtherFocusReason);
  // Has to follow show, because tick does nothing in a hidden window.
  window->tick();
}

// Null while no controller window exists.
QWidget* scoreboardController() { return controller(); }

void refreshScoreboardController() {
  if (ScoreController* window = controller()) {
    window->refresh();
    // Called separately, as refresh returns early when the record is unchanged although the clocks
    // may have moved.
    window->tick();
  }
}

}  // namespace brv::scoreboard
