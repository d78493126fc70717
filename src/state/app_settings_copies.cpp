// The copies, moves and destructor of the application settings, compiled
// once here rather than in every file that copies the settings.
#include "state/app_settings.h"

namespace brv {

AppSettings::AppSettings() = default;
AppSettings::AppSettings(const AppSettings&) = default;
AppSettings::AppSettings(AppSettings&&) noexcept = default;
AppSettings& AppSettings::operator=(const AppSettings&) = default;
AppSettings& AppSettings::operator=(AppSettings&&) noexcept = default;
AppSettings::~AppSettings() = default;

}  // namespace brv
