// The Multi-Box Layouts window: the catalogue with a live preview, an input
// chooser per box and the layout options; it creates a new Colour input
// showing the chosen inputs, or re-arranges an existing input's layers with
// a morph. At most one exists.
#pragma once

#include <string>

class QWidget;

namespace brv {
class Engine;
}

namespace brv::workspace {

// Opens the window (arranging the input when the key is not empty), or
// raises it and selects the input as the target. The window adds and
// arranges inputs through `engine`.
void openLayouts(Engine& engine, const std::string& inputKey);
void closeLayouts();
QWidget* layoutsWindow();

}  // namespace brv::workspace
