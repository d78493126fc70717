// The Loudness Meter window: source, target and limit controls, nine value
// tiles, the bar meters, the history graph and a summary line. It keeps no
// measurement of its own: ten times a second it reads the service and the
// stored settings again, and every change it makes is stored at once.
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <memory>

#include "app/store.h"
#include "insight/loudness/loudness_config.h"
#include "insight/loudness/loudness_service.h"
#include "insight/loudness/ui/loudness_graphs.h"
#include "insight/loudness/ui/loudness_windows.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::insight {

namespace {

// Goes null by itself once the window object is destroyed, so the next open builds a new window
// instead of raising a dead one.
QPointer<Window> gMeterWindow;

// One value tile. Its widgets belong to their Qt parents once the frame is in a layout; the shared
// pointer frees just this struct. The font size is kept because setTileValue writes the whole
// style sheet anew and has to repeat it.
struct Tile {
  QFrame* frame;
  QLabel* title;
  QLabel* value;
  QLabel* unit;
  int px;
};
using TilePtr = std::shared_ptr<Tile>;

// What refresh writes to. The signal handlers hold copies of it, and the copies point at the same
// widgets, so they may be called only while the window lives. Connecting the handlers with the
// window as context object ensures that.
struct MeterViews {
  TilePtr integrated, momentary, shortTerm, range, truePeak, maxMomentary, maxShortTerm, vsTarget,
      measured;
  LoudnessBars* bars;
  LoudnessHistory* history;
  QLabel* summary;
};

// The controls syncControls compares with the stored settings. Held by copy in the handlers, under
// the same lifetime rule as MeterViews.
struct MeterControls {
  QComboBox* preset;
  QDoubleSpinBox* target;
  QDoubleSpinBox* limit;
  QComboBox* source;
  Btn* pause;
};

// Builds a tile whose frame has no parent yet: the caller must put it into a layout, which hands
// it to the window. The value reads as a dash until the first refresh.
TilePtr makeTile(const QString& caption, const QString& unit, int px) {
  auto tile = std::make_shared<Tile>();
  tile->px = px;
  tile->frame = new QFrame;
  tile->frame->setObjectName(QStringLiteral("ldTile"));
  // The selector on the object name keeps border and background on the frame; a bare rule would
  // also pass down to the labels inside.
  tile->frame->setStyleSheet(QStringLiteral("#ldTile{background:#0A0F14;border:1px solid #2E3740;}"));
  auto* column = new QVBoxLayout(tile->frame);
  column->setContentsMargins(10, 6, 10, 6);
  column->setSpacing(0);
  tile->title = new QLabel(caption);
  tile->title->setStyleSheet(QStringLiteral(
      "color:#8C949C;font-size:10px;font-weight:600;letter-spacing:1px;background:transparent;"
      "border:none;"));
  column->addWidget(tile->title);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  tile->value = new QLabel(QString(QChar(0x2013)));
  tile->value->setStyleSheet(
      QStringLiteral("color:#E6E8EA;font-size:%1px;font-weight:700;background:transparent;border:none;")
          .arg(px));
  tile->unit = new QLabel(unit);
  tile->unit->setStyleSheet(
      QStringLiteral("color:#8C949C;font-size:12px;background:transparent;border:none;"));
  row->addWidget(tile->value);
  row->addWidget(tile->unit, 0, Qt::AlignBottom);
  row->addStretch(1);
  column->addLayout(row);
  return tile;
}

// Called for nine tiles ten times a second, so text and style are set only when they differ: a new
// style sheet makes Qt restyle the label, even if it says the same.
void setTileValue(const Tile& tile, const QString& text, const QColor& colour) {
  if (tile.value->text() != text) tile.value->setText(text);
  const QString style =
      QStringLiteral("color:%1;font-size:%2px;font-weight:700;background:transparent;border:none;")
          .arg(colour.name())
          .arg(tile.px);
  if (tile.value->styleSheet() != style) tile.value->setStyleSheet(style);
}

// Starts from the stored settings, not from a copy the window took earlier, so a change touches
// its own fields and does not undo what was stored elsewhere in the meantime.
void editConfig(const std::function<void(LoudnessConfig&)>& change) {
  LoudnessConfig c = loudnessConfig();
  change(c);
  setLoudnessConfig(c);
}

// Brings the controls in line with the stored settings and the service, without storing anything
// itself. The combo boxes need no signal blocker because their handlers listen to activated, which
// Qt emits for a user's choice and not for a selection made in code.
void syncControls(const MeterControls& m) {
  const LoudnessConfig c = loudnessConfig();
  LoudnessService& service = LoudnessService::get();
  if (m.preset->currentData().toString().toStdString() != c.preset)
    selectStoredValue(m.preset, QString::fromStdString(c.preset));
  // The blocker matters: valueChanged would run the handler that stores the value and turns the
  // preset into "Custom". A stored value outside the box's range shows as the nearest end, -45 as
  // -40, while the stored one stays as it is.
  if (std::fabs(m.target->value() - c.target) > 1e-6) {
    const QSignalBlocker block(m.target);
    m.target->setValue(c.target);
  }
  if (std::fabs(m.limit->value() - c.tpLimit) > 1e-6) {
    const QSignalBlocker block(m.limit);
    m.limit->setValue(c.tpLimit);
  }
  // Compared with the service's source, not with the one in the settings: the box shows what is
  // being measured.
  if (m.source->currentData().toString().toStdString() != service.source())
    selectStoredValue(m.source, QString::fromStdString(service.source()));
  const bool paused = service.paused;
  m.pause->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
  m.pause->setLive(paused);
}

}  // namespace

