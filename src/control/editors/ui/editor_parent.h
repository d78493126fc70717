// The window the control editors open over: the application's active
// window, or the main window when none is active (null before it exists).
#pragma once

class QWidget;

namespace brv {

QWidget* editorParent();

}  // namespace brv
