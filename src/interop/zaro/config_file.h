// zAro settings files (.config): read into the application settings and the
// first four transition slots, and written back into the file that was
// imported last (kept in the settings as `ext.zaroConfig`) or into the
// built-in template. The file is handled as text: setting elements are
// found by pattern, and an export replaces only the value elements of the
// settings whose file text no longer means what the settings hold or that
// the rules cannot read, spliced in from the end; every other byte stays as
// it was.
//
// Failures are thrown as std::runtime_error with a message for the user.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "state/app_settings.h"
#include "state/production_state.h"
#include "interop/zaro/report.h"

namespace brv::zaro {

// Files larger than this are refused before they are read.
inline constexpr qint64 kMaxConfigBytes = 16 * 1024 * 1024;

// The imported file is kept in the settings file only up to this size, so
// the settings file stays well below its own limit; a larger import is
// exported into the built-in template.
inline constexpr qsizetype kMaxKeptConfigChars = 4 * 1024 * 1024;

struct Setting {
  QString name;
  QString serializeAs;
  qint64 valueStart = 0;  // UTF-16 position of the value element's "<"
  qint64 valueEnd = 0;    // just behind its last ">"
  QString value;          // decoded; list items joined with LF
  QStringList items;      // list settings ("Xml") only
};

using SettingMap = std::map<QString, Setting>;

// The whole text of a built-in template, LF line ends.
QString configTemplate();

// Reads a file of at most kMaxConfigBytes as UTF-8, without its byte order
// mark; `bom` (may be null) receives whether it had one. Throws "Unable to
// open <path>". A remote caller's file (`remoteFolders` set) is read from
// the descriptor it was judged by within those folders.
QString readConfigText(const QString& path, bool* bom,
                       const std::optional<QStringList>& remoteFolders = std::nullopt);

SettingMap parseSettings(const QString& text);
QString unescapeXml(const QString& text);
void readTransitions(const QString& effectSettings, std::vector<TransitionSlot>& slots);

void importConfig(const QString& path, AppSettings& settings, Report* report,
                  std::vector<TransitionSlot>* transitions,
                  const std::optional<QStringList>& remoteFolders = std::nullopt);
// The file's text as exportConfig would write it (without the byte order
// mark), and whether the mark goes first.
QString exportConfigText(const AppSettings& settings,
                         const std::vector<TransitionSlot>* transitions, bool* bom = nullptr);
// Writes the settings file; a remote caller's (`remoteFolders` set) in its
// folder as that folder is opened and judged within them.
void exportConfig(const QString& path, const AppSettings& settings,
                  const std::vector<TransitionSlot>* transitions,
                  const std::optional<QStringList>& remoteFolders = std::nullopt);

}  // namespace brv::zaro
