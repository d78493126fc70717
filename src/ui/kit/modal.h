// Every modal dialog, message box, file dialog and menu of the program runs
// through these. Each is a real widget (never a platform dialog) that is the
// application's active modal widget, or active popup, while it runs, so a
// test script can picture, answer and close it like a user would, and a
// unit test can answer it through `setModalAnswerer`.
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace brv {

// Runs the dialog application-modal and returns its result code.
int runModal(QDialog& dialog);

// For a window that must go (its input removed, the show replaced) while a
// dialog or menu opened over it runs: the code that opened it still uses
// the window, and a dialog on its stack is the window's child. Ends every
// modal loop running over `window` (a dialog is rejected, a menu closed),
// and every one opened over those, and has the window deleted once the
// last of them has returned. False, doing nothing, when none runs over it.
bool deleteOnceModalsReturn(QWidget& window);

// A message box with the given buttons; the button that closed it.
// `prepare` is handed the box before it runs.
QMessageBox::StandardButton showMessage(QMessageBox::Icon icon, const QString& title,
                                        const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QWidget* parent = nullptr,
                                        const std::function<void(QMessageBox&)>& prepare = {});

// Shows the menu at a global position and waits for a choice; the chosen
// action (also one of a submenu) or null.
QAction* runMenu(QMenu& menu, const QPoint& globalPos);

// File dialogs, Qt's own widgets, opened at kFileDialogSize (within their
// screen) so that their columns show whole. An empty text when cancelled.
inline constexpr QSize kFileDialogSize{900, 560};
QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter);
// Several existing files, in the dialog's order; empty when cancelled.
QStringList chooseOpenFiles(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter);
// `selectedFilter` is preselected on entry and holds the picked filter on
// return.
QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& file,
                       const QString& filter, QString* selectedFilter = nullptr);
QString chooseDirectory(QWidget* parent, const QString& caption, const QString& dir);

// The colour dialog, Qt's own widget in the theme's colours, whatever the
// widget that asks is styled like; `alpha` offers the alpha channel. An
// invalid colour when cancelled.
QColor chooseColour(QWidget* parent, const QColor& initial, const QString& title,
                    bool alpha = false);

// Answers modal widgets instead of a user: called with each dialog or menu
// once it runs its own event loop; it may click, type, trigger and close.
// An empty function restores the user.
using ModalAnswerer = std::function<void(QWidget& modal)>;
void setModalAnswerer(ModalAnswerer answerer);

// Helpers for answerers. Clicks the visible button whose text is `text`
// (false when none); triggers the menu entry at a "|"-separated path of
// entry texts and closes the menu (false when not found).
bool clickModalButton(QWidget& modal, const QString& text);
bool chooseMenuPath(QMenu& menu, const QString& path);

}  // namespace brv
