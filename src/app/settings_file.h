// Reading and writing the settings file, "settings.json" in the data folder.
//
// The secret members never go into the file: it holds "" in their place and
// the credential store keeps their values, named by their path in the
// document (see settings_secrets.h).
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <string>

#include "state/app_settings.h"

namespace brv {

// The largest settings file read; a larger one is moved aside unread.
inline constexpr qint64 kMaxSettingsBytes = 16ll * 1024 * 1024;

// Reads the settings file over a default-constructed record and fills the
// empty secret members from the credential store. Returns `fallback` when
// the file cannot be opened (usually: there is none). When the file cannot
// be parsed or is not a JSON object: logs "settings.json: <reason>", keeps a
// copy of the file aside (it would be overwritten at the next save) and
// returns `fallback`; a file past kMaxSettingsBytes is moved aside unread.
// The result is normalised in every case.
AppSettings readSettingsFile(const AppSettings& fallback);

// Moves the secrets to the credential store (removing the items of empty or
// vanished members) and writes the settings with "" in their place through
// an atomic save (indent 2). A file that cannot be written is left as it
// was and the failure is logged. Returns whether the file was written.
// A settings file past kMaxSettingsBytes is not written: the file keeps the
// last settings that fit, so the next start never falls back to defaults.
bool writeSettingsFile(const AppSettings& settings);

// A settings file ready to be written: its document, with "" in place of
// the secrets, and where it goes.
struct SettingsFileWrite {
  QString path;
  json doc;
};

// The first half of writeSettingsFile, on the GUI thread: moves the secrets
// to the credential store and gives the document to write.
SettingsFileWrite prepareSettingsFile(const AppSettings& settings);

// The second half, on any thread but one at a time: serialises the document
// and writes it as writeSettingsFile does, logging a failure the same way.
bool writePreparedSettingsFile(const SettingsFileWrite& write);

// The settings as the file holds them, secret members still whole.
json settingsDocument(const AppSettings& settings);

// The bytes of the settings file that `settings` would make.
qint64 settingsFileBytes(const AppSettings& settings);

// Why `settings` cannot be kept ("The settings would take 17 MiB, more than
// the 16 MiB a settings file may hold"), or nullopt when they fit. Imports
// that add to the settings ask it before they change anything.
std::optional<std::string> settingsSizeRefusal(const AppSettings& settings);

}  // namespace brv
