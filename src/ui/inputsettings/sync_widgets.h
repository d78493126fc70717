// How the refresh steps of the settings pages show a value without writing
// it back and without overwriting what the operator is doing.
#pragma once

#include <QString>
#include <string>

class QComboBox;
class QLineEdit;

namespace brv {

// Sets the text unless the field has the keyboard focus or shows it.
void syncLineEdit(QLineEdit* edit, const QString& text);
// Selects, with signals blocked, the first item whose data is `value`, else
// the first whose text is; a value neither holds is added as `shown` (the
// value when empty) and selected, as selectStoredValue does. Leaves the
// combo alone while it has the focus with its list open.
void syncCombo(QComboBox* combo, const QString& value, const QString& shown = {});
// syncCombo for an input picker: a stored key no input of the list has is
// added as selectStoredInput shows it.
void syncInputCombo(QComboBox* combo, const QString& key);
// Refills an input picker: `first` (empty data), then every other input of
// the production as "number title" with its key; keeps the selection by
// data, else selects the first item. Signals blocked.
void refillInputList(QComboBox* combo, const std::string& ownKey, const QString& first);

// A number in its shortest form with up to 6 significant digits.
QString shortNumber(double v);

}  // namespace brv
