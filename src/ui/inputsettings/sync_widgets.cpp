/*
 * Carries stored values into line edits and combos, touching a widget only when the operator is
 * not busy with it. A combo value is looked up by item data first and by item text second, and the
 * match goes to the stored-choice helpers, which do the selecting. Combo changes run with signals
 * blocked, so connected handlers do not take them for a choice.
 */
#include "ui/inputsettings/sync_widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/store.h"
#include "ui/kit/stored_choice.h"

namespace brv {

void syncLineEdit(QLineEdit* edit, const QString& text) {
  if (!edit || edit->hasFocus() || edit->text() == text) return;
  edit->setText(text);
}

namespace {

bool listShown(const QComboBox* combo) {
  return combo->hasFocus() && combo->view() && combo->view()->isVisible();
}

}  // namespace

void syncCombo(QComboBox* combo, const QString& value, const QString& shown) {
  if (!combo || listShown(combo)) return;
  int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) index = combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
  const QSignalBlocker block(combo);
  if (index < 0) {
    selectStoredValue(combo, value, shown);
    return;
  }
  // The item found is handed over as the helper reads items, so that an
  // item added for an earlier value goes.
  const QVariant data = combo->itemData(index);
  // An item added without data has an invalid QVariant, so its text stands in: the tally number
  // "5" is handed over as "5".
  selectStoredValue(combo, data.isValid() ? data : QVariant(combo->itemText(index)));
}

void syncInputCombo(QComboBox* combo, const QString& key) {
  if (!combo || listShown(combo)) return;
  const QSignalBlocker block(combo);
  selectStoredInput(combo, key);
}

void refillInputList(QComboBox* combo, const std::string& ownKey, const QString& first) {
  if (!combo) return;
  const QSignalBlocker block(combo);
  // Read before clear(), which drops the item holding it.
  const QString remembered = combo->currentData().toString();
  combo->clear();
  combo->addItem(first, QString());
  for (const auto& in : std::as_const(Store::get().production.inputs)) {
    if (in.key == ownKey) continue;
    combo->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                   QString::fromStdString(in.key));
  }
  const int index = combo->findData(remembered, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
  combo->setCurrentIndex(index >= 0 ? index : 0);
}

// For example, 0.30000000000000004 gives "0.3" and 1234567 gives "1.23457e+06".
QString shortNumber(double v) { return QString::number(v, 'g', 6); }

}  // namespace brv
