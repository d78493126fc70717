// Every modal dialog, message box and menu of the program runs through
// these. Each is a real widget (never a platform dialog) that is the
// application's active modal widget, or active popup, while it runs, so a
// test script can picture, answer and close it like a user would.
#pragma once

#include <QMessageBox>
#include <QPoint>
#include <QString>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace brv {

// Runs the dialog application-modal and returns its result code.
int runModal(QDialog& dialog);

// A message box with the given buttons; the button that closed it.
QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QWidget* parent = nullptr);

// Shows the menu at a global position and waits for a choice; the chosen
// action or null.
QAction* runMenu(QMenu& menu, const QPoint& globalPos);

}  // namespace brv
