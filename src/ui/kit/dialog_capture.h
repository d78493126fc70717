// A diagnostic switch: opens a window by id a moment after start-up, then
// saves a picture of every visible dialog, prints its title and closes it.
#pragma once

#include <QString>

namespace brv {

// `list` is "window id[,picture file]"; nothing happens when it holds no
// id. After `openMs` the window opens through the window registry; `grabMs`
// later each visible dialog is saved (when a file is named), reported on
// standard output as "[<tag>-dialog] <title> saved|not saved" and closed.
void armDialogCapture(const QString& list, const char* tag, int openMs = 2500, int grabMs = 1200);

}  // namespace brv
