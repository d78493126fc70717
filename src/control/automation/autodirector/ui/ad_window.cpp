/*
 * Builds the controls inside the host window and ties them to the one AutoDirector instance, which
 * holds both settings and live state. The constructor lays everything out, then rebuildRows() and
 * loadControls() copy the settings into the widgets, and a timer keeps calling refreshLive().
 * Edits go the other way: a handler writes a field of the engine's config and calls save(). Store
 * changes can lead back to the two loading methods, so loading must not set off the handlers.
 * rowWidgets, config.rows and the engine's live list are matched by index and have to stay in
 * step.
 */
#include "control/automation/autodirector/ui/ad_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/store.h"
#include "control/automation/autodirector/auto_director.h"
#include "control/automation/automation_common.h"
#include "control/automation/ui/automation_widgets.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"

namespace brv::automation {

namespace {

AutoDirector& ad() { return AutoDirector::instance(); }

void setTextIfChanged(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

// Setting a style sheet makes Qt work out the widget's style again, and refreshLive() asks for one
// per row on each tick, so an equal sheet is skipped.
void setStyleIfChanged(QWidget* widget, const QString& style) {
  if (widget->styleSheet() != style) widget->setStyleSheet(style);
}

// The range is applied here, before a caller connects valueChanged. A minimum above 0, such as the
// 50 of releaseSpin, moves the value away from 0 at this point without any handler saving it. The
// box has no parent until a layout takes it in.
QDoubleSpinBox* spin(double lo, double hi, double step, int decimals, const QString& suffix) {
  auto* box = new QDoubleSpinBox;
  box->setRange(lo, hi);
  box->setSingleStep(step);
  box->setDecimals(decimals);
  box->setSuffix(suffix);
  return box;
}

// Sets a spin box without signals, unless the operator is typing in it.
void loadSpin(QDoubleSpinBox* box, double value) {
  if (box->hasFocus()) return;
  const QSignalBlocker block(box);
  box->setValue(value);
}

QLabel* caption(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("color:#8A949E;font-size:10px;"));
  return label;
}

}  // namespace

// These strings are the values stored in config.mode, not just labels. updateDurationEnabled()
// compares against "Fade" and "Merge", and buildGroups() looks for the "Transition" prefix, so a
// renamed entry has to be followed in both places.
const QStringList& switchModes() {
  static const QStringList modes{"Cut",         "Fade",        "Merge",      "Transition1",
                                 "Transition2", "Transition3", "Transition4"};
  return modes;
}

AdWindow::AdWindow(Window* host) : QObject(host) {
  AutoDirector& engine = ad();
  // Counts this window as a viewer; the handler on the host's destroyed signal takes the count
  // back. Both places change the count first and call updateTimer() afterwards, and the two must
  // stay paired.
  ++engine.viewers;
  engine.updateTimer();
  host->setSizeGripEnabled(true);
  QVBoxLayout* body = host->bodyLayout;

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  // The toggle reads its state from the engine through the first function. Unlike the other
  // settings, which are written to config directly and then saved, this one goes through
  // setActive().
  header->addWidget(bigToggle(
      QStringLiteral("Auto Director"), [] { return ad().config.active; },
      [] { ad().setActive(!ad().config.active); }, host, QStringLiteral("ad.toggle")));
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  headline = new QLabel;
  headline->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;color:#fff;"));
  speakerLine = new QLabel;
  speakerLine->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  statusLine = new QLabel;
  statusLine->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  lines->addWidget(headline);
  lines->addWidget(speakerLine);
  lines->addWidget(statusLine);
  header->addLayout(lines, 1);
  body->addLayout(header);

  auto* explain = new QLabel(QStringLiteral(
      "Map each microphone to the camera that shows that person. Thresholds are pre-fader peak "
      "levels (dBFS); the yellow line marks the threshold."));
  explain->setWordWrap(true);
  explain->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  body->addWidget(explain);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:#14181C;border:1px solid #3E4854;}"));
  rowsWidget = new QWidget;
  rowsWidget->setObjectName(QStringLiteral("adRows"));
  // The "#adRows" selector limits the background to this widget; a bare rule would be inherited by
  // the controls placed inside it.
  rowsWidget->setStyleSheet(QStringLiteral("#adRows{background:#14181C;}"));
  rowsGrid = new QGridLayout(rowsWidget);
  rowsGrid->setContentsMargins(6, 4, 6, 4);
  rowsGrid->setHorizontalSpacing(8);
  rowsGrid->setVerticalSpacing(3);
  scroll->setWidget(rowsWidget);
  body->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  auto* add = new Btn(QStringLiteral("Add Row"), QStringLiteral("Add a microphone \u2192 camera row"));
  add->setObjectName(QStringLiteral("ad.addRow"));
  auto* removeLast = new Btn(QStringLiteral("Remove Last Row"));
  removeLast->setObjectName(QStringLiteral("ad.removeLastRow"));
  buttons->addWidget(add);
  buttons->addWidget(removeLast);
  buttons->addStretch(1);
  body->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] { addRow(); });
  // With no rows the index works out as 0 - 1 = -1, which removeRow() ignores, so the button needs
  // no check of its own.
  connect(removeLast, &QPushButton::clicked, this,
          [this] { removeRow(static_cast<int>(ad().config.rows.size()) - 1); });

  auto* groups = new QHBoxLayout;
  groups->setSpacing(10);
  buildGroups(host, groups);
  body->addLayout(groups);

  Btn* close = host->addFooterButton(QStringLiteral("Close"), true);
  connect(close, &QPushButton::clicked, host, &QDialog::close);

  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (change.runTimeOnly()) return;
    // sync() has to run before the comparison below, so that a revision it changes is seen in this
    // same pass.
    ad().sync();
    // rebuildRows() records both values. When neither the inputs nor the revision differ, the row
    // widgets are left alone, since a rebuild would replace a control the operator may be using.
    if (inputsSignature() == inputsSeen && ad().revision == revisionSeen) return;
    rebuildRows();
    loadControls();
  });
  // The handler captures nothing and has no receiver object: this window is a child of host and is
  // torn down with it, so the count must not depend on any of its members.
  connect(host, &QObject::destroyed, [] {
    --ad().viewers;
    ad().updateTimer();
  });
  // Being a child of this object, the timer ends with it, so refreshLive() is not called on a
  // deleted window.
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, [this] { refreshLive(); });
  poll->start(50);
  rebuildRows();
  loadControls();
  refreshLive();
}

