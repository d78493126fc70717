#include "titles/editor/ui/countdown_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/store.h"
#include "engine/params.h"
#include "titles/colour_parse.h"
#include "titles/editor/title_edit_ops.h"
#include "titles/editor/ui/editor_widgets.h"
#include "titles/title_clock.h"
#include "titles/title_text.h"
#include "ui/kit/button.h"
#include "ui/kit/fit_window.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"

namespace brv::titleedit {

HmsEdit::HmsEdit(const QString& text, QWidget* parent, bool timeOfDay)
    : QLineEdit(text, parent), timeOfDay_(timeOfDay) {
  setFixedWidth(90);
  setStyleSheet("font-family: Menlo, Consolas, monospace;");
}

bool HmsEdit::readable() const {
  const QString typed = text().trimmed();
  if (typed.isEmpty()) return true;
  const std::string t = typed.toStdString();
  return (timeOfDay_ ? readTimeOfDayValue(t) : readTimeValue(t)).has_value();
}

QString HmsEdit::refusal() const {
  if (readable()) return {};
  const QString typed = text().trimmed().left(40);
  if (timeOfDay_ && readTimeValue(typed.toStdString()))
    return QString("Not a time of day: \"%1\" is past the day's end (use 00:00:00 to 23:59:59)")
        .arg(typed);
  return QString("Not a time: use %1 (\"%2\" does not read)").arg(kTimeForms, typed);
}

void HmsEdit::step(int seconds) {
  if (!readable()) return;
  double value = std::max(0.0, parseTime(text().toStdString()) + seconds * 1000.0);
  // A time of day steps no further than its day's last second.
  if (timeOfDay_) value = std::min(value, kDayMs - 1000);
  setText(hmsText(value));
}

void HmsEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) return step(1);
  if (event->key() == Qt::Key_Down) return step(-1);
  QLineEdit::keyPressEvent(event);
}

void HmsEdit::focusOutEvent(QFocusEvent* event) {
  if (readable()) setText(hmsText(parseTime(text().trimmed().toStdString())));
  QLineEdit::focusOutEvent(event);
}

QWidget* hmsSpinBox(HmsEdit* edit) {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit);
  auto* arrows = new QVBoxLayout;
  arrows->setSpacing(0);
  for (const auto& [text, seconds] : {std::pair<const char*, int>{"▲", 1}, {"▼", -1}}) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setFixedSize(16, 11);
    button->setStyleSheet("padding:0;font-size:7px;min-height:0;");
    button->setFocusPolicy(Qt::NoFocus);
    const int s = seconds;
    QObject::connect(button, &QPushButton::clicked, edit, [edit, s] { edit->step(s); });
    arrows->addWidget(button);
  }
  layout->addLayout(arrows);
  layout->addStretch();
  return box;
}

double stopTimeDuration(const QDateTime& now, double stopMs) {
  constexpr qint64 kDay = 24LL * 3600 * 1000;
  const qint64 whole = qint64(stopMs);
  const QDate today = now.date();
  const auto at = [&](int daysOn) {
    return QDateTime(today.addDays(whole / kDay + daysOn),
                     QTime::fromMSecsSinceStartOfDay(int(whole % kDay)), now.timeSpec());
  };
  QDateTime target = at(0);
  if (target <= now) target = at(1);
  return double(now.msecsTo(target));
}

