// Local picture files a remote caller named for a title (a picture field it
// set, a cell of a data source it brought in), as a check allowed them, with
// the folders that check allowed them in: what draws such a file reads it
// judged inside those folders as it stands open (openRemoteFileForReading),
// whoever shows the picture, as a web address a remote caller named is
// fetched by its rule for everyone. Any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace brv {

// Keeps the latest folders of a path; the oldest paths are forgotten past a
// bound, so a caller naming ever new files grows nothing without end.
void noteRemoteCallersPicture(const QString& path, const QStringList& folders);
// The folders of a path a remote caller named; nothing for any other.
std::optional<QStringList> remoteCallersPictureFolders(const QString& path);

}  // namespace brv
