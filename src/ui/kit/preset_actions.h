// The preset actions shared by menus, the single-instance hand-over and
// start-up.
#pragma once

#include <QList>
#include <QString>

namespace brv {

// Opens a preset; shows "Unable to open preset: <reason>" on failure.
void presetOpenFile(const QString& path);
// Opens the Last Preset, or shows "No last preset yet".
void presetLast();
// Opens preset files and reports other files as unsupported; the number of
// files taken.
int openFiles(const QList<QString>& paths);
// Passes the platform's file-open events to openFiles.
void installFileOpenHandler();

}  // namespace brv
