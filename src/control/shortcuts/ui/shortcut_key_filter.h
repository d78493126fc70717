// The key side of the shortcut service: an event filter on the application
// object that sees key presses before the focused widget. A waiting
// `keyCapture` takes the next named press; otherwise presses in the main
// window and in any window whose property "brvShortcuts" is true (widgets
// and plain windows such as the fullscreen outputs) run their bindings,
// never while a text field, a modal dialog or a popup has them. Ctrl+,
// opens the settings when no binding takes it. GUI thread only.
#pragma once

#include <QObject>

class QKeyEvent;

namespace brv {

class Shortcuts;

class ShortcutKeyFilter : public QObject {
 public:
  explicit ShortcutKeyFilter(Shortcuts& service, QObject* parent = nullptr);

  bool eventFilter(QObject* watched, QEvent* event) override;
  // A key press in a window that takes shortcuts; true when a binding took it.
  bool handleKey(QKeyEvent* event, bool down);

 private:
  Shortcuts& service_;
};

}  // namespace brv