// Fractions are cut off, not rounded, and negative times count as zero. For 3725 s the minutes are
// 3725 / 60 = 62 less the 60 of the full hour, so 2. Two digits are the minimum width: 100 hours
// print as "100:00:00".
QString measuredText(double seconds) {
  const auto s = static_cast<long long>(std::max(seconds, 0.0));
  const long long h = s / 3600, m = s / 60 - 60 * h, sec = s % 60;
  return QStringLiteral("%1:%2:%3")
      .arg(h, 2, 10, QChar('0'))
      .arg(m, 2, 10, QChar('0'))
      .arg(sec, 2, 10, QChar('0'));
}

// The plus sign starts above 0.05, where one decimal no longer rounds to zero: a difference of
// 0.04 must not read "+0.0". With a target of -23, an integrated -22.9 gives "+0.1". Without a
// finite integrated value there is nothing to compare, hence the dash.
QString vsTargetText(double integrated, double target) {
  if (!std::isfinite(integrated)) return QString(QChar(0x2013));
  const double d = integrated - target;
  return d > 0.05 ? QStringLiteral("+") + QString::number(d, 'f', 1) : fmtLevel(d, 1);
}

namespace {

// Redraws everything that shows a measurement. Settings and readings are fetched once at the top,
// so tiles, bars and summary judge the same numbers by the same target, even if either changes
// meanwhile. Runs on the timer and straight after each change made here, so that the user need not
// wait for the next tick.
void refresh(const MeterViews& v) {
  const LoudnessConfig c = loudnessConfig();
  LoudnessService& service = LoudnessService::get();
  const loud::Readings r = service.readings();
  const auto colour = [&](double x) { return levelColour(x, c.target, c.tolerance); };
  setTileValue(*v.integrated, fmtLevel(r.integrated, 1), colour(r.integrated));
  setTileValue(*v.momentary, fmtLevel(r.momentary, 1), colour(r.momentary));
  setTileValue(*v.shortTerm, fmtLevel(r.shortTerm, 1), colour(r.shortTerm));
  // Loudness range is built from short-term values, which span 3 s each, so a shorter measurement
  // shows a dash.
  setTileValue(*v.range,
               r.seconds >= 3 ? QString::number(r.range, 'f', 1) : QString(QChar(0x2013)),
               textColour);
  // The limit itself is still allowed: with -1.0 dBTP a peak of -1.0 stays in the good colour and
  // -0.9 turns to the over colour. Before any finite peak the tile is idle.
  setTileValue(*v.truePeak, fmtLevel(r.truePeakMax, 1),
               !std::isfinite(r.truePeakMax) ? idleColour
               : r.truePeakMax > c.tpLimit   ? overColour
                                             : okColour);
  setTileValue(*v.maxMomentary, fmtLevel(r.maxMomentary, 1), textColour);
  setTileValue(*v.maxShortTerm, fmtLevel(r.maxShortTerm, 1), textColour);
  setTileValue(*v.vsTarget, vsTargetText(r.integrated, c.target), colour(r.integrated));
  setTileValue(*v.measured, measuredText(r.seconds), textColour);

  // The peak display steps by clock time, as refresh also runs between timer ticks. Shown level,
  // held peak and hold time live in the bars widget, per channel, and carry over from one call to
  // the next.
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  v.bars->readings = r;
  v.bars->config = c;
  truePeakStep(r.truePeakL, now, v.bars->shownL, v.bars->holdL, v.bars->holdTimeL);
  truePeakStep(r.truePeakR, now, v.bars->shownR, v.bars->holdR, v.bars->holdTimeR);
  v.bars->update();
  v.history->config = c;
  v.history->integrated = r.integrated;
  // Ten points a second make 600 a minute, so a 5 minute history asks for 3000.
  v.history->points = service.history(static_cast<std::size_t>(c.historyMin) * 600);
  v.history->update();

  // All five texts go into one arg call, which fills the places in a single pass; with chained
  // calls a percent sign and digit inside the source label could be taken for a place.
  const QString text =
      QStringLiteral("%1 \u00B7 Target %2 LUFS \u00B1%3 LU \u00B7 Max true peak %4 dBTP \u00B7 "
                     "BS.1770-4 / EBU R128%5")
          .arg(QString::fromStdString(loudnessSourceLabel(service.source())), fmtLevel(c.target, 1),
               QString::number(c.tolerance, 'g', 2), fmtLevel(c.tpLimit, 1),
               service.paused ? QStringLiteral(" \u00B7 PAUSED") : QString());
  if (v.summary->text() != text) v.summary->setText(text);
}

// Builds the menu afresh at each click, so its check marks show the settings as stored now. The
// menu lives on the stack: exec returns when it closes, and its actions go with it, along with
// their connections.
void runOptions(Btn* button, const MeterViews& views) {
  const LoudnessConfig c = loudnessConfig();
  QMenu menu(button);
  // Adds a checkable entry that stores one change and redraws. The change is copied into the
  // connection because it runs long after this helper has returned.
  const auto item = [&](QMenu* into, const QString& text, bool checked,
                        std::function<void(LoudnessConfig&)> change) {
    QAction* a = into->addAction(text);
    a->setCheckable(true);
    a->setChecked(checked);
    QObject::connect(a, &QAction::triggered, button, [change, views] {
      editConfig(change);
      refresh(views);
    });
  };
  QAction* status = menu.addAction(QStringLiteral("Show in Status Bar"));
  status->setCheckable(true);
  // Checked before the signal is connected; the other way round, building the menu would already
  // write the setting.
  status->setChecked(c.statusBar);
  QObject::connect(status, &QAction::toggled, button,
                   [](bool on) { editConfig([on](LoudnessConfig& x) { x.statusBar = on; }); });
  QMenu* value = menu.addMenu(QStringLiteral("Status Bar Value"));
  for (const auto& [text, key] : {std::pair{"Momentary (M)", "M"}, {"Short-term (S)", "S"},
                                  {"Integrated (I)", "I"}}) {
    const std::string k = key;
    item(value, QString::fromLatin1(text), c.statusValue == k,
         [k](LoudnessConfig& x) { x.statusValue = k; });
  }
  QMenu* scale = menu.addMenu(QStringLiteral("Scale"));
  // Any scale other than "+18" counts as +9, so an empty or unknown stored text still has one
  // entry checked.
  item(scale, QStringLiteral("EBU +9 (-18 .. +9 LU)"), c.scale != "+18",
       [](LoudnessConfig& x) { x.scale = "+9"; });
  item(scale, QStringLiteral("EBU +18 (-36 .. +18 LU)"), c.scale == "+18",
       [](LoudnessConfig& x) { x.scale = "+18"; });
  QMenu* history = menu.addMenu(QStringLiteral("History"));
  for (const int minutes : {1, 5, 15, 30, 60})
    item(history,
         QStringLiteral("%1 minute%2").arg(minutes).arg(minutes == 1 ? QString() : QStringLiteral("s")),
         c.historyMin == minutes, [minutes](LoudnessConfig& x) { x.historyMin = minutes; });
  QMenu* tolerance = menu.addMenu(QStringLiteral("Tolerance"));
  // A stored tolerance that is none of the three, such as 1.5, leaves all entries unchecked and
  // stays until one is chosen.
  for (const double t : {0.5, 1.0, 2.0})
    item(tolerance, QStringLiteral("\u00B1%1 LU").arg(QString::number(t, 'g')),
         std::fabs(c.tolerance - t) < 1e-6, [t](LoudnessConfig& x) { x.tolerance = t; });
  menu.addSeparator();
  QObject::connect(menu.addAction(QStringLiteral("Run Self-Test...")), &QAction::triggered, button,
                   [] { openLoudnessSelfTest(); });
  menu.exec(button->mapToGlobal(QPoint(0, button->height())));
}

}  // namespace

