// Rows of a list that keep to the list's width: a text too long for its row
// is elided where `mode` says (with Qt::ElideMiddle its start and its end,
// such as a duration, stay in sight) instead of running past the edge
// behind a sideways scroll bar.
#pragma once

#include <Qt>

class QAbstractItemView;

namespace brv {

// Puts the view's own rows delegate in place (the view must not have one
// of its own) and turns off its horizontal scroll bar.
void keepRowsToWidth(QAbstractItemView* view, Qt::TextElideMode mode);

}  // namespace brv
