// The in-app updater: update checks against the update service and the
// release they found (its windows are in update/ui/updater_windows.h).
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

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::updater
