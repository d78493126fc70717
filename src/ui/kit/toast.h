// A short message over the main window that disappears by itself.
#pragma once

#include <QString>

namespace brv {

void showToast(const QString& text, int ms);

}  // namespace brv
