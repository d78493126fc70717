#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace brv::test {

// The top-level windows as they stand now, each by a guarded pointer. A walk
// that closes or deletes a window, or processes events, can have the windows
// after it deleted under it (a window's dialogs go with it, a closed window
// or one deleted by a pending event): those read null, never freed memory.
inline QList<QPointer<QWidget>> topLevelWindows() {
  QList<QPointer<QWidget>> out;
  for (QWidget* w : QApplication::topLevelWidgets()) out << w;
  return out;
}

}  // namespace brv::test
