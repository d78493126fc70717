/*
 * Cleans text for use in file names and picks a free path inside the export folder. A name is
 * first filtered character by character; the finished path is then tested against the folder,
 * textually and through links, before a number is added.
 */
#include "show/replay/replay_export_names.h"

#include <QDir>
#include <QFileInfo>

#include "outputs/record/file_names.h"

namespace brv::replay {

QString exportNamePart(QString text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    // Dropped before the search for "..", so two dots parted by a control character are still
    // caught as a pair.
    if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) continue;
    out += QStringLiteral("\\/:*?\"<>|").contains(c) ? QChar('_') : c;
  }
  while (out.contains("..")) out.replace("..", "");
  bool dots = true;
  for (QChar c : out) dots = dots && c == '.';
  return dots ? QString("_") : out;
}

QString freeExportPath(const QString& folder, const QString& path,
                       const std::function<bool(const QString&)>& planned) {
  const QString root = QDir::cleanPath(QDir(folder).absolutePath());
  const QString full = QDir::cleanPath(QDir(root).absoluteFilePath(path));
  if (QFileInfo(full).absolutePath() != root) return {};
  // A folder reached through a link counts by where it leads.
  const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
  if (!canonicalRoot.isEmpty()) {
    const QString canonicalDir = QFileInfo(QFileInfo(full).absolutePath()).canonicalFilePath();
    if (canonicalDir != canonicalRoot) return {};
  }
  const std::string chosen =
      out::numberedPath(full.toStdString(), [&](const std::string& candidate) {
        // exists() follows links, so a link whose target is gone needs isSymLink() to count as
        // taken.
        const QString q = QString::fromStdString(candidate);
        return QFileInfo(q).exists() || QFileInfo(q).isSymLink() || (planned && planned(q));
      });
  return QString::fromStdString(chosen);
}

}  // namespace brv::replay
