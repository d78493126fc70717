// Files handed to the application (dropped, opened from the desktop, a
// second start's arguments, the test harness): presets are opened after
// the question about unsaved changes, media become new inputs.
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "state/function_call.h"

namespace brv {

// The input type of a media file or folder ("Video", "AudioFile", "Image",
// "Title", "PowerPoint", "Photos"), or empty.
QString inputTypeForFile(const QString& path);
// What runs the "AddInput" calls: the engine's functions, which src/main.cpp
// hands in (tests set their own); without one a file is not added. It
// throws to fail a call.
using FileFunctionRunner = std::function<void(const FunctionCall&)>;
void setFileFunctionRunner(FileFunctionRunner runner);
// Handles each path; the number handed to an action.
int openFiles(const QList<QString>& paths);
// Passes the platform's file-open events to openFiles.
void installFileOpenHandler();

}  // namespace brv
