// The documents of the Title Designer: the empty and the sample document,
// opening and saving title files, the suggested file name, and the list
// of recently used title files kept in the settings.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "state/json_map.h"

namespace brv::titledesign {

json emptyDocument();
// The empty document with a bar, a headline and a description.
json sampleDocument();

// The document of a title file, repaired (width 1920 and height 1080 when
// not above 0, the file's base name when it has no name); nothing when the
// file is no readable title document.
std::optional<json> openTitleDocument(const QString& path);
// Writes the document (with "format" set) to the file, replacing it only
// when the whole text was written, registers it as a custom template and
// brings the inputs that use it up to date. The template id, or empty with
// `error` set ("Unable to save title: cannot write <path>").
std::string saveTitleDocument(const QString& path, const json& doc, QString* error);

// "<name>.brvptitle" with runs of \ / : * ? " < > | made one "_", trimmed;
// "Untitled" when nothing is left.
QString suggestedFileName(const json& doc);
// The chosen file with ".brvptitle" added unless it ends so in any case.
QString withTitleExtension(const QString& chosen);

// Both paths are set and name the same absolute file.
bool sameFile(const QString& a, const QString& b);
// The stored recent list, existing files only, newest first.
QStringList recentTitles();
void setRecentTitles(const QStringList& paths);
// Puts the file at the head of the list (at most 10 entries).
void addRecentTitle(const QString& path);
// The newest recent file that is not `current`, if any.
std::optional<QString> lastOtherTitle(const QString& current);
// The toast when there is none.
QString noLastTitleText(bool hasPath);

}  // namespace brv::titledesign
