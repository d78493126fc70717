// The List panel of the bottom area: edits the items of one "List" input
// (check boxes, add, remove, move) and drives its playback.
#pragma once

class QWidget;

namespace brv {

// Builds the panel, follows the store and fills it once.
QWidget* createListPanel(QWidget* parent);

}  // namespace brv
