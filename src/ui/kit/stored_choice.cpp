#include "ui/kit/stored_choice.h"

#include <QComboBox>
#include <QUuid>
#include <utility>

#include "app/store.h"

namespace brv {

namespace {

// Marks an item added for a stored value the list did not know.
constexpr int kAddedRole = Qt::UserRole + 0x5C;

bool holds(const QComboBox* combo, int index, const QVariant& value) {
  const QVariant data = combo->itemData(index);
  if (!data.isValid()) return combo->itemText(index) == value.toString();
  if (data.typeId() == QMetaType::QString || value.typeId() == QMetaType::QString)
    return data.toString() == value.toString();
  return data == value;
}

bool emptyValue(const QVariant& value) {
  return !value.isValid() || value.isNull() ||
         (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

}  // namespace

bool isAddedStoredValue(const QComboBox* combo, int index) {
  return combo && combo->itemData(index, kAddedRole).toBool();
}

int selectStoredValue(QComboBox* combo, const QVariant& value, const QString& shown) {
  if (!combo) return -1;
  int at = -1;
  for (int i = 0; i < combo->count() && at < 0; ++i)
    if (holds(combo, i, value)) at = i;
  // What was added for an earlier value is no choice of the list's.
  for (int i = combo->count() - 1; i >= 0; --i)
    if (i != at && isAddedStoredValue(combo, i)) {
      combo->removeItem(i);
      if (at > i) --at;
    }
  if (at < 0 && emptyValue(value)) {
    at = combo->count() > 0 ? 0 : -1;
  } else if (at < 0) {
    combo->addItem(shown.isEmpty() ? value.toString() : shown, value);
    at = combo->count() - 1;
    combo->setItemData(at, true, kAddedRole);
  }
  combo->setCurrentIndex(at);
  return at;
}

QString noSuchInputSuffix() { return QStringLiteral(" (no such input)"); }

QString missingInputText(const QString& reference) {
  if (!QUuid::fromString(reference).isNull())
    return QStringLiteral("(missing input %1\u2026)").arg(reference.left(8));
  return reference + noSuchInputSuffix();
}

int selectStoredInput(QComboBox* combo, const QString& key) {
  // A number or title that names an input is shown as it is stored: the
  // input is there, only not under that key.
  const bool named = key.isEmpty() || std::as_const(Store::get()).resolve(key.toStdString());
  const int at = selectStoredValue(combo, key, named ? key : missingInputText(key));
  if (at >= 0 && !named && isAddedStoredValue(combo, at))
    combo->setItemData(
        at,
        QStringLiteral("No input of the production answers to \"%1\"; it is kept as stored")
            .arg(key),
        Qt::ToolTipRole);
  return at;
}

}  // namespace brv
