// The List panel of the bottom area: edits the items of one "List" input
// (check boxes, add, remove, move) and drives its playback.
#pragma once

class QWidget;

namespace brv {

class Engine;

// Builds the panel, follows the store and fills it once; it plays the list
// through the engine's playback.
QWidget* createListPanel(Engine& engine, QWidget* parent);

}  // namespace brv
