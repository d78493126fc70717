/*
 * Adds "Title fields" and "Scoreboard" submenus to the input menu, with live boxes and buttons
 * inside the menu itself. Edits leave as function calls through the engine and are not written to
 * the Store here; the displayed values are read back through getters when the Store changes, and
 * for the scoreboard also on a timer. The boxes share one rule: a focused box is not overwritten,
 * and the "lastText" property tells a user's edit from a text set by a refresh.
 */
#include "ui/transitions/quick_edit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QWidgetAction>
#include <memory>
#include <optional>
#include <vector>

#include "app/registries/input_menu_registry.h"
#include "app/registries/menu_sources.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/params.h"
#include "ui/cards/card_support.h"
#include "ui/kit/button.h"
#include "ui/kit/toast.h"
#include "ui/transitions/quick_edit_text.h"

namespace brv {

namespace {

// The text a bound box last committed or was given by the store.
const char* const kLastText = "lastText";

void setLastText(QLineEdit* box, const QString& text) { box->setProperty(kLastText, text); }

}  // namespace

// The getter supplies the first text and later refreshes, the setter receives committed edits.
// Both are copied into connections that live as long as the box, so what they capture by reference
// has to live that long too.
QLineEdit* quickLineEdit(QWidget* parent, std::function<QString()> getter,
                         std::function<void(const QString&)> setter, int width) {
  auto* box = new QLineEdit(getter(), parent);
  box->setFixedWidth(width);
  setLastText(box, box->text());
  // Return fires both signals: the second finds nothing new.
  const auto commit = [box, setter] {
    if (box->text() == box->property(kLastText).toString()) return;
    // Recorded before the setter runs, since the setter may change the Store or move the focus and
    // so bring control back here; the comparison above then stops a second commit.
    setLastText(box, box->text());
    setter(box->text());
  };
  QObject::connect(box, &QLineEdit::editingFinished, box, commit);
  QObject::connect(box, &QLineEdit::returnPressed, box, commit);
  QObject::connect(&Store::get(), &Store::changed, box, [box, getter] {
    // Leaves a text alone while it is being typed. The box catches up at the first Store change
    // after it has lost the focus.
    if (box->hasFocus()) return;
    const QString value = getter();
    if (value != box->text()) {
      box->setText(value);
      setLastText(box, value);
    }
  });
  return box;
}

namespace {

void addQuickWidget(QMenu* menu, QWidget* panel) {
  const bool dark = menu->property("dark").toBool();
  // The name matches the style sheet's selector, which limits the transparent background to the
  // panel and keeps it off the boxes and buttons inside.
  panel->setObjectName("quickEdit");
  panel->setStyleSheet(QString("QWidget#quickEdit{background:transparent;} QLabel{color:%1;}")
                           .arg(dark ? "#E6E6E6" : "#1A1A1A"));
  auto* action = new QWidgetAction(menu);
  // The action takes ownership of the panel and is itself a child of the menu, so the panel, its
  // connections and its timer go when the menu is destroyed.
  action->setDefaultWidget(panel);
  menu->addAction(action);
}

Btn* smallButton(QWidget* parent, const QString& text, const QString& tip) {
  auto* b = new Btn(text, tip, parent);
  b->setFixedSize(28, 24);
  b->setStyleSheet("QPushButton{padding:0px;font-weight:700;}");
  return b;
}

// Builds one row per field of type "Text", at most ten: with twelve such fields the last two are
// left out. An input that is gone or has no title adds nothing.
void titleRows(FunctionEngine& functions, QMenu& menu, const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in || !in->gt) return;
  auto* panel = new QWidget;
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(10, 6, 10, 6);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  int rows = 0;
  for (const TitleField& field : in->gt->fields) {
    if (field.type != "Text" || rows >= 10) continue;
    // Copied, because `field` refers into the Store's data and the closures below outlive this
    // loop.
    const std::string name = field.name;
    QString label = QString::fromStdString(name);
    // Shortens the label alone: "Headline.Text" is shown as "Headline", while the lookup and the
    // function call keep the full name.
    label.remove(QRegularExpression("\\.Text$"));
    grid->addWidget(new QLabel(label, panel), rows, 0);
    QLineEdit* box = quickLineEdit(
        panel,
        [key, name] {
          // Looks up the input and field afresh by key and name on every call, since pointers into
          // the Store may not survive a change. If either has gone the box shows an empty text.
          const InputState* i = std::as_const(Store::get()).input(key);
          if (i && i->gt)
            for (const TitleField& f : i->gt->fields)
              if (f.name == name) return QString::fromStdString(f.value);
          return QString();
        },
        [&functions, key, name](const QString& text) {
          FunctionCall call = makeCall("SetText", key, text.toStdString());
          call.set("SelectedName", name);
          functions.tryExecute(call);
        },
        260);
    box->setObjectName("quickText");
    grid->addWidget(box, rows, 1);
    ++rows;
  }
  if (rows == 0) {
    // The panel has no parent until addQuickWidget hands it over, so an unused one has to be
    // deleted here.
    delete panel;
    return;
  }
  addQuickWidget(&menu, panel);
  menu.addSeparator();
}

// The source of scores may be unset; a default ScoreView then stands in, so the rows can still be
// built. clockOf does the same for the clock.
ScoreView scoreOf(const std::string& key) {
  const auto& slot = MenuSources::scoreboard();
  return slot ? slot(key) : ScoreView();
}

GameClock clockOf(const std::string& key) {
  const auto& slot = MenuSources::gameClock();
  return slot ? slot(key) : GameClock();
}

void scoreRows(Engine& engine, QMenu& menu, const std::string& key) {
  if (!std::as_const(Store::get()).input(key)) return;
  auto* panel = new QWidget;
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(10, 6, 10, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(5);
  const QString minus = QString::fromUtf8("\u2212");
  // Makes a click handler for one function. It keeps the bare `function` and `value` pointers, so
  // callers have to pass string literals, as the rows below do.
  const auto run = [&engine, key](const char* function, const char* value) {
    return [&engine, key, function, value] { runForInput(engine, function, key, value); };
  };
  // The helper captures by reference because it is called just while this function runs. The
  // closures it gives to the box outlive that, so they take key and home by value.
  const auto nameBox = [&](bool home) {
    QLineEdit* box = quickLineEdit(
        panel,
        [key, home] {
          const ScoreView s = scoreOf(key);
          return QString::fromStdString(home ? s.homeName : s.awayName);
        },
        [&engine, key, home](const QString& text) {
          QString value = text;
          // Commas in a name become spaces before it is sent, so "Lions,North" arrives as "Lions
          // North".
          value.replace(',', ' ');
          runForInput(engine, home ? "ScoreboardSetHomeName" : "ScoreboardSetAwayName", key,
                      value.toStdString());
        },
        170);
    box->setObjectName(home ? "homeName" : "awayName");
    return box;
  };
  const auto valueLabel = [&](const char* name, const char* sheet) {
    auto* l = new QLabel(panel);
    l->setObjectName(name);
    l->setFixedWidth(54);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(sheet);
    return l;
  };
  const auto buttonRow = [&](int row, QWidget* first, const QString& minusTip,
                             const QString& plusTip, QLabel* value, std::function<void()> down,
                             std::function<void()> up) {
    // A row fills five columns: the name or caption spans 0 and 1, then minus, value and plus take
    // 2, 3 and 4. The clock strip spans the same five.
    grid->addWidget(first, row, 0, 1, 2);
    Btn* m = smallButton(panel, minus, minusTip);
    Btn* p = smallButton(panel, "+", plusTip);
    QObject::connect(m, &QPushButton::clicked, panel, std::move(down));
    QObject::connect(p, &QPushButton::clicked, panel, std::move(up));
    grid->addWidget(m, row, 2);
    grid->addWidget(value, row, 3);
    grid->addWidget(p, row, 4);
  };
  QLabel* home = valueLabel("homeScore", "font-size:18px;font-weight:700;");
  QLabel* away = valueLabel("awayScore", "font-size:18px;font-weight:700;");
  QLabel* period = valueLabel("", "font-weight:700;");
  buttonRow(0, nameBox(true), "Home " + minus + "1", "Home +1", home,
            run("ScoreboardHomeAdd", "-1"), run("ScoreboardHomeAdd", "1"));
  buttonRow(1, nameBox(false), "Away " + minus + "1", "Away +1", away,
            run("ScoreboardAwayAdd", "-1"), run("ScoreboardAwayAdd", "1"));
  buttonRow(2, new QLabel("Period", panel), "Previous period", "Next period", period,
            run("ScoreboardPeriodPrevious", ""), run("ScoreboardPeriodNext", ""));

  auto* strip = new QHBoxLayout;
  strip->setSpacing(6);
  strip->addWidget(new QLabel("Clock", panel));
  QLineEdit* clock = quickLineEdit(
      panel, [key] { return clockText(clockOf(key).ms); },
      [&engine, key](const QString& text) {
        // The entry is parsed to seconds while clockText takes milliseconds: 90 seconds become
        // 90000 before formatting. An entry that does not parse sends nothing to the engine.
        const std::optional<double> seconds = parseClockEntry(text);
        if (seconds)
          runForInput(engine, "ScoreboardClockSet", key, clockText(*seconds * 1000).toStdString());
      },
      80);
  clock->setObjectName("clock");
  // A text that is no time is kept for mending, the reason under it, and
  // the clock runs on as it was.
  QObject::connect(clock, &QLineEdit::editingFinished, clock, [clock] {
    if (!parseClockEntry(clock->text()))
      showFieldToast(QString("Not a time: use %1").arg(kTimeForms), 3000, clock);
  });
  strip->addWidget(clock);
  auto* start = new Btn("Start", "Start / stop the game clock", panel);
  start->setFixedHeight(24);
  auto* reset = new Btn("Reset", "Reset the clock to the start of the period", panel);
  reset->setFixedHeight(24);
  QObject::connect(start, &QPushButton::clicked, panel, run("ScoreboardClockStartStop", ""));
  QObject::connect(reset, &QPushButton::clicked, panel, run("ScoreboardClockReset", ""));
  strip->addWidget(start);
  strip->addWidget(reset);
  strip->addStretch(1);
  grid->addLayout(strip, 3, 0, 1, 5);

  // These closures keep widget pointers and the key by value, as they run long after this function
  // has returned.
  std::vector<std::function<void()>> refreshers{
      [home, key] { home->setText(QString::fromStdString(scoreOf(key).homeScore)); },
      [away, key] { away->setText(QString::fromStdString(scoreOf(key).awayScore)); },
      [period, key] {
        const ScoreView s = scoreOf(key);
        period->setText(QString("%1 / %2").arg(s.period).arg(s.periods));
      },
      [start, clock, key] {
        const GameClock c = clockOf(key);
        start->setText(c.running ? "Stop" : "Start");
        start->setOn(c.running);
        // The clock box needs this besides its own Store connection, so that it also follows the
        // timer. While it has the focus the entry is left alone, though the Start / Stop button
        // still updates.
        if (!clock->hasFocus()) {
          const QString text = clockText(c.ms);
          clock->setText(text);
          // The bound box's last text follows, so leaving it commits nothing.
          setLastText(clock, text);
        }
      }};
  const auto all = [refreshers] {
    for (const auto& r : refreshers) r();
  };
  all();
  // With the panel as context and as the timer's parent, both the Store connection and the timer
  // stop when the panel is destroyed.
  QObject::connect(&Store::get(), &Store::changed, panel, all);
  auto* timer = new QTimer(panel);
  QObject::connect(timer, &QTimer::timeout, panel, all);
  // Refreshes four times a second, so a running clock moves on even when the Store reports no
  // change.
  timer->start(250);
  addQuickWidget(&menu, panel);
  menu.addSeparator();
}

}  // namespace

namespace quickedit {

void init(ModuleContext& context) {
  // The engine is taken out of the context because the registered closures run after init has
  // returned. They hold it by reference, so it has to outlive the menu entries.
  Engine& engine = context.engine;
  InputMenuEntry title;
  title.label = "Title fields";
  // Tests for fields of any type, whereas titleRows shows just the "Text" ones and adds nothing
  // when there are none.
  title.visible = [](const InputState& in) { return in.gt && !in.gt->fields.empty(); };
  title.submenu = [&functions = engine.functions()](QMenu& menu, const std::string& key) {
    titleRows(functions, menu, key);
  };
  title.atTop = true;
  InputMenuRegistry::add(std::move(title));
  InputMenuEntry score;
  score.label = "Scoreboard";
  score.visible = [](const InputState& in) { return in.type == "Scoreboard"; };
  score.submenu = [&engine](QMenu& menu, const std::string& key) { scoreRows(engine, menu, key); };
  score.atTop = true;
  InputMenuRegistry::add(std::move(score));
}

void shutdown() {}

}  // namespace quickedit
}  // namespace brv
