// A titled section in a menu. The application style sheet draws a menu's
// separators itself and leaves out the text of a titled one, so a section
// title is an entry of its own: a label that cannot be chosen, in the
// menu's colours.
#pragma once

#include <QString>

class QAction;
class QMenu;

namespace brv {

// Appends the title `text` to `menu`; the returned action holds the label.
QAction* addMenuSection(QMenu& menu, const QString& text);

}  // namespace brv
