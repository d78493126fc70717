#include "ui/kit/time_spin_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>
#include <optional>

#include "engine/params.h"

namespace brv {

namespace {

std::optional<double> typedSeconds(const QString& text) {
  const std::optional<double> ms = readTimeValue(text.toStdString());
  if (!ms) return std::nullopt;
  return *ms / 1000;
}

// Whole seconds as hh:mm:ss, for the bounds a refusal names.
QString hms(double seconds) {
  const auto s = static_cast<long long>(std::floor(seconds));
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TimeSpinBox::TimeSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  // The value changes when the typing ends, so a text on its way ("1:3" of
  // "1:30") is never taken for what it is not.
  setKeyboardTracking(false);
  connect(lineEdit(), &QLineEdit::textEdited, this, &TimeSpinBox::typed);
}

QString TimeSpinBox::refusal(const QString& text) const {
  const QString typed = text.trimmed();
  if (typed.isEmpty())
    return QStringLiteral("A duration is needed: use %1").arg(QLatin1String(kTimeForms));
  const std::optional<double> seconds = typedSeconds(typed);
  if (!seconds)
    return QStringLiteral("Not a duration: \"%1\" (use %2)")
        .arg(typed.left(40), QLatin1String(kTimeForms));
  if (*seconds > maximum())
    return QStringLiteral("\"%1\" is longer than %2, the most this takes")
        .arg(typed.left(40), hms(maximum()));
  if (*seconds < minimum())
    return QStringLiteral("\"%1\" is shorter than %2, the least this takes")
        .arg(typed.left(40), hms(minimum()));
  return {};
}

QValidator::State TimeSpinBox::validate(QString& text, int&) const {
  // Never Invalid: what the operator types stays in the box as typed.
  return refusal(text).isEmpty() ? QValidator::Acceptable : QValidator::Intermediate;
}

double TimeSpinBox::valueFromText(const QString& text) const {
  return typedSeconds(text.trimmed()).value_or(value());
}

void TimeSpinBox::fixup(QString&) const {
  // Nothing is taken out of a text (the spin box would drop a locale's
  // group separator: "1.5" would become "15" where that is the point).
}

// The reason is told after the box has shown its value again, so that
// whoever shows it sees the box as it stays.
void TimeSpinBox::keyPressEvent(QKeyEvent* event) {
  const bool ends = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QString why = ends ? refusal(lineEdit()->text()) : QString();
  QDoubleSpinBox::keyPressEvent(event);
  if (!why.isEmpty()) Q_EMIT refused(why);
}

void TimeSpinBox::focusOutEvent(QFocusEvent* event) {
  const QString why = refusal(lineEdit()->text());
  QDoubleSpinBox::focusOutEvent(event);
  if (!why.isEmpty()) Q_EMIT refused(why);
}

}  // namespace brv
