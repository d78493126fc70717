// The Layer Designer: one tool window per input that arranges the input's
// layers by hand over its live picture, with a toolbar for exact pixel
// values, the border, quarter turns, locks, and undo and redo. Edits go
// straight into the store; the window adds its own undo history (100
// steps) and keeps the locked layers in the preset blob "layerLocks".
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace brv {

class Engine;

namespace layers {
class Canvas;
}

// Opens (or raises) the designer of the input; nothing for an unknown key.
void openDesigner(Engine& engine, const std::string& key);
// Opens the designer of the preview input when one of its layers shows an
// input, else of the first input with such a layer, else of the preview.
void openDesignerForPreview(Engine& engine);
// The open designer window of the input, or null.
QWidget* designerWindow(const std::string& key);
void closeDesigners();

// Makes the live picture under the canvas; tests replace it.
std::function<QWidget*(Engine& engine, const std::string& key, QWidget* parent)>&
designerPictureView();

// The locked layer indices of the input kept in the "layerLocks" blob;
// elements that are not numbers or booleans are skipped.
std::vector<int> readLayerLocks(const std::string& key);

}  // namespace brv
