/*
 * Provides a time entry field with step arrows and the modal dialog that edits a title's
 * countdown. Stored times become text through countdownFieldText on opening and are read back with
 * parseTime on OK, once showReasons has found every time field readable. A stop time replaces the
 * typed duration, and the results are written in one updGt call. The controls start from a copy of
 * the countdown, while the Current Time label reads the live one from the store on a timer.
 */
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
#include <cmath>
#include <vector>

#include "app/store.h"
#include "engine/params.h"
#include "titles/colour_parse.h"
#include "titles/editor/title_edit_ops.h"
#include "titles/editor/ui/editor_widgets.h"
#include "titles/title_clock.h"
#include "titles/title_text.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"

namespace brv::titleedit {

namespace {

// "HH:mm:ss" with the fraction of a second kept after a point ("1,5" is
// "00:00:01.5"), so that a field rewritten as it is left holds what was typed.
QString countdownFieldText(double ms) {
  // Works in whole thousandths, with negative input counted as zero. For 1050 ms the remainder 50
  // is padded to "050" and trimmed to "05", giving "00:00:01.05"; without the padding it would
  // read as half a second. The trimming loop ends because a remainder of zero has already
  // returned.
  QString text = hmsText(ms);
  const long long thousandths = std::llround(std::max(ms, 0.0)) % 1000;
  if (thousandths == 0) return text;
  QString fraction = QString::number(thousandths).rightJustified(3, '0');
  while (fraction.endsWith('0')) fraction.chop(1);
  return text + '.' + fraction;
}

}  // namespace

HmsEdit::HmsEdit(const QString& text, QWidget* parent, bool timeOfDay)
    : QLineEdit(text, parent), timeOfDay_(timeOfDay) {
  setFixedWidth(90);
  setStyleSheet("font-family: Menlo, Consolas, monospace;");
}

// Empty text counts as readable, so a cleared field does not block OK. Only the presence of a
// value is tested, which lets a time of zero pass.
bool HmsEdit::readable() const {
  const QString typed = text().trimmed();
  if (typed.isEmpty()) return true;
  const std::string t = typed.toStdString();
  return (timeOfDay_ ? readTimeOfDayValue(t) : readTimeValue(t)).has_value();
}

QString HmsEdit::refusal() const {
  if (readable()) return {};
  // The quoted text is cut to 40 characters, the length countdownSettings reserves room for. Raise
  // both together or a long reason will not fit.
  const QString typed = text().trimmed().left(40);
  // Text that reads as a plain time but not as a time of day can only have failed the day's limit,
  // so it gets a message of its own.
  if (timeOfDay_ && readTimeValue(typed.toStdString()))
    return QString("Not a time of day: \"%1\" is past the day's end (use 00:00:00 to 23:59:59)")
        .arg(typed);
  return QString("Not a time: use %1 (\"%2\" does not read)").arg(kTimeForms, typed);
}

// Leaves unreadable text alone, so that it can be mended. The value stops at zero and the fraction
// survives: one second up from "00:00:01.5" gives "00:00:02.5", and one second down from
// "00:00:00.5" gives "00:00:00".
void HmsEdit::step(int seconds) {
  if (!readable()) return;
  double value = std::max(0.0, parseTime(text().toStdString()) + seconds * 1000.0);
  // A time of day steps no further than its day's last second.
  if (timeOfDay_) value = std::min(value, kDayMs - 1000);
  setText(countdownFieldText(value));
}

void HmsEdit::keyPressEvent(QKeyEvent* event) {
  // Both arrow keys return before the base class sees them, so they only step the value.
  if (event->key() == Qt::Key_Up) return step(1);
  if (event->key() == Qt::Key_Down) return step(-1);
  QLineEdit::keyPressEvent(event);
}

// The text is rewritten before the base class runs, because that is where editingFinished is sent
// and its listeners should find the final text. Unreadable text stays as typed.
void HmsEdit::focusOutEvent(QFocusEvent* event) {
  if (readable()) setText(countdownFieldText(parseTime(text().trimmed().toStdString())));
  QLineEdit::focusOutEvent(event);
}

// Puts the edit and its two arrows in one widget. The layout makes the edit a child of the
// returned box, so the box owns it from then on.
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
    // A click on an arrow leaves the focus in the edit, so stepping does not set off the rewriting
    // done when focus is lost.
    button->setFocusPolicy(Qt::NoFocus);
    const int s = seconds;
    QObject::connect(button, &QPushButton::clicked, edit, [edit, s] { edit->step(s); });
    arrows->addWidget(button);
  }
  layout->addLayout(arrows);
  layout->addStretch();
  return box;
}

