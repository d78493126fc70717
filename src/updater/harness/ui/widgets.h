// How the scripting object finds windows and widgets and sends them input,
// shared by its operations and its deferred steps.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace brv::harness {

// The visible top-level widgets in the application's list order.
QList<QWidget*> visibleWindows();
// The first visible window whose title contains `title`; an empty title
// takes the first visible main window. Null when there is none.
QWidget* findWindow(const QString& title);
// Visible windows whose title contains `title` (an empty title matches all).
QList<QWidget*> matchingWindows(const QString& title);

// All descendants of `root` of type T, each child before its descendants.
template <class T>
QList<T*> descendants(QWidget* root) {
  return root ? root->findChildren<T*>() : QList<T*>();
}

// The visible descendants whose class name contains `name` or whose object
// name equals it (an empty name matches every widget).
QList<QWidget*> widgetsNamed(QWidget* window, const QString& name);

// The visible ones among them.
template <class T>
QList<T*> visibleDescendants(QWidget* root) {
  QList<T*> out;
  for (T* w : descendants<T>(root))
    if (w->isVisible()) out << w;
  return out;
}

// "shift", "ctrl", "alt", "meta" joined with "+", any case.
Qt::KeyboardModifiers parseModifiers(const QString& text);

// The deepest visible child under a window point, else the window.
QWidget* targetAt(QWidget* window, const QPoint& windowPos);

// Clicks the first visible, enabled button of the window whose text
// contains `text`; false when there is no window or button.
bool clickButtonContaining(const QString& title, const QString& text);
// Presses and releases a key at the window's focus widget; false when there
// is no window or the key name names no key.
bool sendKey(const QString& title, const QString& keyName, const QString& modifiers);
// The texts of the visible text widgets of every matching window, one line
// each.
QString widgetTexts(const QString& title);
// Renders the whole widget and saves it; the format from the suffix.
bool savePicture(QWidget* widget, const QString& path);

}  // namespace brv::harness
