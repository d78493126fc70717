// The folders the program works with: the data folder (settings, Last
// Preset, logs, caches), the Documents folder and the resource folder.
// Paths use "/" and have no trailing separator.
#pragma once

#include <QString>

namespace brv {

class Paths {
 public:
  // Set once by start-up from the command line, before anything asks for the
  // data folder. An empty text means no override.
  static void setDataDirOverride(const QString& dir);
  static bool dataDirOverridden();
  // The override, else the user's data location followed by "/Brivane".
  // Created with its parents on every call (failure ignored).
  static QString dataDir();
  // The same folder's path, not created: for telling whether a folder
  // opened earlier is still the data folder's, which a call that makes
  // nothing should not pay a directory check for.
  static QString dataDirPath();
  static QString documents();
  static QString settingsFile();
  // The window layout ("layout") and the application's own preferences
  // ("app") as INI files in the data folder, so that instances with their own
  // data folders never share them. `prefsFile("layout")`.
  static QString prefsFile(const QString& name);
  static QString resources();
};

}  // namespace brv
