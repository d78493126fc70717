#include "interop/zaro/media_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "interop/zaro/conversions.h"

namespace brv::zaro {

namespace {

QString folded(const QString& name) {
  return name.normalized(QString::NormalizationForm_C).toCaseFolded();
}

int depthOf(const QString& path) {
  return static_cast<int>(QDir::cleanPath(path).count(QLatin1Char('/')));
}

bool isFile(const QString& path) { return QFileInfo(path).isFile(); }

// The first entry below `folder` (files or folders) whose folded name is
// `wanted`, within the depth limit, looking at most at `limit` entries.
QString walk(const QString& folder, const QString& wanted, bool folders, int limit) {
  const QString root = QDir(folder).absolutePath();
  const int maxDepth = depthOf(root) + kMaxSearchDepth;
  QDirIterator it(root, (folders ? QDir::Dirs : QDir::Files) | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  int counted = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    if (folders && it.fileInfo().isSymLink()) {
      // Links to folders are not followed, and do not count as folders.
      continue;
    }
    if (++counted > limit) break;
    if (depthOf(path) <= maxDepth && folded(it.fileName()) == wanted) return path;
  }
  return {};
}

QString besidePreset(const QString& folder, const QString& wanted, QDir::Filters kind) {
  QDir dir(QDir(folder).absolutePath());
  if (!dir.cdUp() || QDir(folder).absolutePath() == dir.absolutePath()) return {};
  for (const QFileInfo& info : dir.entryInfoList(kind | QDir::NoDotAndDotDot, QDir::NoSort))
    if (folded(info.fileName()) == wanted) return info.absoluteFilePath();
  return {};
}

bool isRoot(const QString& folder) {
  return QDir(folder).isRoot() || QDir(QDir(folder).absolutePath()).isRoot();
}

}  // namespace

QString resolveMedia(const QString& path, const QString& presetFolder) {
  if (path.isEmpty()) return {};
  if (isUrl(path)) return path;
  // Only an absolute path is taken as it stands: a relative one would be
  // read against the program's working folder, and ".." could lead out of
  // the preset's tree. Those are found by name below the preset instead.
  if (!path.contains(QLatin1Char('\\')) && QDir::isAbsolutePath(path) && isFile(path)) return path;
  const QString name = fileName(path);
  if (name.isEmpty()) return {};
  const QString folder = presetFolder.isEmpty() ? QStringLiteral(".") : presetFolder;
  if (const QString next = folder + QLatin1Char('/') + name; isFile(next))
    return QFileInfo(next).absoluteFilePath();
  QStringList parts = QString(path)
                          .replace(QLatin1Char('\\'), QLatin1Char('/'))
                          .split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.size() >= 2 && parts[parts.size() - 2] != QLatin1String("..") &&
      parts[parts.size() - 2] != QLatin1String(".")) {
    const QString inFolder =
        folder + QLatin1Char('/') + parts[parts.size() - 2] + QLatin1Char('/') + name;
    if (isFile(inFolder)) return QFileInfo(inFolder).absoluteFilePath();
  }
  const QString wanted = folded(name);
  if (QString found = walk(folder, wanted, false, kMaxSearchFiles); !found.isEmpty()) return found;
  if (isRoot(folder)) return {};
  return besidePreset(folder, wanted, QDir::Files);
}

QString resolveFolder(const QString& input, const QString& presetFolder) {
  QString path = input;
  while (path.size() >= 4 && (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'))))
    path.chop(1);
  if (path.isEmpty() || isUrl(path)) return {};
  if (!path.contains(QLatin1Char('\\')) && QDir::isAbsolutePath(path) && QFileInfo(path).isDir())
    return path;
  const QString wanted = folded(fileName(path));
  if (wanted.isEmpty()) return {};
  const QString folder = presetFolder.isEmpty() ? QStringLiteral(".") : presetFolder;
  if (QString found = walk(folder, wanted, true, kMaxSearchFolders); !found.isEmpty()) return found;
  if (isRoot(folder)) return {};
  return besidePreset(folder, wanted, QDir::Dirs);
}

}  // namespace brv::zaro
