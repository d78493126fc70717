/*
 * Builds the window over the shared Monitor and moves data both ways between them. Handlers on the
 * widgets write an edit into the Monitor and save it; reload() copies the configuration back into
 * the widgets, and refresh(), driven by a timer, copies live readings into the labels. Revision
 * numbers and an inputs signature, remembered from the last pass, tell when a reload or a new log
 * text is due. The rows follow the order of the Monitor's checks, so one index serves the
 * definition, the setting, the state and the widgets. Being open counts as a reason for the
 * Monitor to run, even while it is switched off.
 */
#include "control/automation/watchdog/ui/wd_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "app/paths.h"
#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "control/automation/automation_common.h"
#include "control/automation/ui/automation_widgets.h"
#include "control/automation/watchdog/monitor.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"

namespace brv::automation {

namespace {

Monitor& mon() { return Monitor::get(); }

// The families are tried in order, and the style hint steers Qt to another fixed-pitch font when
// none is installed. Equal digit widths keep a changing reading from jittering.
QFont monoFont(int pixels) {
  QFont font(QStringList{QStringLiteral("Menlo"), QStringLiteral("Consolas"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(pixels);
  return font;
}

// A click on the label opens the Render Graph, or closes it when it is
// open.
class RenderGraphLink : public QObject {
 public:
  // The widget becomes the parent, so Qt deletes the link along with the label and the caller need
  // not keep the pointer.
  explicit RenderGraphLink(QWidget* widget) : QObject(widget) {
    widget->setCursor(Qt::PointingHandCursor);
    widget->setToolTip(QStringLiteral(
        "Click: Render Graph \u2014 every frame of the last 10 seconds and how long it took against the frame "
        "budget"));
    // A QLabel has no clicked signal, so the press is caught by a filter and the label needs no
    // subclass.
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A left press is consumed here by returning true. Other buttons and events go on to the
    // label, which keeps its tooltip and painting working.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      DialogRegistry::toggle(QStringLiteral("renderGraph"));
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};


}  // namespace

// The host is also the QObject parent, so this object lives no longer than its window. The widgets
// must exist before the connections are made, and the rows before the closing reload().
WdWindow::WdWindow(Window* w) : QObject(w), host(w) {
  Monitor& m = mon();
  // The rows index the checks directly, so a Monitor that doesn't hold its full table yet is
  // loaded first.
  if (m.checks.size() != kWdChecks) m.load();
  // The count goes up before updateRunning(), because running() is active || openWindows > 0: with
  // the Monitor off, going from 0 to 1 is what makes it true and brings live values.
  ++m.openWindows;
  m.updateRunning();
  host->setSizeGripEnabled(true);
  QVBoxLayout* body = host->bodyLayout;

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(bigToggle(
      QStringLiteral("Signal Monitor"), [] { return mon().active; }, [] { mon().setActive(!mon().active); },
      host, QStringLiteral("wd.toggle")));
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  summaryLabel = new QLabel;
  summaryLabel->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;color:#fff;"));
  bannerBox = new QCheckBox(QStringLiteral("Show a red banner on the Output monitor while a problem is active"));
  column->addWidget(summaryLabel);
  column->addWidget(bannerBox);
  auto* sound = new QHBoxLayout;
  sound->setSpacing(6);
  sound->addWidget(new QLabel(QStringLiteral("Alarm sound:")));
  soundLabel = new QLabel;
  soundLabel->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  sound->addWidget(soundLabel, 1);
  const auto button = [](const QString& text, const char* name) {
    auto* b = new Btn(text);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  Btn* choose = button(QStringLiteral("Choose Sound\u2026"), "wd.chooseSound");
  Btn* builtin = button(QStringLiteral("Built-in Alarm"), "wd.builtinSound");
  Btn* test = button(QStringLiteral("Test Sound"), "wd.testSound");
  sound->addWidget(choose);
  sound->addWidget(builtin);
  sound->addWidget(test);
  column->addLayout(sound);
  header->addLayout(column, 1);
  body->addLayout(header);

  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("wdChecks"));
  frame->setStyleSheet(QStringLiteral("#wdChecks{background:#14181C;border:1px solid #3E4854;}"));
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);
  // The State column takes the spare width, as its text varies most in length; the other columns
  // keep their natural or fixed sizes.
  grid->setColumnStretch(11, 1);
  // The position in this list is the grid column, so it must stay in step with the column numbers
  // in buildRow(). The first caption is blank because that column holds the LED.
  const char* captions[] = {"",       "Check", "On",    "Threshold", "For",  "Action",
                            "Function", "Input", "Value", "Sound",     "Now",  "State"};
  for (int c = 0; c < 12; ++c) {
    auto* label = new QLabel(QLatin1String(captions[c]));
    label->setStyleSheet(QStringLiteral("font-size:10px;color:#8A949E;"));
    grid->addWidget(label, 0, c);
  }
  for (int i = 0; i < kWdChecks; ++i) buildRow(i, grid);
  body->addWidget(frame);

  auto* logRow = new QHBoxLayout;
  logRow->setSpacing(6);
  auto* caption = new QLabel(QStringLiteral("Event Log"));
  caption->setStyleSheet(QStringLiteral("font-weight:600;"));
  logRow->addWidget(caption);
  logRow->addStretch(1);
  Btn* clear = button(QStringLiteral("Clear Log"), "wd.clearLog");
  Btn* exportButton = button(QStringLiteral("Export Log\u2026"), "wd.exportLog");
  logRow->addWidget(clear);
  logRow->addWidget(exportButton);
  body->addLayout(logRow);
  logView = new QPlainTextEdit;
  logView->setObjectName(QStringLiteral("wd.log"));
  logView->setReadOnly(true);
  logView->setLineWrapMode(QPlainTextEdit::NoWrap);
  logView->setStyleSheet(QStringLiteral("background:#0A0F14;color:#D8DADD;border:1px solid #3E4854;"));
  logView->setFont(monoFont(11));
  body->addWidget(logView, 1);
  Btn* close = host->addFooterButton(QStringLiteral("Close"), true, false);
  connect(close, &QPushButton::clicked, host, &QWidget::close);

  // Runs for a change made by code too, which is why reload() blocks this box's signals while
  // setting it.
  connect(bannerBox, &QCheckBox::toggled, this, [](bool on) {
    mon().banner = on;
    mon().save();
  });
  connect(choose, &QPushButton::clicked, this, [this] {
    const QString path =
        chooseOpenFile(host, QStringLiteral("Alarm Sound"), QString(), QStringLiteral("WAV audio (*.wav)"));
    // An empty path means the dialog was cancelled; the present sound then stays as it is.
    if (path.isEmpty()) return;
    mon().soundFile = path;
    mon().save();
    reload();
  });
  connect(builtin, &QPushButton::clicked, this, [this] {
    mon().soundFile.clear();
    mon().save();
    reload();
  });
  // Plays the same way as a real alarm, whether or not the Monitor is on, so a chosen file that no
  // longer exists falls back to the built-in sound here as well.
  connect(test, &QPushButton::clicked, this, [] { mon().playAlarm(); });
  connect(clear, &QPushButton::clicked, this, [] { mon().clearLog(); });
  connect(exportButton, &QPushButton::clicked, this, [this] {
    // Hour and minute are joined by a hyphen because Windows does not allow a colon in a file
    // name.
    const QString name = QStringLiteral("/Brivane Signal Monitor %1.txt")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm")));
    const QString path = chooseSaveFile(host, QStringLiteral("Export Log"), Paths::documents() + name,
                                        QStringLiteral("Text (*.txt)"));
    if (!path.isEmpty()) exportLog(path);
  });
  // The sync comes before the comparison, so that a change it takes over is seen in the same call.
  // With an unchanged revision the widgets are left alone.
  connect(&Store::get(), &Store::settingsChanged, this, [this] {
    mon().syncFromSettings();
    if (mon().configRevision != configSeen) reload();
  });
  // The store can change for reasons that don't concern this window; comparing the signature
  // limits the refilling of the input lists to changes in the inputs.
  connect(&Store::get(), &Store::changed, this, [this] {
    if (inputsSignature() != inputsSeen) reload();
  });
  // Tied to the destruction of the window, not to its closing. The handler captures nothing and
  // has no context object, so it doesn't depend on this object still existing. The count drops
  // before updateRunning(): from 1 to 0 with the Monitor off, running() turns false.
  connect(host, &QObject::destroyed, [] {
    --mon().openWindows;
    mon().updateRunning();
  });
  auto* timer = new QTimer(this);
  timer->setInterval(100);
  connect(timer, &QTimer::timeout, this, [this] { refresh(); });
  timer->start();
  // Both run once by hand so that the window is filled before the first timer tick.
  reload();
  refresh();
}

// Row 0 of the grid holds the captions, so check i goes to row i + 1. Called in ascending order,
// since the append to rows is what makes its index equal the check's.
void WdWindow::buildRow(int i, QGridLayout* grid) {
  const WdCheckDef& def = wdCheckDefs[i];
  const QString tip = QString::fromUtf8(def.tooltip);
  WdRow row;
  const int r = i + 1;
  row.led = new Led;
  row.led->setFixedSize(14, 14);
  grid->addWidget(row.led, r, 0);
  auto* name = new QLabel(QString::fromUtf8(def.label));
  name->setStyleSheet(QStringLiteral("font-weight:600;"));
  name->setToolTip(tip);
  grid->addWidget(name, r, 1);
  row.enabledBox = new QCheckBox;
  row.enabledBox->setObjectName(QStringLiteral("wd.enable.%1").arg(QLatin1String(def.id)));
  grid->addWidget(row.enabledBox, r, 2);
  row.thresholdSpin = new QDoubleSpinBox;
  row.thresholdSpin->setRange(def.minimum, def.maximum);
  row.thresholdSpin->setSingleStep(def.step);
  row.thresholdSpin->setDecimals(def.decimals);
  row.thresholdSpin->setSuffix(QString::fromUtf8(def.unit));
  row.thresholdSpin->setFixedWidth(92);
  row.thresholdSpin->setToolTip(tip);
  // This check shows no threshold. The spin box is still created, so reload() and the connections
  // can treat the six rows alike without a null test.
  if (i == kWdInputError) row.thresholdSpin->hide();
  else grid->addWidget(row.thresholdSpin, r, 3);
  row.durationSpin = new QDoubleSpinBox;
  row.durationSpin->setRange(0, 3600);
  row.durationSpin->setSingleStep(0.5);
  row.durationSpin->setDecimals(1);
  row.durationSpin->setSuffix(QStringLiteral(" s"));
  row.durationSpin->setFixedWidth(70);
  row.durationSpin->setToolTip(QStringLiteral("The condition must last this long before it counts as a problem"));
  grid->addWidget(row.durationSpin, r, 4);
  row.actionCombo = new QComboBox;
  // The second string is the item's data and the value stored in the check; the first is display
  // text. Code compares the data, so the wording can change without touching saved settings.
  row.actionCombo->addItem(QStringLiteral("Alert only"), QStringLiteral("Alert"));
  row.actionCombo->addItem(QStringLiteral("Run function"), QStringLiteral("Function"));
  row.actionCombo->setFixedWidth(104);
  grid->addWidget(row.actionCombo, r, 5);
  row.functionCombo = new QComboBox;
  // Editable, so a name that is not in the list can be typed; NoInsert keeps Enter from adding the
  // typed text to the list.
  row.functionCombo->setEditable(true);
  row.functionCombo->setInsertPolicy(QComboBox::NoInsert);
  // Gathered once, when the first row is built, then shared by the other rows and by windows
  // opened later.
  static const QStringList names = allFunctionNames();
  // The blank entry lets the user go back to no function.
  row.functionCombo->addItem(QString());
  row.functionCombo->addItems(names);
  row.functionCombo->setFixedWidth(150);
  grid->addWidget(row.functionCombo, r, 6);
  row.inputCombo = new QComboBox;
  row.inputCombo->setFixedWidth(150);
  grid->addWidget(row.inputCombo, r, 7);
  row.valueEdit = new QLineEdit;
  row.valueEdit->setFixedWidth(80);
  grid->addWidget(row.valueEdit, r, 8);
  row.soundBox = new QCheckBox;
  row.soundBox->setToolTip(QStringLiteral("Play the alarm sound when the problem starts"));
  grid->addWidget(row.soundBox, r, 9);
  row.nowLabel = new QLabel;
  row.nowLabel->setFixedWidth(118);
  row.nowLabel->setFont(monoFont(10));
  if (i == kWdLowFps) new RenderGraphLink(row.nowLabel);
  grid->addWidget(row.nowLabel, r, 10);
  row.stateLabel = new QLabel;
  row.stateLabel->setMinimumWidth(130);
  grid->addWidget(row.stateLabel, r, 11);
  // Stores a copy of the pointers. The handlers below therefore capture a widget pointer or the
  // index, never the local row, which is gone when they run.
  rows.push_back(row);

  // The common path of the row edits: change the check in place, save, then let the Monitor decide
  // again whether it runs. An index beyond the present checks is dropped, as the list may have
  // been replaced since the row was built.
  const auto edit = [](int index, auto change) {
    Monitor& m = mon();
    if (index >= static_cast<int>(m.checks.size())) return;
    change(m.checks[index]);
    m.save();
    m.updateRunning();
  };
  connect(row.enabledBox, &QCheckBox::toggled, this, [edit, i](bool on) { edit(i, [on](WdCheck& c) { c.enabled = on; }); });
  connect(row.thresholdSpin, &QDoubleSpinBox::valueChanged, this,
          [edit, i](double v) { edit(i, [v](WdCheck& c) { c.threshold = v; }); });
  connect(row.durationSpin, &QDoubleSpinBox::valueChanged, this,
          [edit, i](double v) { edit(i, [v](WdCheck& c) { c.duration = v; }); });
  QComboBox* action = row.actionCombo;
  // activated is emitted for a user's choice and not when code selects an item. The dependent
  // fields are updated here because the edit itself doesn't touch the widgets.
  connect(action, &QComboBox::activated, this, [this, edit, i, action](int) {
    const std::string data = action->currentData().toString().toStdString();
    edit(i, [data](WdCheck& c) { c.action = data; });
    updateActionFields();
  });
  // This signal also follows text set by code, so the loading flag keeps reload() from storing
  // what it has just read. Typing stores at each keystroke, with outer blanks removed: " Cut " is
  // kept as "Cut".
  connect(row.functionCombo, &QComboBox::currentTextChanged, this, [this, edit, i](const QString& text) {
    if (loading) return;
    const std::string fn = text.trimmed().toStdString();
    edit(i, [fn](WdCheck& c) { c.fn = fn; });
  });
  QComboBox* input = row.inputCombo;
  connect(input, &QComboBox::activated, this, [edit, i, input](int) {
    const std::string key = comboKey(input);
    edit(i, [key](WdCheck& c) { c.input = key; });
  });
  // textEdited comes from typing and not from setText(). The value is stored untrimmed, as blanks
  // can be part of it.
  connect(row.valueEdit, &QLineEdit::textEdited, this, [edit, i](const QString& text) {
    const std::string value = text.toStdString();
    edit(i, [value](WdCheck& c) { c.value = value; });
  });
  connect(row.soundBox, &QCheckBox::toggled, this, [edit, i](bool on) { edit(i, [on](WdCheck& c) { c.sound = on; }); });
}

void WdWindow::reload() {
  Monitor& m = mon();
  // Both marks are taken before the widgets are filled, so the handlers that compare them don't
  // ask for this same reload again.
  configSeen = m.configRevision;
  inputsSeen = inputsSignature();
  loading = true;
  {
    const QSignalBlocker block(bannerBox);
    bannerBox->setChecked(m.banner);
  }
  soundLabel->setText(m.soundFile.isEmpty() ? QStringLiteral("Built-in alarm") : QFileInfo(m.soundFile).fileName());
  for (int i = 0; i < static_cast<int>(rows.size()) && i < static_cast<int>(m.checks.size()); ++i) {
    const WdRow& row = rows[i];
    const WdCheck& c = m.checks[i];
    // Without the blockers, filling a widget would write back what it shows. A stored duration of
    // 4000 s, for example, is clamped to the spin box's 3600 and would be saved as that.
    const QSignalBlocker b1(row.enabledBox), b2(row.thresholdSpin), b3(row.durationSpin), b4(row.actionCombo),
        b5(row.functionCombo), b6(row.inputCombo), b7(row.valueEdit), b8(row.soundBox);
    row.enabledBox->setChecked(c.enabled);
    // A field with the focus may be in the middle of typing, so its text is left alone here and in
    // the tests below; it catches up at a later reload without the focus.
    if (!row.thresholdSpin->hasFocus()) row.thresholdSpin->setValue(c.threshold);
    if (!row.durationSpin->hasFocus()) row.durationSpin->setValue(c.duration);
    selectStoredValue(row.actionCombo, QString::fromStdString(c.action));
    if (!row.functionCombo->hasFocus()) row.functionCombo->setEditText(QString::fromStdString(c.fn));
    fillInputCombo(row.inputCombo, c.input, QStringLiteral("(none)"));
    if (!row.valueEdit->hasFocus()) row.valueEdit->setText(QString::fromStdString(c.value));
    row.soundBox->setChecked(c.sound);
  }
  loading = false;
  // Needed because selecting the action above emits nothing that would enable or disable the
  // fields.
  updateActionFields();
}

// The fields are disabled, not cleared, so a function, input and value survive a change to "Alert
// only" and back.
void WdWindow::updateActionFields() {
  for (const WdRow& row : rows) {
    const bool on = row.actionCombo->currentData().toString() == QLatin1String("Function");
    row.functionCombo->setEnabled(on);
    row.inputCombo->setEnabled(on);
    row.valueEdit->setEnabled(on);
  }
}

void WdWindow::refresh() {
  Monitor& m = mon();
  // In milliseconds, on the same clock as the start times in the states, hence the divisions by
  // 1000 below.
  const double now = nowMs();
  int count = 0;
  for (int i = 0; i < static_cast<int>(rows.size()) && i < static_cast<int>(m.checks.size()); ++i) {
    const WdRow& row = rows[i];
    const WdCheck& c = m.checks[i];
    const WdCheckState& s = m.states[i];
    count += s.problem ? 1 : 0;
    QColor colour;
    QString text, style;
    // The order of the cases is their priority: disabled, Monitor off, raised problem, condition
    // still counting, OK. A raised problem is tested before since, so its row stops showing the
    // countdown.
    if (!c.enabled) {
      colour = QColor(0x3A, 0x42, 0x4C), text = QStringLiteral("Disabled"), style = QStringLiteral("color:#8A949E;");
    } else if (!m.active) {
      colour = QColor(0x3A, 0x42, 0x4C), text = QStringLiteral("Monitor off"), style = QStringLiteral("color:#8A949E;");
    } else if (s.problem) {
      colour = QColor(0xE0, 0x20, 0x20);
      // Counts from when the problem was raised and rounds to whole seconds: 4600 ms gives
      // "PROBLEM 5 s".
      text = QStringLiteral("PROBLEM %1 s").arg(QString::number((now - s.problemSince) / 1000.0, 'f', 0));
      style = QStringLiteral("color:#FF5A5A;font-weight:700;");
    } else if (s.since >= 0) {
      colour = QColor(0xE8, 0xA3, 0x17);
      text = QStringLiteral("Detected %1 / %2 s")
                 .arg(QString::number((now - s.since) / 1000.0, 'f', 1), QString::number(c.duration, 'f', 1));
      style = QStringLiteral("color:#E8A317;");
    } else {
      colour = QColor(0x1D, 0xB5, 0x1D), text = QStringLiteral("OK"), style = QStringLiteral("color:#3CD43C;font-weight:600;");
    }
    row.led->setColor(colour);
    // Setting a style sheet makes Qt work the style out again, too costly to repeat ten times a
    // second for each row, so texts and styles are set when they differ.
    if (row.stateLabel->text() != text) row.stateLabel->setText(text);
    if (row.stateLabel->styleSheet() != style) row.stateLabel->setStyleSheet(style);
    if (row.nowLabel->text() != s.value) row.nowLabel->setText(s.value);
    row.stateLabel->setToolTip(s.detail);
  }
  QString summary;
  if (m.active && count > 0)
    summary = QStringLiteral("%1 problem%2: %3")
                  .arg(count)
                  .arg(count == 1 ? QString() : QStringLiteral("s"))
                  .arg(activeProblemLabels().join(QStringLiteral(", ")));
  else if (m.active) summary = QStringLiteral("All signals OK");
  else summary = QStringLiteral("Off \u2014 values are shown, nothing is reported");
  // The text is enough to decide on the colour as well: red goes with the problem wording and
  // white with the other two, so the colour can't change while the text stays the same.
  if (summaryLabel->text() != summary) {
    summaryLabel->setText(summary);
    summaryLabel->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;color:%1;")
                                    .arg(m.active && count > 0 ? QStringLiteral("#FF5A5A") : QStringLiteral("#fff")));
  }
  // logSeen starts at -1 and the revision at 0, so the first pass fills the view. Later passes
  // replace the whole text when the revision has moved.
  if (m.logRevision != logSeen) {
    logSeen = m.logRevision;
    logView->setPlainText(m.log.empty() ? QString() : m.logText());
    // Comes after the text, as the maximum depends on it. A new entry therefore brings the view to
    // the end, even if the user had scrolled up.
    logView->verticalScrollBar()->setValue(logView->verticalScrollBar()->maximum());
  }
}

bool WdWindow::exportLog(const QString& path) {
  const QByteArray text = mon().logText().toUtf8();
  // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
  // leaves an existing file at this path as it was.
  QSaveFile file(path);
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Text);
  if (ok) ok = file.write(text) == text.size();
  // The else covers a failed open and a short write: commit() is then skipped and the temporary
  // data dropped. A failing commit() ends in the same error box.
  if (ok) ok = file.commit();
  else file.cancelWriting();
  if (!ok) showError(QStringLiteral("Unable to write ") + path, QStringLiteral("Brivane"));
  return ok;
}

}  // namespace brv::automation