void AdWindow::buildGroups(QWidget*, QHBoxLayout* row) {
  auto grid = [](QGroupBox* box) {
    auto* g = new QGridLayout(box);
    g->setContentsMargins(10, 14, 10, 8);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(5);
    return g;
  };
  // Timing.
  auto* timing = new QGroupBox(QStringLiteral("Timing"));
  QGridLayout* t = grid(timing);
  minShotSpin = spin(0, 120, 0.5, 1, QStringLiteral(" s"));
  minShotSpin->setObjectName(QStringLiteral("ad.minShot"));
  minShotSpin->setToolTip(QStringLiteral(
      "A camera stays on air at least this long before Auto Director switches again"));
  speechSpin = spin(0, 5000, 50, 0, QStringLiteral(" ms"));
  speechSpin->setObjectName(QStringLiteral("ad.speech"));
  speechSpin->setToolTip(QStringLiteral(
      "A microphone must stay above its threshold this long before it counts as speech"));
  releaseSpin = spin(50, 10000, 50, 0, QStringLiteral(" ms"));
  releaseSpin->setToolTip(QStringLiteral(
      "Speech ends when the level stays below threshold minus hysteresis for this long"));
  hysteresisSpin = spin(0, 30, 1, 1, QStringLiteral(" dB"));
  const std::pair<const char*, QDoubleSpinBox*> timingRows[] = {{"Minimum shot", minShotSpin},
                                                                {"Speech must last", speechSpin},
                                                                {"Speech ends after", releaseSpin},
                                                                {"Hysteresis", hysteresisSpin}};
  int r = 0;
  // r moves on only in the second addWidget, so the label and its box land in the same grid row,
  // in columns 0 and 1.
  for (const auto& [text, box] : timingRows) {
    box->setFixedWidth(86);
    t->addWidget(new QLabel(QString::fromUtf8(text)), r, 0);
    t->addWidget(box, r++, 1);
  }
  // Connects a spin box to one double field of AdConfig through a pointer to member. The inner
  // handler copies that pointer, because the parameter is gone by the time a value changes. It
  // reports every change of value, which is why loadSpin() blocks signals.
  const auto edit = [this](QDoubleSpinBox* box, double AdConfig::*field) {
    connect(box, &QDoubleSpinBox::valueChanged, this, [field](double v) {
      ad().config.*field = v;
      ad().save();
    });
  };
  edit(minShotSpin, &AdConfig::minShot);
  edit(speechSpin, &AdConfig::speechMs);
  edit(releaseSpin, &AdConfig::releaseMs);
  edit(hysteresisSpin, &AdConfig::hysteresis);

  // Wide shot.
  auto* wideBox = new QGroupBox(QStringLiteral("Wide Shot"));
  QGridLayout* w = grid(wideBox);
  wideCombo = new QComboBox;
  wideCombo->setObjectName(QStringLiteral("ad.wide"));
  wideCombo->setMinimumWidth(170);
  w->addWidget(new QLabel(QStringLiteral("Input")), 0, 0);
  w->addWidget(wideCombo, 0, 1, 1, 2);
  wideOnMultipleBox = new QCheckBox(QStringLiteral("When 2 or more people talk at once"));
  w->addWidget(wideOnMultipleBox, 1, 0, 1, 3);
  wideAfterBox = new QCheckBox(QStringLiteral("When nobody talked for"));
  wideAfterSpin = spin(0.5, 600, 0.5, 1, QStringLiteral(" s"));
  wideAfterSpin->setFixedWidth(86);
  w->addWidget(wideAfterBox, 2, 0, 1, 2);
  w->addWidget(wideAfterSpin, 2, 2);
  w->setRowStretch(3, 1);
  // activated is emitted for a choice by the user and not when code changes the selection, so
  // refilling the combo in loadControls() does not write the setting back.
  connect(wideCombo, &QComboBox::activated, this, [this] {
    ad().config.wide = comboKey(wideCombo);
    ad().save();
  });
  connect(wideOnMultipleBox, &QCheckBox::toggled, this, [](bool on) {
    ad().config.wideOnMultiple = on;
    ad().save();
  });
  connect(wideAfterBox, &QCheckBox::toggled, this, [this](bool on) {
    // One number holds both the switch and the time: 0 means off, anything above 0 is the delay in
    // seconds. The spin box starts at 0.5, so a ticked box can't store 0 by accident. Ticking it
    // while the spin box shows 10.0 stores 10.0; clearing it stores 0.0.
    ad().config.wideAfterSilence = on ? wideAfterSpin->value() : 0.0;
    ad().save();
    wideAfterSpin->setEnabled(on);
  });
  connect(wideAfterSpin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    // While the box is unticked the stored value must stay 0, or a change in the spin box would
    // turn the feature on.
    if (!wideAfterBox->isChecked()) return;
    ad().config.wideAfterSilence = v;
    ad().save();
  });

  // Switching.
  auto* switching = new QGroupBox(QStringLiteral("Switching"));
  QGridLayout* s = grid(switching);
  modeCombo = new QComboBox;
  modeCombo->setObjectName(QStringLiteral("ad.mode"));
  // The item text is for display and the item data is what gets stored: "Transition2" is shown as
  // "Transition 2" but saved unchanged. right(1) takes just the last character, so this works for
  // single-digit numbers.
  for (const QString& mode : switchModes())
    modeCombo->addItem(mode.startsWith(QStringLiteral("Transition"))
                           ? QStringLiteral("Transition ") + mode.right(1)
                           : mode,
                       mode);
  durationSpin = spin(0, 10000, 100, 0, QStringLiteral(" ms"));
  durationSpin->setFixedWidth(86);
  s->addWidget(new QLabel(QStringLiteral("Switch with")), 0, 0);
  s->addWidget(modeCombo, 0, 1);
  s->addWidget(new QLabel(QStringLiteral("Duration")), 0, 2);
  s->addWidget(durationSpin, 0, 3);
  holdBox = new QCheckBox(QStringLiteral("Hold while a transition runs"));
  s->addWidget(holdBox, 1, 0, 1, 4);
  overrideBox = new QCheckBox(
      QStringLiteral("Manual override (stay on inputs Auto Director does not manage)"));
  overrideBox->setToolTip(QStringLiteral(
      "While the Output shows an input that is neither a row camera nor the wide shot "
      "(graphics, video), Auto Director waits"));
  s->addWidget(overrideBox, 2, 0, 1, 4);
  s->setRowStretch(3, 1);
  edit(durationSpin, &AdConfig::duration);
  connect(modeCombo, &QComboBox::activated, this, [this] {
    ad().config.mode = modeCombo->currentData().toString().toStdString();
    ad().save();
    updateDurationEnabled();
  });
  connect(holdBox, &QCheckBox::toggled, this, [](bool on) {
    ad().config.holdTransition = on;
    ad().save();
  });
  connect(overrideBox, &QCheckBox::toggled, this, [](bool on) {
    ad().config.manualOverride = on;
    ad().save();
  });

  row->addWidget(timing);
  row->addWidget(wideBox);
  row->addWidget(switching, 1);
}

