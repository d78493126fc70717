#include "ui/kit/modal.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace brv {

namespace {

ModalAnswerer& answerer() {
  static ModalAnswerer a;
  return a;
}

// Hands the widget to the answerer once its event loop runs.
void armAnswerer(QWidget& modal) {
  if (!answerer()) return;
  QPointer<QWidget> guard(&modal);
  QTimer::singleShot(0, &modal, [guard] {
    if (guard && answerer()) answerer()(*guard);
  });
}

// Records the entry chosen anywhere in the menu's tree for as long as
// `scope` lives, so a menu shown again later never writes to an old record.
void watchMenu(QMenu& menu, QPointer<QAction>* chosen, QObject& scope) {
  QObject::connect(&menu, &QMenu::triggered, &scope, [chosen](QAction* a) { *chosen = a; });
  for (QAction* a : menu.actions())
    if (QMenu* sub = a->menu()) watchMenu(*sub, chosen, scope);
}

QString runFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

int runModal(QDialog& dialog) {
  dialog.setWindowModality(Qt::ApplicationModal);
  armAnswerer(dialog);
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

QAction* runMenu(QMenu& menu, const QPoint& globalPos) {
  QPointer<QAction> chosen;
  QObject scope;
  watchMenu(menu, &chosen, scope);
  armAnswerer(menu);
  QAction* result = menu.exec(globalPos);
  return result ? result : chosen.data();
}

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir,
                       const QString& filter) {
  QFileDialog dialog(parent, caption, dir, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return runFileDialog(dialog);
}

QStringList chooseOpenFiles(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) {
  QFileDialog dialog(parent, caption, dir, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (runModal(dialog) != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& file,
                       const QString& filter, QString* selectedFilter) {
  QFileDialog dialog(parent, caption, file, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
  const QString path = runFileDialog(dialog);
  if (selectedFilter && !path.isEmpty()) *selectedFilter = dialog.selectedNameFilter();
  return path;
}

QString chooseDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  QFileDialog dialog(parent, caption, dir);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  return runFileDialog(dialog);
}

void setModalAnswerer(ModalAnswerer a) { answerer() = std::move(a); }

bool clickModalButton(QWidget& modal, const QString& text) {
  for (QAbstractButton* b : modal.findChildren<QAbstractButton*>()) {
    if (b->isVisible() && QString(b->text()).remove('&') == text) {
      b->click();
      return true;
    }
  }
  return false;
}

bool chooseMenuPath(QMenu& menu, const QString& path) {
  QMenu* current = &menu;
  const QStringList parts = path.split('|');
  for (int i = 0; i < parts.size(); ++i) {
    QAction* found = nullptr;
    for (QAction* a : current->actions())
      if (!a->isSeparator() && a->text() == parts[i]) found = a;
    if (!found) return false;
    if (i + 1 < parts.size()) {
      if (!found->menu()) return false;
      current = found->menu();
      continue;
    }
    if (!found->isEnabled()) return false;
    menu.close();
    found->trigger();
    return true;
  }
  return false;
}

}  // namespace brv
