#include "ui/kit/number_spin_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>
#include <optional>

#include "engine/params.h"

namespace brv {

namespace {

std::optional<double> typedNumber(const QString& text) {
  const std::optional<double> read = readNumberValue(text.toStdString());
  if (!read) return std::nullopt;
  return std::round(*read);
}

}  // namespace

NumberSpinBox::NumberSpinBox(QWidget* parent) : QSpinBox(parent) {
  // The value changes when the typing ends, so a number on its way is never
  // taken for what it is not.
  setKeyboardTracking(false);
}

QString NumberSpinBox::typedPart(const QString& text) const {
  QString typed = text;
  if (!prefix().isEmpty() && typed.startsWith(prefix())) typed.remove(0, prefix().size());
  if (!suffix().isEmpty() && typed.endsWith(suffix())) typed.chop(suffix().size());
  return typed.trimmed();
}

QString NumberSpinBox::refusal(const QString& text) const {
  const QString typed = typedPart(text);
  const QString unit = suffix().trimmed();
  if (typed.isEmpty()) return QStringLiteral("A number is needed");
  const std::optional<double> value = typedNumber(typed);
  if (!value) return QStringLiteral("Not a number: \"%1\"").arg(typed.left(40));
  if (*value < minimum() || *value > maximum())
    return QStringLiteral("\"%1\" is outside %2 to %3%4")
        .arg(typed.left(40))
        .arg(minimum())
        .arg(maximum())
        .arg(unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
  return {};
}

QValidator::State NumberSpinBox::validate(QString& text, int&) const {
  // Never Invalid: what the operator types stays in the box as typed.
  return refusal(text).isEmpty() ? QValidator::Acceptable : QValidator::Intermediate;
}

int NumberSpinBox::valueFromText(const QString& text) const {
  const std::optional<double> number = typedNumber(typedPart(text));
  return number ? static_cast<int>(*number) : value();
}

void NumberSpinBox::fixup(QString&) const {
  // Nothing is taken out of a text (the spin box would drop a locale's
  // group separator: "1.5" would become "15" where that is the point).
}

// The reason is told after the box has shown its value again.
void NumberSpinBox::keyPressEvent(QKeyEvent* event) {
  const bool ends = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QString why = ends ? refusal(lineEdit()->text()) : QString();
  QSpinBox::keyPressEvent(event);
  if (!why.isEmpty()) Q_EMIT refused(why);
}

void NumberSpinBox::focusOutEvent(QFocusEvent* event) {
  const QString why = refusal(lineEdit()->text());
  QSpinBox::focusOutEvent(event);
  if (!why.isEmpty()) Q_EMIT refused(why);
}

}  // namespace brv
