// The in-app updater: update checks against the update service, the update
// window with its verified download and hand-over to the install script,
// the install report after the restart, and the What's New window.
#pragma once

#include <QString>

namespace brv {
struct ModuleContext;
}

namespace brv::updater {

// Starts a check and returns at once; a check already in flight drops it.
// Interactive checks report every outcome; silent ones only a release found.
void check(bool interactive);
// The version of the stored release, or an empty text.
QString availableVersion();
// Refreshes the status bar label from the current state.
void statusLabel();
// Opens or raises the update window (a check when no release is stored).
void showWindow();
// Opens or raises the What's New window.
void showChangelog();
// Shows the outcome of an installation after the restart.
void reportInstall(const QString& result);

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::updater
