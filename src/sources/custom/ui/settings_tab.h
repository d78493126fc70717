// The Input Settings tab "Custom" of a Custom input: its script, size and
// rate, the Python interpreter, the status line, the ports grid, the
// controls and the log.
#pragma once

#include <string>

class QWidget;

namespace brv::custom {

// A scroll area that owns all its widgets, its timer and its connections.
QWidget* settingsTab(const std::string& key);
// Asks for the interpreter's path (empty: automatic) and stores it.
void editInterpreter(QWidget* parent);

}  // namespace brv::custom