void AdWindow::addRow() {
  AutoDirector& engine = ad();
  AdRow row;
  // A new row starts from the threshold of the last one, so a level found once carries on: after a
  // row at -32 dB the next also starts at -32 dB. The first row gets -40 dB.
  row.threshold = engine.config.rows.empty() ? -40.0 : engine.config.rows.back().threshold;
  engine.config.rows.push_back(row);
  engine.save();
  // Gives the new row its live entry before rebuildRows() ends in refreshLive(), which reads live
  // by the same index.
  engine.live.resize(engine.config.rows.size());
  rebuildRows();
}

void AdWindow::removeRow(int index) {
  AutoDirector& engine = ad();
  if (index < 0 || index >= static_cast<int>(engine.config.rows.size())) return;
  engine.config.rows.erase(engine.config.rows.begin() + index);
  // The live entry goes with its row so that later rows keep their own state: when row 1 of three
  // is removed, the old row 2 becomes row 1 in both lists. live may be shorter than rows, hence
  // its own bounds check.
  if (index < static_cast<int>(engine.live.size())) engine.live.erase(engine.live.begin() + index);
  engine.save();
  rebuildRows();
}

// Throws away the whole grid and builds it again from config.rows. Row handlers capture their
// index, so after a row is added or removed they are only right once this has run.
void AdWindow::rebuildRows() {
  AutoDirector& engine = ad();
  // Both marks are taken at the start, so the store handler compares against the state these rows
  // were built from.
  inputsSeen = inputsSignature();
  revisionSeen = engine.revision;
  while (QLayoutItem* item = rowsGrid->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // deleteLater() acts only when control is back in the event loop. Until then the old widget
      // would still be drawn under the new ones, so it is hidden at once. takeAt() hands over the
      // layout item, which is deleted here separately from its widget.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The old pointers refer to widgets that are about to be deleted, so they must be dropped before
  // anything can call refreshLive().
  rowWidgets.clear();
  const QStringList captions{"On", "Microphone", "", "Camera", "Threshold", "Priority", "Level",
                             "",   "",           "", ""};
  for (int c = 0; c < captions.size(); ++c) rowsGrid->addWidget(caption(captions[c]), 0, c);

  const int count = static_cast<int>(engine.config.rows.size());
  for (int i = 0; i < count; ++i) {
    const AdRow& row = engine.config.rows[i];
    // Grid row 0 holds the captions, so config row i sits in grid row i + 1.
    const int g = i + 1;
    AdRowWidgets w;
    w.frame = new QFrame;
    w.frame->setObjectName(QStringLiteral("adRowBg"));
    // The frame spans all 11 columns and is added before the cells, which puts it behind them as
    // the row's background. The cells are its siblings, not its children.
    rowsGrid->addWidget(w.frame, g, 0, 1, 11);
    w.enabledBox = new QCheckBox;
    // Values are set before the signals are connected further down, so filling a row doesn't save
    // it.
    w.enabledBox->setChecked(row.enabled);
    w.enabledBox->setToolTip(QStringLiteral("Row enabled"));
    w.micCombo = new QComboBox;
    w.micCombo->setFixedWidth(170);
    fillInputCombo(w.micCombo, row.mic, QStringLiteral("None"));
    auto* arrow = new QLabel(QStringLiteral("\u2192"));
    arrow->setStyleSheet(QStringLiteral("color:#8A949E;font-size:13px;"));
    w.cameraCombo = new QComboBox;
    w.cameraCombo->setFixedWidth(170);
    fillInputCombo(w.cameraCombo, row.camera, QStringLiteral("None"));
    w.thresholdSpin = spin(-90, 0, 1, 1, QStringLiteral(" dB"));
    w.thresholdSpin->setValue(row.threshold);
    w.thresholdSpin->setFixedWidth(80);
    w.prioritySpin = new QSpinBox;
    w.prioritySpin->setRange(0, 10);
    w.prioritySpin->setValue(row.priority);
    w.prioritySpin->setFixedWidth(48);
    w.prioritySpin->setToolTip(QStringLiteral("Higher priority wins when several people start talking"));
    w.levelBar = new LevelBar;
    w.levelBar->marker = row.threshold;
    w.levelBar->setMinimumWidth(150);
    w.levelText = new QLabel(QStringLiteral("-inf dB"));
    w.levelText->setFixedWidth(58);
    w.levelText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    w.levelText->setStyleSheet(
        QStringLiteral("color:#D8DADD;font-family:Menlo,Consolas,monospace;font-size:10px;"));
    w.led = new Led;
    w.stateLabel = new QLabel;
    w.stateLabel->setFixedWidth(64);
    w.stateLabel->setStyleSheet(QStringLiteral("font-weight:600;"));
    auto* remove = new Btn(QStringLiteral("\u00D7"), QStringLiteral("Remove this row"));
    remove->setFixedSize(22, 20);
    remove->setObjectName(QStringLiteral("ad.removeRow%1").arg(i));
    // Rows beyond the ones the engine runs are kept but shown as not run.
    if (i >= kMaxAdRows) w.frame->setEnabled(false);
    QWidget* cells[] = {w.enabledBox,    w.micCombo,     arrow,      w.cameraCombo,
                        w.thresholdSpin, w.prioritySpin, w.levelBar, w.levelText,
                        w.led,           w.stateLabel,   remove};
    for (int c = 0; c < 11; ++c) {
      rowsGrid->addWidget(cells[c], g, c);
      // Disabling the frame does not reach the cells, so each is disabled itself. Column 10, the
      // remove button, stays usable so that a surplus row can still be deleted.
      if (i >= kMaxAdRows && c != 10) cells[c]->setEnabled(false);
    }

    // Each handler changes row i while it still exists.
    const auto change = [i](auto apply) {
      AutoDirector& e = ad();
      if (i >= static_cast<int>(e.config.rows.size())) return;
      apply(e.config.rows[i]);
      e.save();
    };
    connect(w.enabledBox, &QCheckBox::toggled, this,
            [change](bool on) { change([on](AdRow& r) { r.enabled = on; }); });
    QComboBox* mic = w.micCombo;
    connect(mic, &QComboBox::activated, this,
            [change, mic] { change([mic](AdRow& r) { r.mic = comboKey(mic); }); });
    QComboBox* camera = w.cameraCombo;
    connect(camera, &QComboBox::activated, this,
            [change, camera] { change([camera](AdRow& r) { r.camera = comboKey(camera); }); });
    LevelBar* bar = w.levelBar;
    connect(w.thresholdSpin, &QDoubleSpinBox::valueChanged, this, [change, bar](double v) {
      change([v](AdRow& r) { r.threshold = v; });
      // The marker on the level bar is a copy of the threshold, so it has to be moved along with
      // the setting.
      bar->setMarker(v);
    });
    connect(w.prioritySpin, &QSpinBox::valueChanged, this,
            [change](int v) { change([v](AdRow& r) { r.priority = v; }); });
    connect(remove, &QPushButton::clicked, this,
            [this, i] { QTimer::singleShot(0, this, [this, i] { removeRow(i); }); });
    rowWidgets.push_back(w);
  }
  if (count == 0) {
    auto* empty = new QLabel(QStringLiteral(
        "No rows yet. Click Add Row and pick a microphone input and the camera that shows that "
        "person."));
    empty->setStyleSheet(QStringLiteral("color:#8A949E;padding:12px 0;"));
    rowsGrid->addWidget(empty, 1, 0, 1, 11);
  }
  for (int c = 0; c < 11; ++c) rowsGrid->setColumnStretch(c, c == 6 ? 1 : 0);
  // Only the row below the last one takes the spare height.
  const int gridRows = rowsGrid->rowCount();
  // QGridLayout does not lower rowCount() when items are taken out, so a stretch from a longer
  // list would linger unless every row is reset. With 3 rows the stretch goes to grid row 5; with
  // none the hint is in row 1 and row 2 stretches.
  for (int r = 0; r < gridRows; ++r) rowsGrid->setRowStretch(r, 0);
  rowsGrid->setRowStretch(count + 2, 1);
  refreshLive();
}

// Copies the settings outside the row grid into their widgets. Signals are blocked wherever a
// handler would otherwise save the value just loaded. The handlers' side effects, such as enabling
// a spin box, therefore have to be repeated here.
void AdWindow::loadControls() {
  const AdConfig& c = ad().config;
  loadSpin(minShotSpin, c.minShot);
  loadSpin(speechSpin, c.speechMs);
  loadSpin(releaseSpin, c.releaseMs);
  loadSpin(hysteresisSpin, c.hysteresis);
  fillInputCombo(wideCombo, c.wide, QStringLiteral("None"));
  {
    const QSignalBlocker b1(wideOnMultipleBox);
    wideOnMultipleBox->setChecked(c.wideOnMultiple);
    const QSignalBlocker b2(wideAfterBox);
    wideAfterBox->setChecked(c.wideAfterSilence > 0);
  }
  // When the feature is off the stored 0 lies below the box's minimum, so 10.0 is shown instead as
  // the delay that ticking the box would store.
  loadSpin(wideAfterSpin, c.wideAfterSilence > 0 ? c.wideAfterSilence : 10.0);
  wideAfterSpin->setEnabled(c.wideAfterSilence > 0);
  {
    const QSignalBlocker block(modeCombo);
    selectStoredValue(modeCombo, QString::fromStdString(c.mode));
  }
  loadSpin(durationSpin, c.duration);
  updateDurationEnabled();
  const QSignalBlocker b3(holdBox);
  holdBox->setChecked(c.holdTransition);
  const QSignalBlocker b4(overrideBox);
  overrideBox->setChecked(c.manualOverride);
}

// Reads the item data, not the visible text. Cut and the four transitions leave the duration
// greyed out, as does an empty selection, whose data converts to an empty string.
void AdWindow::updateDurationEnabled() {
  const QString mode = modeCombo->currentData().toString();
  durationSpin->setEnabled(mode == QStringLiteral("Fade") || mode == QStringLiteral("Merge"));
}

void AdWindow::refreshLive() {
  AutoDirector& engine = ad();
  const int onAir = engine.onAirRow();
  const auto& rows = engine.config.rows;
  // The widgets and the config can differ in length until the next rebuild, so the loop stops at
  // the shorter of the two.
  for (std::size_t i = 0; i < rowWidgets.size() && i < rows.size(); ++i) {
    const AdRow& row = rows[i];
    const AdRowWidgets& w = rowWidgets[i];
    // A row without a live entry counts as -120 dB, which fmtDb() shows as "-inf dB", and as not
    // speaking.
    const double level = i < engine.live.size() ? engine.live[i].level : -120.0;
    const bool speaking = i < engine.live.size() && engine.live[i].speaking;
    // above compares the momentary level only, while speaking is the engine's own verdict, so
    // either can be true without the other. At a threshold of -40, a level of -35 is above at once
    // and shows amber until speaking turns it green.
    const bool above = row.enabled && level >= row.threshold;
    w.levelBar->setValue(level);
    w.levelBar->setHighlight(above || speaking);
    setTextIfChanged(w.levelText, fmtDb(level, 1));
    QColor led("#3A424C");
    if (row.enabled) led = speaking ? QColor("#1DB51D") : above ? QColor("#E8A317") : led;
    w.led->setColor(led);
    const bool isOnAir = static_cast<int>(i) == onAir;
    QString state;
    // The first match wins: being on air hides every other state, even for a disabled row. "Not
    // set" is reached only by an enabled, quiet row whose microphone or camera input does not
    // exist.
    if (isOnAir) state = QStringLiteral("ON AIR");
    else if (!row.enabled) state = QStringLiteral("Disabled");
    else if (speaking) state = QStringLiteral("Speaking");
    else if (above) state = QStringLiteral("\u2026");
    else if (inputExists(row.mic) && inputExists(row.camera)) state = QStringLiteral("Silent");
    else state = QStringLiteral("Not set");
    if (w.stateLabel->text() != state) {
      w.stateLabel->setText(state);
      w.stateLabel->setStyleSheet(
          QStringLiteral("font-weight:600;color:%1;")
              .arg(isOnAir ? "#FF5A5A" : speaking ? "#3CD43C" : "#8A949E"));
    }
    setStyleIfChanged(
        w.frame, isOnAir    ? QStringLiteral("#adRowBg{background:#3A1414;border:1px solid #D01818;}")
                 : speaking ? QStringLiteral("#adRowBg{background:#132A13;border:1px solid #1F4F1F;}")
                            : QStringLiteral(
                                  "#adRowBg{background:transparent;border:1px solid transparent;}"));
  }

  const std::string program = engine.currentProgram();
  QString head = program.empty() ? QStringLiteral("Output: (nothing)")
                                 : QStringLiteral("Output: %1").arg(inputLabel(program));
  if (engine.config.active && engine.lastChange > -1e11)
    head += QStringLiteral("  \u00B7  shot %1 s").arg((nowMs() - engine.lastChange) / 1000, 0, 'f', 1);
  head += QStringLiteral("  \u00B7  %1 switch%2")
              .arg(engine.switches)
              .arg(engine.switches == 1 ? QString() : QStringLiteral("es"));
  setTextIfChanged(headline, head);
  setTextIfChanged(speakerLine, engine.target.empty()
                                    ? QStringLiteral("Nobody talking")
                                    : QStringLiteral("%1  \u2192  %2")
                                          .arg(engine.reason, inputLabel(engine.target)));
  QString status = engine.config.active
                       ? engine.status
                       : QStringLiteral("Off \u2014 levels are monitored, nothing is switched");
  // This hint replaces the engine's status only while it is active, has no rows and no production
  // is active.
  if (engine.config.active && rows.empty() && !Store::get().production.active)
    status = QStringLiteral("Add rows to start");
  setTextIfChanged(statusLine, status);
}

}  // namespace brv::automation