void countdownSettings(QWidget* parent, const std::string& key) {
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input || !input->gt) return;
  const Countdown countdown = input->gt->countdown;

  Window dialog("Countdown Settings", 360, 0, parent, false);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->setColumnMinimumWidth(0, 110);
  auto* duration = new HmsEdit(hmsText(countdown.duration > 0 ? countdown.duration : 300000));
  duration->setObjectName("cdDuration");
  auto* stop = new HmsEdit(
      countdown.stopTime.empty() ? QString("00:00:00") : QString::fromStdString(countdown.stopTime),
      nullptr, true);
  stop->setObjectName("cdStopTime");
  auto* format = new QComboBox;
  format->addItems(countdownFormats());
  format->setFixedWidth(110);
  // A stored format or end the lists do not know is shown, and OK keeps it.
  selectStoredValue(format, countdown.format.empty() ? QString("HH:mm:ss")
                                                     : QString::fromStdString(countdown.format));
  auto* reverse = new QCheckBox("Reverse");
  reverse->setChecked(countdown.reverse);
  auto* zero = new QCheckBox("Display 00:00:00 when Stopped");
  zero->setChecked(countdown.displayZeroWhenStopped);
  auto* warn = new HmsEdit(hmsText(countdown.warnSeconds * 1000));
  warn->setObjectName("cdWarn");
  auto* blink = new HmsEdit(hmsText(countdown.blinkSeconds * 1000));
  blink->setObjectName("cdBlink");
  // A stored colour text that names no colour stays unless a colour is picked.
  QString warnColour = QString::fromStdString(countdown.warnColour);
  QString blinkColour = QString::fromStdString(countdown.blinkColour);
  auto* warnSwatch = new titles::Swatch(nullptr, 26, 18);
  warnSwatch->setColour(titles::parseColour(countdown.warnColour, Qt::white));
  warnSwatch->onPicked = [&warnColour](const QColor& c) { warnColour = titles::cssHex(c); };
  auto* blinkSwatch = new titles::Swatch(nullptr, 26, 18);
  blinkSwatch->setColour(titles::parseColour(countdown.blinkColour, Qt::white));
  blinkSwatch->onPicked = [&blinkColour](const QColor& c) { blinkColour = titles::cssHex(c); };
  auto* atZero = new QComboBox;
  atZero->addItems(atZeroChoices());
  atZero->setFixedWidth(170);
  selectStoredValue(atZero, QString::fromStdString(countdown.atZero));
  auto* current = new QLabel;
  current->setObjectName("cdCurrent");
  current->setFixedWidth(90);
  current->setStyleSheet(
      "background:#E6E6E6;color:#555555;border:1px solid #7A7A7A;padding:1px 3px;font-family: "
      "Menlo, Consolas, monospace;");

  const auto withSwatch = [](HmsEdit* edit, titles::Swatch* swatch) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(hmsSpinBox(edit));
    layout->addSpacing(8);
    layout->addWidget(swatch);
    layout->addStretch();
    return box;
  };
  int r = 0;
  // Under each time field, while what it holds does not read, the reason:
  // the text stays for the operator to mend, and OK waits for it.
  std::vector<std::pair<HmsEdit*, QLabel*>> timeFields;
  const auto addTimeRow = [&](const char* label, HmsEdit* edit, QWidget* field) {
    grid->addWidget(new QLabel(label), r, 0);
    grid->addWidget(field, r++, 1);
    auto* why = new QLabel;
    why->setObjectName(edit->objectName() + "Why");
    why->setStyleSheet("color:#FF8A80;");
    why->setWordWrap(true);
    why->hide();
    grid->addWidget(why, r++, 1);
    timeFields.emplace_back(edit, why);
  };
  addTimeRow("Duration", duration, hmsSpinBox(duration));
  addTimeRow("Stop Time", stop, hmsSpinBox(stop));
  grid->addWidget(new QLabel("Display Format"), r, 0);
  grid->addWidget(format, r++, 1, Qt::AlignLeft);
  grid->addWidget(reverse, r++, 1);
  grid->addWidget(zero, r++, 1);
  addTimeRow("Warning at", warn, withSwatch(warn, warnSwatch));
  addTimeRow("Blink at", blink, withSwatch(blink, blinkSwatch));
  // Whether the field reads; the reason shown beside it when not, the
  // dialog growing to show it whole (it was sized to its fields without it).
  const auto judge = [&dialog](HmsEdit* edit, QLabel* why) {
    const bool readable = edit->readable();
    if (!readable) why->setText(edit->refusal());
    why->setVisible(!readable);
    if (!readable && dialog.isVisible()) {
      FitRequest fit;
      fit.heightFromContents = true;
      fitWindow(&dialog, fit);
    }
    return readable;
  };
  for (const auto& [edit, why] : timeFields) {
    QObject::connect(edit, &QLineEdit::editingFinished, why,
                     [judge, edit = edit, why = why] { judge(edit, why); });
    // A mended text takes the reason away as it is typed.
    QObject::connect(edit, &QLineEdit::textEdited, why, [edit = edit, why = why] {
      if (edit->readable()) why->hide();
    });
  }
  grid->addWidget(new QLabel("At Zero"), r, 0);
  grid->addWidget(atZero, r++, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel("Current Time"), r, 0);
  grid->addWidget(current, r++, 1, Qt::AlignLeft);
  dialog.bodyLayout->addLayout(grid);
  auto* help = new QLabel(
      "The countdown is displayed in the first text field of the title. Stop Time counts down to "
      "a time of day (00:00:00 = not used). Warning and Blink: the time left at which the text "
      "takes that colour, the second one also blinking (00:00:00 = not used).");
  help->setWordWrap(true);
  help->setStyleSheet("color:#8A939C;font-size:10px;");
  dialog.bodyLayout->addWidget(help);

  const auto showCurrent = [current, key] {
    const InputState* live = std::as_const(Store::get()).input(key);
    if (live && live->gt)
      current->setText(QString::fromStdString(titleCountdownDisplay(live->gt->countdown, titleClockMs())));
  };
  showCurrent();
  QTimer ticker;
  ticker.setInterval(200);
  QObject::connect(&ticker, &QTimer::timeout, &dialog, showCurrent);
  ticker.start();

  Btn* ok = dialog.addFooterButton("OK", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] { dialog.reject(); });
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    // A time it cannot read keeps the dialog open, with the text and the
    // focus in its field.
    HmsEdit* first = nullptr;
    for (const auto& [edit, why] : timeFields)
      if (!judge(edit, why) && !first) first = edit;
    if (first) {
      first->setFocus();
      return;
    }
    double durationMs = parseTime(duration->text().toStdString());
    const double stopMs = parseTime(stop->text().toStdString());
    if (stopMs > 0) durationMs = stopTimeDuration(QDateTime::currentDateTime(), stopMs);
    const std::string formatText = format->currentText().toStdString();
    const bool reversed = reverse->isChecked();
    const bool showZero = zero->isChecked();
    const double warnSeconds = parseTime(warn->text().toStdString()) / 1000.0;
    const double blinkSeconds = parseTime(blink->text().toStdString()) / 1000.0;
    const std::string zeroText = atZero->currentText().toStdString();
    updGt(key, [&](TitleState& gt, InputState&) {
      Countdown& c = gt.countdown;
      c.duration = durationMs;
      c.stopTime = stopMs > 0 ? hmsText(stopMs).toStdString() : std::string();
      c.format = formatText;
      c.reverse = reversed;
      c.displayZeroWhenStopped = showZero;
      c.warnSeconds = warnSeconds;
      c.blinkSeconds = blinkSeconds;
      c.warnColour = warnColour.toStdString();
      c.blinkColour = blinkColour.toStdString();
      c.atZero = zeroText;
      if (!c.running) c.elapsed = 0;
    });
    dialog.accept();
  });
  runModal(dialog);
}

}  // namespace brv::titleedit
