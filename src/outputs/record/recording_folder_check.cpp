/*
 * Tests a folder by its file information or, when it does not exist, by making it and removing it
 * again.
 */
#include "outputs/record/recording_folder_check.h"

#include <QDir>
#include <QFileInfo>

namespace brv::out {

QString recordingFolderProblem(const std::string& folder) {
  if (folder.empty()) return {};
  const QString shown = QString::fromStdString(folder);
  const QFileInfo info(shown);
  if (!info.exists() && !info.isSymLink()) {
    const QString wanted = QDir::cleanPath(info.absoluteFilePath());
    QString existing = wanted;
    // Climbs to the nearest folder that exists; the root is its own parent, which ends the climb.
    while (!QFileInfo::exists(existing)) {
      const QString up = QFileInfo(existing).path();
      if (up == existing) break;
      existing = up;
    }
    if (!QDir().mkpath(wanted))
      return QStringLiteral(
                 "The recording folder %1 cannot be made in %2: choose a folder you can write in "
                 "(Browse).")
          .arg(shown, existing);
    // Removes only what the trial made, deepest first: with /a existing and /a/b/c wanted, /a/b/c
    // goes, then /a/b. rmdir leaves a folder that is not empty.
    for (QString made = wanted; made != existing && made.size() > existing.size();
         made = QFileInfo(made).path())
      QDir().rmdir(made);
    return {};
  }
  if (!info.isDir())
    return QStringLiteral("The recording folder %1 is a file, not a folder.").arg(shown);
  if (!info.isWritable())
    return QStringLiteral("The recording folder %1 is not writable.").arg(shown);
  return {};
}

}  // namespace brv::out
