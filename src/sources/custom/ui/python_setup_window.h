// The set-up window of Custom inputs' Python: checks for numpy and Pillow,
// names the Debian packages, and otherwise makes the own environment and
// installs what is missing and the extra packages.
#pragma once

#include <QString>

class QWidget;

namespace brv::custom {

// Opens the window (modeless) and returns at once; `packages` (names
// separated by blanks or commas) join the window's extra packages.
void openPythonSetup(const QString& packages, QWidget* parent = nullptr);

}  // namespace brv::custom