// Milliseconds from now until the clock next shows stopMs. At 14:00 a stop at 15:00 gives 3600000;
// at 16:00 it means tomorrow and gives 82800000, which is 23 hours. The target is built from a
// date and a time instead of by adding milliseconds, so a day with a clock change still ends at
// the right wall time. Expects a value that is not negative.
double stopTimeDuration(const QDateTime& now, double stopMs) {
  constexpr qint64 kDay = 24LL * 3600 * 1000;
  const qint64 whole = qint64(stopMs);
  const QDate today = now.date();
  const auto at = [&](int daysOn) {
    // Whole days in the stop time move the date on: 25 hours means 01:00 one day later.
    return QDateTime(today.addDays(whole / kDay + daysOn),
                     QTime::fromMSecsSinceStartOfDay(int(whole % kDay)), now.timeSpec());
  };
  QDateTime target = at(0);
  // A target equal to now counts as passed, so the result is never zero.
  if (target <= now) target = at(1);
  return double(now.msecsTo(target));
}

// Does nothing when the input is missing or holds no title. Nothing is stored unless OK finds
// every time field readable.
void countdownSettings(QWidget* parent, const std::string& key) {
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input || !input->gt) return;
  // A copy, so later store changes do not alter what the controls are filled from.
  const Countdown countdown = input->gt->countdown;

  Window dialog("Countdown Settings", 360, 0, parent, false);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->setColumnMinimumWidth(0, 110);
  // A countdown without a positive duration is offered 300000 ms, which is five minutes.
  auto* duration =
      new HmsEdit(countdownFieldText(countdown.duration > 0 ? countdown.duration : 300000));
  duration->setObjectName("cdDuration");
  // An unused stop time is stored as empty text and shown as 00:00:00; OK turns it back into empty
  // text. The last argument makes the field accept times of day only.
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
  // The stored value is in seconds and the field works in milliseconds, so OK divides by 1000
  // again.
  auto* warn = new HmsEdit(countdownFieldText(countdown.warnSeconds * 1000));
  warn->setObjectName("cdWarn");
  auto* blink = new HmsEdit(countdownFieldText(countdown.blinkSeconds * 1000));
  blink->setObjectName("cdBlink");
  // A stored colour text that names no colour stays unless a colour is picked.
  QString warnColour = QString::fromStdString(countdown.warnColour);
  QString blinkColour = QString::fromStdString(countdown.blinkColour);
  auto* warnSwatch = new titles::Swatch(nullptr, 26, 18);
  warnSwatch->setColour(titles::parseColour(countdown.warnColour, Qt::white));
  // The swatch only displays a colour. What OK stores is the text in warnColour, which changes
  // here and nowhere else.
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
  // The next free grid row, shared by addTimeRow and the rows added directly, so the order of
  // these statements is the order on screen.
  int r = 0;
  // Below the fields, in room kept for it, the help and, while a time field
  // holds what does not read, the reason in its place, naming the field: the
  // text stays for the operator to mend, OK waits for it, and no control
  // moves when a reason comes or goes (the next click lands where it aimed).
  auto* messages = new QWidget;
  messages->setObjectName("cdMessages");
  auto* messageLines = new QVBoxLayout(messages);
  messageLines->setContentsMargins(0, 4, 0, 0);
  messageLines->setSpacing(0);
  std::vector<std::pair<HmsEdit*, QLabel*>> timeFields;
  // Adds the row, a hidden label for its reason and an entry in timeFields. A time field added to
  // the grid in another way would be missed by the check that OK relies on. The order of calls
  // also decides whose reason is shown first.
  const auto addTimeRow = [&](const char* label, HmsEdit* edit, QWidget* field) {
    grid->addWidget(new QLabel(label), r, 0);
    grid->addWidget(field, r++, 1);
    auto* why = new QLabel;
    why->setObjectName(edit->objectName() + "Why");
    // Kept on the label so that showReasons can name the field in front of the reason.
    why->setProperty("field", QString::fromUtf8(label));
    why->setStyleSheet("color:#FF8A80;");
    why->setWordWrap(true);
    why->hide();
    messageLines->addWidget(why);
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
  auto* help = new QLabel(
      "The countdown is displayed in the first text field of the title. Stop Time counts down to "
      "a time of day (00:00:00 = not used). Warning and Blink: the time left at which the text "
      "takes that colour, the second one also blinking (00:00:00 = not used).");
  help->setWordWrap(true);
  help->setStyleSheet("color:#8A939C;font-size:10px;");
  messageLines->addWidget(help);
  messageLines->addStretch();
  // The reason of the first field that does not read is shown (one at a
  // time, so that it fits the room kept), the help while none is.
  const auto showReasons = [timeFields, help] {
    // Returns true when every field reads, which is what OK asks for. With both Duration and
    // Warning at unreadable, only the first is reported, and the second appears at the next check
    // after that is mended. The list was captured by copy, so all time rows must be added before
    // this lambda is made.
    bool shown = false;
    for (const auto& [edit, why] : timeFields) {
      const bool tell = !shown && !edit->readable();
      if (tell) why->setText(why->property("field").toString() + ": " + edit->refusal());
      why->setVisible(tell);
      shown = shown || tell;
    }
    help->setVisible(!shown);
    return !shown;
  };
  for (const auto& [edit, why] : timeFields) {
    // Sent on Enter or when the field loses focus, so nobody is told off halfway through typing a
    // time.
    QObject::connect(edit, &QLineEdit::editingFinished, why, showReasons);
    // A mended text takes the reason away as it is typed.
    QObject::connect(edit, &QLineEdit::textEdited, why, [edit = edit, why = why, help] {
      // Acts only for the field whose reason is showing. Typing never brings up a new reason, not
      // even one waiting in another field.
      if (!edit->readable() || why->isHidden()) return;
      why->hide();
      help->show();
    });
  }
  grid->addWidget(new QLabel("At Zero"), r, 0);
  grid->addWidget(atZero, r++, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel("Current Time"), r, 0);
  grid->addWidget(current, r++, 1, Qt::AlignLeft);
  dialog.bodyLayout->addLayout(grid);
  // Room for the longest reason at the dialog's width: "Stop Time: Not a
  // time: use …" with forty characters of what was typed.
  {
    // Built from the longest field label and 40 wide letters, matching the cut made in
    // HmsEdit::refusal.
    QLabel longest(QStringLiteral("Warning at: Not a time: use %1 (\"%2\" does not read)")
                       .arg(kTimeForms, QString(40, 'W')));
    longest.setWordWrap(true);
    longest.setFont(dialog.font());
    // 360 repeats the width given to the dialog above and has to change with it; 336 is left for
    // the text.
    const int width = 360 - 2 * 12;
    // Applies the style sheet's small font first, as the height would otherwise be measured with
    // the default one.
    help->ensurePolished();
    // Takes the taller of the two texts, since they replace each other in the same place. The 4
    // added is the top margin of the message layout.
    messages->setFixedHeight(std::max(longest.heightForWidth(width), help->heightForWidth(width)) +
                             4);
  }
  dialog.bodyLayout->addWidget(messages);

  // Looks the title up on each tick instead of keeping a pointer, as the store may change or drop
  // it meanwhile. The label then keeps its last text.
  const auto showCurrent = [current, key] {
    const InputState* live = std::as_const(Store::get()).input(key);
    if (live && live->gt)
      current->setText(QString::fromStdString(titleCountdownDisplay(live->gt->countdown, titleClockMs())));
  };
  showCurrent();
  QTimer ticker;
  // Five ticks a second, so a change of second shows without a visible delay.
  ticker.setInterval(200);
  QObject::connect(&ticker, &QTimer::timeout, &dialog, showCurrent);
  ticker.start();

  Btn* ok = dialog.addFooterButton("OK", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] { dialog.reject(); });
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
    // A time it cannot read keeps the dialog open, with the text and the
    // focus in its field.
    if (!showReasons()) {
      // The focus goes to the first unreadable field, the same one whose reason showReasons has
      // just put up.
      for (const auto& [edit, why] : timeFields)
        if (!edit->readable()) {
          edit->setFocus();
          break;
        }
      return;
    }
    double durationMs = parseTime(duration->text().toStdString());
    const double stopMs = parseTime(stop->text().toStdString());
    // A stop time wins over the typed duration and is measured from the moment of the click: OK at
    // 14:50:00 with 15:00:00 gives 600000 ms.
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
      // Zero is stored as empty text, the form that marks a stop time as not used.
      c.stopTime = stopMs > 0 ? hmsText(stopMs).toStdString() : std::string();
      c.format = formatText;
      c.reverse = reversed;
      c.displayZeroWhenStopped = showZero;
      c.warnSeconds = warnSeconds;
      c.blinkSeconds = blinkSeconds;
      c.warnColour = warnColour.toStdString();
      c.blinkColour = blinkColour.toStdString();
      c.atZero = zeroText;
      // A stopped countdown goes back to its start, so the new duration applies in full. A running
      // one keeps the time it has already counted.
      if (!c.running) c.elapsed = 0;
    });
    dialog.accept();
  });
  runModal(dialog);
}

}  // namespace brv::titleedit
