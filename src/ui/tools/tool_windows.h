// What the tool windows share: keeping each window single, a read-only
// table and its flicker-free filler, durations as hh:mm:ss, and opening a
// file's folder on the desktop.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTableWidget;

namespace brv {

class Window;

// When `slot` holds a window, raises and activates it and returns null;
// otherwise stores and returns what `factory` builds.
Window* raiseOrCreate(QPointer<Window>& slot, const std::function<Window*()>& factory);

// A table without rows: one column per header, whole-row single selection,
// no editing, the last column stretched, rows 20 pixels high.
QTableWidget* makeTable(const QStringList& headers);

// Sets the rows, touching only cells whose text changed (so selection and
// scrolling survive); the table's tooltip is `emptyTip` when there are none.
void fillTable(QTableWidget* table, const std::vector<QStringList>& rows, const QString& emptyTip);

// "01:02:05"; negative counts as 0, hours are not wrapped.
QString formatHms(double ms);

// Opens the folder of `path` with the desktop's file manager. Replaceable
// so tests see the call instead of a file manager.
using FolderOpener = std::function<void(const QString& folder)>;
FolderOpener& folderOpener();
void showInFolder(const QString& path);

}  // namespace brv
