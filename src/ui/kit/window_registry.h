// Opening windows by id (see app/registries/dialog_registry.h), with the
// toast for ids that no feature registered.
#pragma once

#include <QString>

namespace brv {

// The text of the toast for an id nobody registered.
QString comingInNextBuild(const QString& id);
void openDialogByName(const QString& id);
void toggleDialogByName(const QString& id);
// The Settings window on a page, or the toast while no feature offers it.
void openSettings(const QString& page);
// The Settings window on a page, with `text` in a toast over it: shown once
// the window is, so that the window opening does not cover what it says.
void openSettingsSaying(const QString& page, const QString& text, int ms);
// The id under which the Settings window is found (DialogRegistry::windows).
inline constexpr const char* kSettingsWindowId = "settings";

}  // namespace brv
