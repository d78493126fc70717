// Small helpers the show-control windows share: the font of the on-air
// figures, an input combo box filled from the production, the signature of
// the input list (to refill such boxes only when it changed) and the
// editable combo box of function names.
#pragma once

#include <QFont>
#include <QString>
#include <string>

class QComboBox;

namespace brv::show {

// "Helvetica Neue", "Segoe UI" or "Arial" (Liberation Sans here, whose
// digits are all one width) at `pixelSize` (at least 1).
QFont displayFont(int pixelSize, bool bold);
// The none item (data ""), then "<number> <title>" per input (data its key);
// selects the input `ref` names, or adds "⚠ <ref>" when it names none.
// Emits no signal of the box.
void fillInputs(QComboBox* box, const std::string& ref, const QString& noneLabel);
// Changes when an input is added, removed, reordered, renumbered or retitled.
std::string inputsSignature();
// An editable combo box of every catalogued function name, sorted, with a
// completer that matches anywhere in a name.
QComboBox* functionCombo();

}  // namespace brv::show
