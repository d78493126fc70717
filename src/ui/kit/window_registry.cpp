#include "ui/kit/window_registry.h"

#include <QApplication>
#include <QEvent>
#include <QSet>
#include <QWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "ui/kit/toast.h"

namespace brv {

QString comingInNextBuild(const QString& id) { return id + ": coming in the next build"; }

namespace {

QSet<QWidget*> shownWindows() {
  QSet<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) shown.insert(w);
  return shown;
}

// Gives a window its own modality back once it is closed, for a window that
// lives on hidden and opens again later.
class ModelessAgain : public QObject {
 public:
  explicit ModelessAgain(QWidget* window) : QObject(window) { window->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched == parent()) {
      static_cast<QWidget*>(watched)->setWindowModality(Qt::NonModal);
      deleteLater();
    }
    return false;
  }
};

// A window opened from a modal dialog would stand behind it, blocked until
// the dialog closes: it is shown modal itself, over the dialog, and the
// operator comes back to the dialog by closing it.
void standOverModal(QWidget* window) {
  if (window->windowModality() != Qt::NonModal || window->windowType() == Qt::ToolTip) return;
  window->hide();
  window->setWindowModality(Qt::ApplicationModal);
  window->show();
  new ModelessAgain(window);
  window->raise();
  window->activateWindow();
}

}  // namespace

void openDialogByName(const QString& id) {
  QWidget* modal = QApplication::activeModalWidget();
  const QSet<QWidget*> before = modal ? shownWindows() : QSet<QWidget*>();
  if (!DialogRegistry::open(id)) {
    showToast(comingInNextBuild(id), 2500);
    return;
  }
  if (!modal) return;
  // The window the id names, when its feature says which it is, was
  // perhaps open already, behind the dialog, and only raised.
  QWidget* named = nullptr;
  const auto getter = DialogRegistry::windows().find(id);
  if (getter != DialogRegistry::windows().end() && getter->second)
    named = qobject_cast<QWidget*>(getter->second());
  for (QWidget* w : shownWindows())
    if ((!before.contains(w) || w == named) && w != modal && !w->isAncestorOf(modal))
      standOverModal(w);
}

void openSettings(const QString& page) {
  if (const auto& open = UiCatalog::openSettings())
    open(page);
  else
    showToast(comingInNextBuild("settings"), 2500);
}

void openSettingsSaying(const QString& page, const QString& text, int ms) {
  openSettings(page);
  const QWidget* over = nullptr;
  const auto getter = DialogRegistry::windows().find(QString::fromLatin1(kSettingsWindowId));
  if (getter != DialogRegistry::windows().end() && getter->second)
    over = qobject_cast<QWidget*>(getter->second());
  showToast(text, ms, over);
}

void toggleDialogByName(const QString& id) {
  if (!DialogRegistry::toggle(id)) showToast(comingInNextBuild(id), 2500);
}

}  // namespace brv
