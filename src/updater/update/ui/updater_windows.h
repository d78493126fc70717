// The updater's windows: the status bar label, the update window with its
// verified download and hand-over to the install script, the install report
// after the restart and the What's New window, and the module "updater_ui"
// (after "updater") that registers them. GUI thread only.
#pragma once

#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace brv {
struct ModuleContext;
}

namespace brv::updater {

// The status bar label and the open windows; null while there is none.
struct UpdaterWindows {
  QPointer<QLabel> label;
  QPointer<QWidget> updateWindow;
  QPointer<QWidget> whatsNewWindow;
};

UpdaterWindows& windows();

// The status bar label (it opens the update window from its link).
QLabel* makeStatusLabel(QWidget* parent);
// Refreshes the status bar label from the current state.
void statusLabel();
// Opens or raises the update window (a check when no release is stored).
void showWindow();
// Opens or raises the What's New window.
void showChangelog();
// Shows the outcome of an installation after the restart.
void reportInstall(const QString& result);
// Hands a check's outcome to the status bar label and the update window
// (the state's slots).
void attachWindows();

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::updater