QWidget* loudnessMeterWindow() { return gMeterWindow.data(); }

// Raises the open window or builds a new one: controls first, then tiles and graphs, then the
// connections, and last a first sync and refresh before show, so that it never appears with empty
// tiles. Nothing is connected while the controls get their start values, so opening stores
// nothing.
void openLoudnessMeter() {
  if (gMeterWindow) {
    gMeterWindow->raise();
    gMeterWindow->activateWindow();
    return;
  }
  auto* window = new Window(QStringLiteral("Loudness Meter"), 860, 640, MainWindow::instance(), true);
  gMeterWindow = window;
  window->setSizeGripEnabled(true);
  window->setMinimumSize(720, 560);
  const LoudnessConfig c = loudnessConfig();
  LoudnessService& service = LoudnessService::get();

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(6);
  controls->addWidget(new QLabel(QStringLiteral("Source")));
  auto* source = new QComboBox;
  source->setObjectName(QStringLiteral("loudnessSource"));
  source->addItem(QStringLiteral("Master"), QStringLiteral("Master"));
  // The label has a space and the stored text has none: "Bus A" carries "BusA". The stored text
  // must be spelled as the service spells its source, since syncControls compares the two.
  for (char letter = 'A'; letter <= 'G'; ++letter)
    source->addItem(QStringLiteral("Bus %1").arg(QChar(letter)), QStringLiteral("Bus%1").arg(QChar(letter)));
  selectStoredValue(source, QString::fromStdString(service.source()));
  controls->addWidget(source);
  controls->addSpacing(8);
  controls->addWidget(new QLabel(QStringLiteral("Target")));
  auto* preset = new QComboBox;
  preset->setObjectName(QStringLiteral("loudnessPreset"));
  for (const LoudnessPreset& p : loudnessPresets())
    preset->addItem(QString::fromStdString(p.label), QString::fromStdString(p.name));
  selectStoredValue(preset, QString::fromStdString(c.preset));
  controls->addWidget(preset);
  // The range is set before the value, because a new box spans 0 to 99.99 and would clamp -23 to
  // 0. The C locale keeps the decimal point whatever the system's language, in step with the
  // tiles.
  const auto spin = [](double min, double max, const char* suffix, double value) {
    auto* box = new QDoubleSpinBox;
    box->setRange(min, max);
    box->setSingleStep(0.5);
    box->setDecimals(1);
    box->setSuffix(QString::fromLatin1(suffix));
    box->setLocale(QLocale::c());
    box->setValue(value);
    box->setFixedWidth(92);
    return box;
  };
  auto* target = spin(-40, 0, " LUFS", c.target);
  target->setObjectName(QStringLiteral("loudnessTarget"));
  controls->addWidget(target);
  controls->addSpacing(8);
  controls->addWidget(new QLabel(QStringLiteral("Max True Peak")));
  auto* limit = spin(-12, 3, " dBTP", c.tpLimit);
  limit->setObjectName(QStringLiteral("loudnessLimit"));
  controls->addWidget(limit);
  controls->addStretch(1);
  auto* pause = new Btn(QStringLiteral("Pause"), QStringLiteral("Pause / resume the measurement"));
  pause->setMinimumWidth(72);
  auto* reset =
      new Btn(QStringLiteral("Reset"), QStringLiteral("Restart the measurement (integrated, range, maxima)"));
  reset->setMinimumWidth(64);
  auto* options = new Btn(QStringLiteral("Options \u25BE"));
  options->setMinimumWidth(80);
  controls->addWidget(pause);
  controls->addWidget(reset);
  controls->addWidget(options);
  window->bodyLayout->addLayout(controls);

  MeterViews views{};
  views.integrated = makeTile(QStringLiteral("INTEGRATED"), QStringLiteral("LUFS"), 54);
  views.momentary = makeTile(QStringLiteral("MOMENTARY (400 ms)"), QStringLiteral("LUFS"), 28);
  views.shortTerm = makeTile(QStringLiteral("SHORT-TERM (3 s)"), QStringLiteral("LUFS"), 28);
  views.range = makeTile(QStringLiteral("LOUDNESS RANGE"), QStringLiteral("LU"), 28);
  views.truePeak = makeTile(QStringLiteral("TRUE PEAK MAX"), QStringLiteral("dBTP"), 28);
  views.maxMomentary = makeTile(QStringLiteral("MAX MOMENTARY"), QStringLiteral("LUFS"), 20);
  views.maxShortTerm = makeTile(QStringLiteral("MAX SHORT-TERM"), QStringLiteral("LUFS"), 20);
  views.vsTarget = makeTile(QStringLiteral("INTEGRATED vs TARGET"), QStringLiteral("LU"), 20);
  views.measured = makeTile(QStringLiteral("MEASURED"), QString(), 20);
  auto* meterRow = new QHBoxLayout;
  meterRow->setContentsMargins(0, 0, 0, 0);
  meterRow->setSpacing(10);
  views.bars = new LoudnessBars;
  views.bars->setMinimumSize(270, 260);
  views.bars->setFixedWidth(280);
  meterRow->addWidget(views.bars);
  auto* tiles = new QVBoxLayout;
  tiles->setContentsMargins(0, 0, 0, 0);
  tiles->setSpacing(8);
  tiles->addWidget(views.integrated->frame);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  // Fills two columns row by row: index 3, the true peak, lands in row 1, column 1. The loop
  // counts to 8, so a tile added here needs that number raised too.
  const TilePtr order[] = {views.momentary,    views.shortTerm,    views.range, views.truePeak,
                           views.maxMomentary, views.maxShortTerm, views.vsTarget, views.measured};
  for (int i = 0; i < 8; ++i) grid->addWidget(order[i]->frame, i / 2, i % 2);
  tiles->addLayout(grid);
  tiles->addStretch(1);
  meterRow->addLayout(tiles, 1);
  window->bodyLayout->addLayout(meterRow);
  views.history = new LoudnessHistory;
  views.history->setMinimumHeight(150);
  window->bodyLayout->addWidget(views.history, 1);
  views.summary = new QLabel;
  views.summary->setObjectName(QStringLiteral("loudnessSummary"));
  views.summary->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  window->bodyLayout->addWidget(views.summary);
  Btn* selfTest = window->addFooterButton(QStringLiteral("Self-Test..."), false, true);
  Btn* close = window->addFooterButton(QStringLiteral("Close"), true);

  const MeterControls m{preset, target, limit, source, pause};
  // The choice goes to the service, which measures it, and to the settings, which keep it. Both
  // are needed: syncControls reads the service and would otherwise put the box back.
  QObject::connect(source, QOverload<int>::of(&QComboBox::activated), window, [m, views](int i) {
    const std::string data = m.source->itemData(i).toString().toStdString();
    LoudnessService::get().setSource(data);
    editConfig([data](LoudnessConfig& x) { x.source = data; });
    refresh(views);
  });
  // Stores the preset's name with its target and limit in one edit. "Custom" changes the name
  // alone, so the numbers stay as they were.
  QObject::connect(preset, QOverload<int>::of(&QComboBox::activated), window, [m, views](int i) {
    const std::string name = m.preset->itemData(i).toString().toStdString();
    for (const LoudnessPreset& p : loudnessPresets()) {
      if (p.name != name) continue;
      editConfig([&p](LoudnessConfig& x) {
        x.preset = p.name;
        if (p.name != "Custom") x.target = p.target, x.tpLimit = p.tpLimit;
      });
    }
    const LoudnessConfig now = loudnessConfig();
    // Without the blockers, writing the preset's target into its box would run the handler below
    // and turn the choice into "Custom" at once.
    const QSignalBlocker a(m.target), b(m.limit);
    m.target->setValue(now.target);
    m.limit->setValue(now.tpLimit);
    syncControls(m);
    refresh(views);
  });
  // Fires at each step of the arrows and, with Qt's default keyboard tracking, during typing, so
  // every value in between is stored too. A hand-set target no longer matches a preset;
  // syncControls then moves the preset box to "Custom".
  QObject::connect(target, QOverload<double>::of(&QDoubleSpinBox::valueChanged), window,
                   [m, views](double value) {
                     editConfig([value](LoudnessConfig& x) { x.target = value, x.preset = "Custom"; });
                     syncControls(m);
                     refresh(views);
                   });
  // Same path as the target: moving the limit also ends the preset, while the target keeps the
  // number the preset gave it.
  QObject::connect(limit, QOverload<double>::of(&QDoubleSpinBox::valueChanged), window,
                   [m, views](double value) {
                     editConfig([value](LoudnessConfig& x) { x.tpLimit = value, x.preset = "Custom"; });
                     syncControls(m);
                     refresh(views);
                   });
  // The flag belongs to the service, not to the window: closing the window leaves the measurement
  // paused, and the next open shows "Resume" again. The timer goes on meanwhile.
  QObject::connect(pause, &QPushButton::clicked, window, [m, views] {
    LoudnessService& s = LoudnessService::get();
    s.paused = !s.paused;
    syncControls(m);
    refresh(views);
  });
  QObject::connect(reset, &QPushButton::clicked, window, [views] {
    LoudnessService::get().reset();
    refresh(views);
  });
  QObject::connect(options, &QPushButton::clicked, window,
                   [options, views] { runOptions(options, views); });
  QObject::connect(selfTest, &QPushButton::clicked, window, [] { openLoudnessSelfTest(); });
  QObject::connect(close, &QPushButton::clicked, window, &QDialog::close);
  // A child of the window, so the ticks end with the widgets that refresh writes to.
  auto* timer = new QTimer(window);
  QObject::connect(timer, &QTimer::timeout, window, [views] { refresh(views); });
  timer->start(100);
  // Settings changed elsewhere reach the controls here; tiles and graphs follow on the next tick,
  // at most about 100 ms later.
  QObject::connect(&Store::get(), &Store::settingsChanged, window, [m] { syncControls(m); });
  syncControls(m);
  refresh(views);
  window->show();
}

}  // namespace brv::insight
