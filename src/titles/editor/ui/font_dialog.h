// The font dialog of the Title Editor: family, weight, style, underline,
// strikethrough, size and line spacing of one text field, with a preview.
#pragma once

#include <QFont>
#include <functional>

#include "titles/editor/title_edit_ops.h"

class QWidget;

namespace brv::titleedit {

// Runs the dialog on `value`; onApply runs on "Apply" and once after "OK".
void fontDialog(QWidget* editor, FontValue& value, const std::function<void(const FontValue&)>& onApply);
// The preview's font of a value (30 px, fallback families).
QFont previewFont(const FontValue& value);

}  // namespace brv::titleedit
