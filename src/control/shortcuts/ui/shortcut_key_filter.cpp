/*
 * Decides, for each key press the application delivers, whether a waiting capture, a binding or
 * the focused widget gets it. `eventFilter` serves the capture first, then checks the window, and
 * `handleKey` checks focus and popups before asking the service. A true result stops the press;
 * false lets it travel on.
 */
#include "control/shortcuts/ui/shortcut_key_filter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include "control/shortcuts/key_names.h"
#include "control/shortcuts/shortcuts.h"
#include "ui/kit/window_registry.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// The range covers Shift, Control, Meta and Alt, whose Qt codes are consecutive.
bool isModifierKey(int key) {
  return (key >= Qt::Key_Shift && key <= Qt::Key_Alt) || key == Qt::Key_AltGr ||
         key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

bool isTextEntry(QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
      qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
    return true;
  // A combo box that only offers a list is no text entry, so bindings still run while it has the
  // focus.
  auto* combo = qobject_cast<QComboBox*>(widget);
  return combo && combo->isEditable();
}

}  // namespace

ShortcutKeyFilter::ShortcutKeyFilter(Shortcuts& service, QObject* parent)
    : QObject(parent), service_(service) {}

bool ShortcutKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Comes before the window and focus checks, so a capture also works in dialogs and text fields.
  if (service_.keyCapture) {
    // The capture keeps waiting: for Ctrl+K the Ctrl press passes through, then K is captured with
    // its modifier.
    if (isModifierKey(key->key())) return false;
    const std::string name = shortcutKeyName(key);
    if (name.empty()) return false;
    Shortcuts::KeyCapture capture = std::move(service_.keyCapture);
    // Cleared before the call, so a callback can install the next capture without losing it.
    service_.keyCapture = nullptr;
    capture(name, shortcutModifiers(key->modifiers()));
    return true;
  }
  if (watched->isWidgetType()) {
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (window != MainWindow::instance() && !window->property("brvShortcuts").toBool())
      return false;
    return handleKey(key, true);
  }
  // Plain windows (the fullscreen outputs) opt in with the property; the
  // windows that carry widgets pass the press on to their widgets.
  if (watched->isWindowType() && watched->property("brvShortcuts").toBool())
    return handleKey(key, true);
  return false;
}

bool ShortcutKeyFilter::handleKey(QKeyEvent* event, bool down) {
  // Auto-repeat is left out, so holding a key runs its binding once.
  if (!down || event->isAutoRepeat() || QApplication::activeModalWidget() ||
      QApplication::activePopupWidget() || isTextEntry(QApplication::focusWidget()))
    return false;
  const std::string name = shortcutKeyName(event);
  if (name.empty()) return false;
  // Without this the exact comparison with Ctrl below would fail for a press carrying the keypad
  // flag.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (service_.trigger(name, shortcutModifiers(modifiers))) return true;
  if (event->key() == Qt::Key_Comma && modifiers == Qt::ControlModifier) {
    // Opens the settings from the event loop, after this key event has been dealt with.
    QTimer::singleShot(0, qApp, [] { openSettings(QString()); });
    return true;
  }
  return false;
}

}  // namespace brv
