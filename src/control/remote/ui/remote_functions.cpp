/*
 * Carries out three hidden functions by searching the live widget tree: a shortcut by its keys, a
 * button by its text, a line edit by its placeholder. remoteInterfaceHook returns false for other
 * names, handles its own and throws ApiError when nothing matches. Searches stop at the first
 * match.
 */
#include "control/remote/ui/remote_functions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QStringList>

#include "state/api_error.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// QPointer turns null when the window is destroyed, so fireShortcut then falls back to the main
// window.
QPointer<QWidget> gShortcutWindow;

void fireShortcut(const QString& value) {
  QWidget* root = gShortcutWindow ? gShortcutWindow.data() : static_cast<QWidget*>(MainWindow::instance());
  const QKeySequence wanted = QKeySequence::fromString(value, QKeySequence::NativeText);
  // Collects the keys passed on the way, so that the error can list what was available.
  QStringList known;
  if (root)
    for (QShortcut* shortcut : root->findChildren<QShortcut*>()) {
      known << shortcut->key().toString(QKeySequence::PortableText);
      if (shortcut->key() == wanted) {
        // Emitting the signal runs the connected slots directly; keyboard focus and the shortcut's
        // enabled state play no part.
        Q_EMIT shortcut->activated();
        return;
      }
    }
  throw ApiError("No shortcut " + value.toStdString() + " (have: " + known.join(", ").toStdString() + ")");
}

// The text must match exactly, including any "&" that marks a mnemonic. It returns right after the
// click, since the click may destroy widgets in the list.
bool clickIn(QWidget* window, const QString& text) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    if (button->isVisible() && button->text() == text) {
      button->click();
      return true;
    }
  return false;
}

bool setTextIn(QWidget* window, const QString& placeholder, const QString& text) {
  for (QLineEdit* field : window->findChildren<QLineEdit*>())
    if (field->isVisible() && field->placeholderText() == placeholder) {
      // setText emits textChanged but not textEdited, so slots on the latter do not run.
      field->setText(text);
      return true;
    }
  return false;
}

}  // namespace

void setRemoteShortcutWindow(QWidget* window) { gShortcutWindow = window; }

bool remoteInterfaceHook(const std::string& name, const FunctionCall& call) {
  const bool click = name == "__RemoteClick";
  const bool setText = name == "__RemoteSetText";
  if (name == "__RemoteShortcut") {
    fireShortcut(QString::fromStdString(call.value()));
    return true;
  }
  if (!click && !setText) return false;
  const QString value = QString::fromStdString(call.value());
  const QStringList parts = value.split(QLatin1Char('|'));
  if (parts.size() < 2) throw ApiError("Value = window|button");
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // The window part may be any piece of the title, case-sensitive. A window without the wanted
    // control is passed over and the search goes on.
    if (!window->isVisible() || !window->windowTitle().contains(parts[0])) continue;
    if (click && clickIn(window, parts[1])) return true;
    if (setText && parts.size() >= 3 && setTextIn(window, parts[1], parts[2])) return true;
  }
  throw ApiError("Not found: " + call.value());
}

}  // namespace brv
