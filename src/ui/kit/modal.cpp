#include "ui/kit/modal.h"

#include <QDialog>
#include <QMenu>

namespace brv {

int runModal(QDialog& dialog) {
  dialog.setWindowModality(Qt::ApplicationModal);
  return dialog.exec();
}

QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QWidget* parent) {
  QMessageBox box(icon, title, text, buttons, parent);
  const int result = runModal(box);
  // A box closed without a button answers Escape's button, or nothing.
  return box.clickedButton() ? box.standardButton(box.clickedButton())
                             : static_cast<QMessageBox::StandardButton>(result);
}

QAction* runMenu(QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); }

}  // namespace brv
