// Showing a stored value in a combo box of choices: the item that holds the
// value is selected, and a value the list does not know (written by an
// older or newer build, by hand, or by a remote caller) is added and
// selected, so that the window shows what is stored and OK keeps it,
// rather than the first choice taking its place unasked.
#pragma once

#include <QString>
#include <QVariant>

class QComboBox;

namespace brv {

// Selects the item whose data is `value` (exactly, letter case counting),
// or, for an item that carries no data, whose text is. A value no item
// holds is added at the end, shown as `shown` (the value's text when
// empty), and selected; an empty or null value selects the first item
// instead. An item added so for an earlier value goes once another item is
// selected here. Returns the index selected (-1 for an empty list). Emits
// the box's signals as setCurrentIndex does.
int selectStoredValue(QComboBox* combo, const QVariant& value, const QString& shown = {});

// Whether the item at `index` was added by selectStoredValue for a value
// the list did not know.
bool isAddedStoredValue(const QComboBox* combo, int index);

// What a chooser of inputs writes after a stored input key (or number or
// title) that no input of its list has: " (no such input)".
QString noSuchInputSuffix();

// How a stored input reference that no input of the production answers
// to is named: a number or title as it is stored followed by
// noSuchInputSuffix(); an input's own key (a generated identifier, long
// and unreadable) as "(missing input " with its first eight characters and
// an ellipsis, ")".
QString missingInputText(const QString& reference);

// selectStoredValue for a chooser whose items carry input keys: a stored
// key no item holds is added as it is stored when it names an input of the
// production by number or title, else as missingInputText says, with the
// whole stored reference as the item's tooltip.
int selectStoredInput(QComboBox* combo, const QString& key);

}  // namespace brv
