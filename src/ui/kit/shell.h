// What the shared actions and the UI functions ask of the main window and
// the big preview. The main window provides it while it exists; tests set a
// stand-in. Null while there is none.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace brv {

class UiShell {
 public:
  virtual ~UiShell() = default;
  // Whether the List panel is the bottom tab asked for last.
  virtual bool listShown() const = 0;
  // Shows a bottom tab ("List", "Audio", ...); an empty name closes the
  // bottom panel.
  virtual void showBottomTab(const QString& name) = 0;
  // Opens (or, for the input already shown, closes) the big preview of an
  // input; the window now showing it, or null.
  virtual QWidget* openBigPreview(const std::string& key) = 0;
};

UiShell* uiShell();
void setUiShell(UiShell* shell);

// The main window as the parent of the kit's dialogs and the anchor of its
// toasts: the main window hands itself in while it exists. Null while there
// is none (tests of the kit alone, the start before the window is built).
QWidget* shellWindow();
void setShellWindow(QWidget* window);

}  // namespace brv
