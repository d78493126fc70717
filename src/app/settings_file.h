// Reading and writing the settings file, "settings.json" in the data folder.
#pragma once

#include "state/app_settings.h"

namespace brv {

// Reads the settings file. Returns `fallback` when the file cannot be opened;
// logs "settings.json: <reason>" and returns `fallback` when it cannot be
// parsed.
AppSettings readSettingsFile(const AppSettings& fallback);

// Writes the settings through an atomic save (indent 2). A file that cannot
// be written is left as it was. Returns whether the file was written.
bool writeSettingsFile(const AppSettings& settings);

}  // namespace brv
