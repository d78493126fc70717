// Input driving: synthetic mouse, wheel and key events, clicks, typing,
// combo box choices and focus, delivered synchronously to real widgets.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPointingDevice>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "updater/harness/test_api.h"
#include "updater/harness/ui/widgets.h"

namespace brv {

namespace {

using harness::descendants;

// Sends one mouse event at a window point to `target`.
void sendMouse(QWidget* window, QWidget* target, QEvent::Type type, const QPoint& windowPos,
               Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  // A mouse event carries the point relative to the target, to the window and to the desktop. For
  // a child at (100,50), the window point (130,60) becomes the local point (30,10).
  const QPointF local =
      target == window ? QPointF(windowPos) : QPointF(target->mapFrom(window, windowPos));
  const QPointF global = target->mapToGlobal(local);
  QMouseEvent event(type, local, QPointF(windowPos), global, button, buttons, mods,
                    QPointingDevice::primaryPointingDevice());
  // Delivered before this returns, so the target's handlers may already have deleted it. Callers
  // therefore hold it in a QPointer and check that before the next event.
  QApplication::sendEvent(target, &event);
}

}  // namespace

QString TestApi::mouse(const QString& title, int x, int y, const QString& action,
                       const QString& modifiers) {
  QWidget* window = harness::findWindow(title);
  if (!window) return {};
  const QPoint at(x, y);
  QPointer<QWidget> target = harness::targetAt(window, at);
  // Read before any event is sent, because the target may be gone afterwards. An unknown action
  // sends nothing and still returns the class, which tells a script what lies at a point.
  const QString className = target->metaObject()->className();
  const Qt::KeyboardModifiers mods = harness::parseModifiers(modifiers);
  const Qt::MouseButton button = action == "right" ? Qt::RightButton : Qt::LeftButton;
  const bool press =
      action == "press" || action == "click" || action == "dblclick" || action == "right";
  const bool release =
      action == "release" || action == "click" || action == "dblclick" || action == "right";
  // The order of these steps is the order of the events. "click" is a press and a release, "right"
  // the same with the right button, and "dblclick" adds the double-click event after both.
  if (press && target)
    sendMouse(window, target, QEvent::MouseButtonPress, at, button, button, mods);
  // The move reports the left button as held when an earlier call sent "press", so press, move and
  // release in separate calls act as one drag. The event's own button is none, as Qt expects for
  // moves.
  if (action == "move" && target)
    sendMouse(window, target, QEvent::MouseMove, at, Qt::NoButton,
              mouseDown_ ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(Qt::NoButton), mods);
  if (release && target)
    sendMouse(window, target, QEvent::MouseButtonRelease, at, button, Qt::NoButton, mods);
  if (action == "dblclick" && target)
    sendMouse(window, target, QEvent::MouseButtonDblClick, at, button, button, mods);
  // Kept between calls. Only "press" and "release" change it; a click is complete in itself and
  // leaves it alone.
  if (action == "press") mouseDown_ = true;
  if (action == "release") mouseDown_ = false;
  return className;
}

QString TestApi::drag(const QString& title, int x0, int y0, int x1, int y1, int steps) {
  QWidget* window = harness::findWindow(title);
  if (!window) return {};
  // The widget under the start point receives the whole drag, even where the path leaves it, as a
  // pressed widget does with a real mouse.
  QPointer<QWidget> target = harness::targetAt(window, QPoint(x0, y0));
  const QString className = target->metaObject()->className();
  sendMouse(window, target, QEvent::MouseButtonPress, QPoint(x0, y0), Qt::LeftButton,
            Qt::LeftButton, {});
  QCoreApplication::processEvents();
  // Fewer than one step counts as one: a single move straight to the end point.
  const int n = std::max(steps, 1);
  for (int i = 1; i <= n && target; ++i) {
    // Multiplying before dividing keeps the integer steps even and makes the last one land exactly
    // on the end: from 0 to 10 in 4 steps gives 2, 5, 7 and 10.
    const QPoint p(x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n);
    sendMouse(window, target, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::processEvents();
  }
  if (target) {
    sendMouse(window, target, QEvent::MouseButtonRelease, QPoint(x1, y1), Qt::LeftButton,
              Qt::NoButton, {});
    QCoreApplication::processEvents();
  }
  return className;
}

QString TestApi::wheel(const QString& title, int x, int y, int delta, const QString& modifiers,
                       bool sideways) {
  QWidget* window = nullptr;
  // An empty title stands for a main window. The loop does not stop at a match, so the last
  // matching window is used.
  for (QWidget* w : harness::visibleWindows())
    if (title.isEmpty() ? qobject_cast<QMainWindow*>(w) != nullptr
                        : w->windowTitle().contains(title))
      window = w;
  if (!window) return "no window";
  Qt::KeyboardModifiers mods;
  // Names are searched for within the text, so "ctrl+shift" and "shift ctrl" mean the same.
  if (modifiers.contains("shift")) mods |= Qt::ShiftModifier;
  if (modifiers.contains("ctrl")) mods |= Qt::ControlModifier;
  if (modifiers.contains("alt")) mods |= Qt::AltModifier;
  const QPoint at(x, y);
  QWidget* target = harness::targetAt(window, at);
  const QPointF local = target == window ? QPointF(at) : QPointF(target->mapFrom(window, at));
  // Qt counts wheel angles in eighths of a degree, so a delta of 120 is one notch of a usual
  // wheel. The pixel distance stays null, which leaves the angle as the only measure.
  const QPoint angle = sideways ? QPoint(delta, 0) : QPoint(0, delta);
  QWheelEvent event(local, target->mapToGlobal(local), QPoint(), angle, Qt::NoButton, mods,
                    Qt::NoScrollPhase, false);
  const QString className = target->metaObject()->className();
  QApplication::sendEvent(target, &event);
  return className;
}

bool TestApi::click(const QString& title, const QString& text) {
  return harness::clickButtonContaining(title, text);
}

bool TestApi::clickTip(const QString& title, const QString& tip) {
  for (QWidget* window : harness::visibleWindows()) {
    // Each matching window is searched until one has the button, while tipButtons looks in a
    // single window. The tip must match exactly, the title only in part.
    const bool matches = title.isEmpty() ? qobject_cast<QMainWindow*>(window) != nullptr
                                         : window->windowTitle().contains(title);
    if (!matches) continue;
    for (QAbstractButton* b : descendants<QAbstractButton>(window)) {
      if (b->isVisible() && b->toolTip() == tip) {
        b->click();
        return true;
      }
    }
  }
  return false;
}

QString TestApi::tipButtons(const QString& title, const QString& tip) {
  QWidget* window = harness::findWindow(title);
  if (!window) return {};
  QStringList entries;
  for (QAbstractButton* b : descendants<QAbstractButton>(window)) {
    if (!b->isVisible() || b->toolTip() != tip) continue;
    // The position is in window coordinates, as mouse() takes them, so a script can aim at the
    // button with it.
    const QPoint p = b->mapTo(window, QPoint(0, 0));
    QStringList path;
    // Lists the parents from the inside out, stopping before the window itself, and uses the class
    // name where a parent has no object name, as in "toolbar>QFrame".
    for (QWidget* a = b->parentWidget(); a && a != window; a = a->parentWidget())
      path << (a->objectName().isEmpty() ? QString(a->metaObject()->className()) : a->objectName());
    entries << QString("%1,%2,%3,%4 %5")
                   .arg(p.x())
                   .arg(p.y())
                   .arg(b->width())
                   .arg(b->height())
                   .arg(path.join('>'));
  }
  return entries.join(';');
}

QString TestApi::windowParent(const QString& title) {
  const QList<QWidget*> windows = harness::matchingWindows(title);
  if (windows.isEmpty()) return "(no window)";
  QWidget* parent = windows.first()->parentWidget();
  // An empty answer means no parent or a parent window without a title; a missing window is told
  // apart by "(no window)".
  return parent ? parent->window()->windowTitle() : QString();
}

bool TestApi::key(const QString& title, const QString& keyName, const QString& modifiers) {
  return harness::sendKey(title, keyName, modifiers);
}

bool TestApi::typeInto(const QString& title, const QString& current, const QString& text,
                       const QString& andThen) {
  QWidget* window = harness::findWindow(title);
  if (!window) return false;
  QLineEdit* edit = nullptr;
  for (QLineEdit* e : descendants<QLineEdit>(window)) {
    // current may be the text now in the field or its object name; when it is empty, the first
    // field that can be edited is taken.
    if (e->isVisible() && e->isEnabled() && !e->isReadOnly() &&
        (current.isEmpty() || e->text() == current || e->objectName() == current)) {
      edit = e;
      break;
    }
  }
  if (!edit) {
    // A window without a line edit to type into: its text box (the whole
    // text is replaced, as a selection would be).
    for (QPlainTextEdit* box : descendants<QPlainTextEdit>(window)) {
      if (!box->isVisible() || !box->isEnabled() || box->isReadOnly()) continue;
      if (!current.isEmpty() && box->toPlainText() != current && box->objectName() != current)
        continue;
      // andThen plays no part for a text box, which keeps the focus after typing.
      box->setFocus(Qt::MouseFocusReason);
      box->selectAll();
      QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, text);
      QApplication::sendEvent(box, &typed);
      return true;
    }
    return false;
  }
  // Handlers that run on the focus change or on the typing may delete the field, so it is checked
  // before it is used again. The text was delivered by then, hence true.
  QPointer<QLineEdit> guard(edit);
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  // One key press carries the whole text and replaces the selection. The field thus handles it as
  // typed input and emits textEdited, which setText would not.
  QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QApplication::sendEvent(edit, &typed);
  if (!guard) return true;
  if (andThen == "return") {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
    // Return may close the window or move the focus, so the release goes to the widget that has
    // the focus now, and the field is not touched again.
    if (QWidget* focus = QApplication::focusWidget()) {
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(focus, &release);
    }
    return true;
  }
  // Moving the focus elsewhere makes the field emit editingFinished, as when a user clicks away.
  // The field's own children are passed over.
  for (QWidget* w : descendants<QWidget>(window)) {
    if (w->isVisible() && w->focusPolicy() != Qt::NoFocus && w != edit && !edit->isAncestorOf(w)) {
      w->setFocus(Qt::MouseFocusReason);
      return true;
    }
  }
  edit->clearFocus();
  return true;
}

bool TestApi::pickCombo(const QString& title, int n, int item) {
  QWidget* window = harness::findWindow(title);
  if (!window) return false;
  // n counts from 0 and over visible combo boxes only, so hiding one shifts those after it.
  const QList<QComboBox*> combos = harness::visibleDescendants<QComboBox>(window);
  if (n < 0 || n >= combos.size()) return false;
  QComboBox* combo = combos[n];
  if (item < 0 || item >= combo->count()) return false;
  combo->setCurrentIndex(item);
  // setCurrentIndex does not emit the signals for a choice made by the user, so they are sent
  // here. They go out even when the item was already the current one.
  Q_EMIT combo->activated(item);
  Q_EMIT combo->textActivated(combo->itemText(item));
  return true;
}

bool TestApi::popupCombo(const QString& title, int n, const QString& png) {
  for (QWidget* window : harness::visibleWindows()) {
    if (!window->windowTitle().startsWith(title)) continue;
    const QList<QComboBox*> combos = harness::visibleDescendants<QComboBox>(window);
    // A window with too few combo boxes is passed over, and the search goes on to the next one
    // whose title starts the same.
    if (n < 0 || n >= combos.size()) continue;
    QComboBox* combo = combos[n];
    combo->showPopup();
    QEventLoop loop;
    // Gives the popup time to open and paint before its picture is taken.
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    // The list is shown in a popup window of its own, so the view's window is saved and not the
    // combo box's.
    const bool saved = harness::savePicture(combo->view()->window(), png);
    combo->hidePopup();
    return saved;
  }
  return false;
}

bool TestApi::setFocusTo(const QString& title, const QString& name, int n) {
  QWidget* window = harness::findWindow(title);
  if (!window) return false;
  const QList<QWidget*> matches = harness::widgetsNamed(window, name);
  if (n < 0 || n >= matches.size()) return false;
  // True tells that the widget was found, not that it accepted the focus; focusClass can confirm
  // that.
  matches[n]->setFocus(Qt::MouseFocusReason);
  return true;
}

QString TestApi::focusClass(const QString& title) {
  QWidget* window = harness::findWindow(title);
  if (!window || !window->focusWidget()) return {};
  // This is the window's own focus widget, which it remembers even while inactive. A widget
  // without an object name leaves the colon at the end, as in "QLineEdit:".
  QWidget* focus = window->focusWidget();
  return QString(focus->metaObject()->className()) + ":" + focus->objectName();
}

}  // namespace brv
