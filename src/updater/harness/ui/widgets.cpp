/*
 * Looks up windows and widgets afresh on each call and drives them with synthetic events, keeping
 * no state of its own. Title lookups all start from visibleWindows(), so a hidden window is not
 * found. Input functions act on findWindow()'s first match, while widgetTexts() reads every match.
 * Input is delivered directly, so its handlers have run by the time the call returns.
 */
#include "updater/harness/ui/widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>

namespace brv::harness {

namespace {

// After a key sent with `mods`, QGuiApplication::keyboardModifiers() is
// empty again.
void releaseModifiers(QWidget* window, Qt::KeyboardModifiers mods) {
  // Qt takes the modifier state it reports from the key presses a program
  // sends it (their releases leave it): a press of no key, with nothing
  // held, lets go of them.
  if (!mods || !window) return;
  QKeyEvent none(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  QApplication::sendEvent(window, &none);
}

}  // namespace

QList<QWidget*> visibleWindows() {
  QList<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) out << w;
  return out;
}

QWidget* findWindow(const QString& title) {
  for (QWidget* w : visibleWindows()) {
    // Titles match in part and by case: "Set" finds "Settings", "settings" does not.
    if (title.isEmpty() ? qobject_cast<QMainWindow*>(w) != nullptr
                        : w->windowTitle().contains(title))
      return w;
  }
  return nullptr;
}

QList<QWidget*> matchingWindows(const QString& title) {
  QList<QWidget*> out;
  for (QWidget* w : visibleWindows())
    if (w->windowTitle().contains(title)) out << w;
  return out;
}

QList<QWidget*> widgetsNamed(QWidget* window, const QString& name) {
  QList<QWidget*> out;
  // className() includes the namespace of a Q_OBJECT class, and the partial match lets a script
  // leave it out.
  for (QWidget* w : descendants<QWidget>(window))
    if (w->isVisible() &&
        (QString(w->metaObject()->className()).contains(name) || w->objectName() == name))
      out << w;
  return out;
}

Qt::KeyboardModifiers parseModifiers(const QString& text) {
  Qt::KeyboardModifiers mods;
  // Unknown words are skipped, and spaces are not trimmed: "ctrl+foo" gives Ctrl alone.
  for (const QString& part : text.toLower().split('+', Qt::SkipEmptyParts)) {
    if (part == "shift")
      mods |= Qt::ShiftModifier;
    else if (part == "ctrl")
      mods |= Qt::ControlModifier;
    else if (part == "alt")
      mods |= Qt::AltModifier;
    else if (part == "meta")
      mods |= Qt::MetaModifier;
  }
  return mods;
}

// Hidden children are passed over, and the result is never null for a valid window.
QWidget* targetAt(QWidget* window, const QPoint& windowPos) {
  QWidget* child = window->childAt(windowPos);
  return child ? child : window;
}

bool clickButtonContaining(const QString& title, const QString& text) {
  QWidget* window = findWindow(title);
  if (!window) return false;
  for (QAbstractButton* b : descendants<QAbstractButton>(window)) {
    if (b->isVisible() && b->isEnabled() && b->text().contains(text)) {
      // click() runs the connected slots before it returns, so a slot that opens a modal dialog
      // holds this call until the dialog closes.
      b->click();
      return true;
    }
  }
  return false;
}

bool sendKey(const QString& title, const QString& keyName, const QString& modifiers) {
  QWidget* window = findWindow(title);
  if (!window) return false;
  const QKeySequence seq = QKeySequence::fromString(keyName, QKeySequence::NativeText);
  if (seq.isEmpty()) return false;
  // Only the key of the first combination counts: "Ctrl+S" as a key name gives S, and the
  // modifiers come from `modifiers` alone.
  const Qt::Key k = seq[0].key();
  if (k == Qt::Key_unknown || k == 0) return false;
  QWidget* target = window->focusWidget() ? window->focusWidget() : window;
  const Qt::KeyboardModifiers mods = parseModifiers(modifiers);
  // The event carries no text, so it suits keys such as Backspace or the arrows; a line edit
  // inserts an event's text and gets none here.
  QKeyEvent press(QEvent::KeyPress, k, mods, QString(), false, 1);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, k, mods, QString(), false, 1);
  QApplication::sendEvent(target, &release);
  releaseModifiers(window, mods);
  return true;
}

QString widgetTexts(const QString& title) {
  QStringList lines;
  for (QWidget* window : matchingWindows(title)) {
    // A window that is itself a label (a toast) reads as one.
    QList<QWidget*> widgets = descendants<QWidget>(window);
    widgets.prepend(window);
    for (QWidget* w : widgets) {
      if (!w->isVisible()) continue;
      if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!label->text().isEmpty()) lines << "QLabel: " + label->text();
      } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        lines << "QLineEdit: " + edit->text();
      } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
        // Both values go into one arg() call, so a "%1" within the box's own text is left as it
        // is.
        lines << QString("QCheckBox [%1]: %2").arg(box->isChecked() ? "x" : " ", box->text());
      } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        // Keeps the last 4000 characters, the newest part of a growing log.
        lines << "QPlainTextEdit: " + plain->toPlainText().right(4000);
      }
    }
  }
  return lines.join('\n');
}

bool savePicture(QWidget* widget, const QString& path) {
  // grab() paints the widget afresh, so other windows covering it do not show in the picture.
  return widget && widget->grab().save(path);
}

}  // namespace brv::harness
