/*
 * Routes the main window's keys to a page and lends a page's own view to the Interact window.
 * openInteract moves the single view into a dialog, and the dialog's finished handler moves it
 * back off screen, so the source's interactWindow and the page's interactive flag must change
 * together with the view's parent.
 */
#include "sources/browser/ui/page_input.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWheelEvent>
#include <algorithm>

#include "app/store.h"
#include "sources/browser/browser_page.h"
#include "sources/browser/web_browser_source.h"
#include "ui/main_window.h"

namespace brv::browser {

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  MainWindow* main = MainWindow::instance();
  // An application-wide filter also sees events for objects that are not widgets and for other
  // windows; false lets those pass on untouched.
  if (!widget || !main || widget->window() != main) return false;
  if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
      qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget))
    return false;
  for (const auto& [key, source] : browserSources())
    if (source->keyboardEnabled) return forwardInput(*source, event, QPointF(0, 0));
  return false;
}

void openInteract(WebBrowserSource& source) {
  if (source.interactWindow) {
    source.interactWindow->raise();
    source.interactWindow->activateWindow();
    return;
  }
  QWebEngineView* view = source.view();
  if (!view) return;
  auto* dialog = new QDialog(MainWindow::instance());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const InputState* input = std::as_const(Store::get()).input(source.key);
  dialog->setWindowTitle(QStringLiteral("Interact: %1")
                             .arg(input ? QString::fromStdString(input->title)
                                        : QStringLiteral("Web Browser")));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);

  view->hide();
  // Off screen, fitViewToSize zooms by 1 / ratio (0.5 on a display of ratio 2); here the page is
  // shown at normal size.
  source.page()->setZoomFactor(1.0);
  view->setAttribute(Qt::WA_DontShowOnScreen, false);
  layout->addWidget(view);
  view->show();

  dialog->resize(std::min(source.width(), 1600), std::min(source.height(), 900));
  dialog->setEnabled(source.mouseEnabled || source.keyboardEnabled);
  source.interactWindow = dialog;
  source.page()->interactive = true;

  QPointer<QWebEngineView> guardedView = view;
  const std::string key = source.key;
  QObject::connect(dialog, &QDialog::finished, view, [guardedView, key] {
    if (!guardedView) return;
    WebBrowserSource* owner = findBrowserSource(key);
    // The source is looked up again by key, because it may be gone or hold another view by the
    // time the dialog closes.
    if (!owner || owner->view() != guardedView) return;
    owner->page()->interactive = false;
    owner->interactWindow = nullptr;
    // The dialog deletes itself and its children on closing, so the view has to leave it first.
    guardedView->setParent(nullptr);
    guardedView->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    guardedView->setAttribute(Qt::WA_DontShowOnScreen, true);
    guardedView->show();
    // fitViewToSize does nothing while interactWindow is set, so this relies on the reset above.
    QTimer::singleShot(0, guardedView, [key] {
      if (WebBrowserSource* s = findBrowserSource(key)) s->fitViewToSize();
    });
  });
  dialog->show();
}

}  // namespace brv::browser
