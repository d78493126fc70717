/*
 * Picks the parent window for an editor afresh on each call.
 */
#include "control/editors/ui/editor_parent.h"

#include <QApplication>

#include "ui/main_window.h"

namespace brv {

QWidget* editorParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return MainWindow::instance();
}

}  // namespace brv
