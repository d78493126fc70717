/*
 * Decides which folders of converted decks below the cache root are deleted, and when. Holds are
 * counted per cleaned path in one process-wide table, and mark files inside the folders tell whose
 * they are. The clean-up functions scan the folders directly below the root under the table's
 * lock. Two of them note a held folder as superseded, which leaves its deletion to the release of
 * the last hold; the trimming to a size passes held folders over.
 */
#include "sources/presentation/remote_deck_room.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace brv::presentation {

namespace {

// The file's presence marks the folder as a remote caller's; its modification time says when the
// folder was last used.
const char* kRemoteMark = ".remote-deck";
// In an operator's deck folder: the deck's absolute path, UTF-8.
const char* kDeckMark = ".deck";

// Keys are cleaned paths, and a count is erased when it reaches zero, so a key being present means
// the folder is held. The mutex is not recursive: code that has it must not create or release a
// hold.
struct Holds {
  std::mutex mutex;
  std::map<QString, int> counts;
  // Folders of an earlier version of a deck, removed when their last hold
  // goes.
  std::set<QString> superseded;
};

Holds& holds() {
  static Holds h;
  return h;
}

qint64 folderBytes(const QString& folder) {
  qint64 bytes = 0;
  // Symbolic links are left out, so files outside the folder do not add to its size.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    bytes += it.fileInfo().size();
  }
  return bytes;
}

// One hold of a folder, released as it is destroyed.
struct FolderHold {
  explicit FolderHold(QString folder) : name(std::move(folder)) {
    std::lock_guard lock(holds().mutex);
    ++holds().counts[name];
  }
  // With two holds the first release only lowers the count to 1; the second erases the entry and
  // learns from erase() whether the folder was superseded meanwhile.
  ~FolderHold() {
    bool remove = false;
    {
      std::lock_guard lock(holds().mutex);
      const auto it = holds().counts.find(name);
      if (it != holds().counts.end() && --it->second <= 0) {
        holds().counts.erase(it);
        remove = holds().superseded.erase(name) > 0;
      }
    }
    if (remove) QDir(name).removeRecursively();
  }
  // A copy would be released as well without having been counted.
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;
  QString name;
};

}  // namespace

// Copies of the handle share one hold. cleanPath() makes "a/b/" and "a//b" the same key but does
// not make a path absolute, so callers must spell the root as the clean-up functions get it.
std::shared_ptr<void> holdDeckFolder(const QString& folder) {
  return std::make_shared<FolderHold>(QDir::cleanPath(folder));
}

void markRemoteDeckFolder(const QString& folder) {
  QDir().mkpath(folder);
  QFile mark(folder + "/" + kRemoteMark);
  // Append creates a missing mark without emptying an existing one. As nothing is written, the
  // time has to be set explicitly.
  if (!mark.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  mark.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

void replaceEarlierDeckFolders(const QString& cacheRoot, const QString& folder,
                               const QString& deck) {
  if (!QFileInfo(folder).isDir()) return;
  const QByteArray path = QFileInfo(deck).absoluteFilePath().toUtf8();
  {
    QFile mark(folder + "/" + kDeckMark);
    if (mark.open(QIODevice::WriteOnly | QIODevice::Truncate)) mark.write(path);
  }
  const QString kept = QDir::cleanPath(folder);
  std::vector<QString> gone;
  {
    std::lock_guard lock(holds().mutex);
    const QFileInfoList entries =
        QDir(cacheRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
      const QString other = QDir::cleanPath(entry.filePath());
      if (other == kept || QFileInfo(other + "/" + kRemoteMark).exists()) continue;
      QFile mark(other + "/" + kDeckMark);
      // Reads one byte more than the path has, so a longer path that merely starts the same
      // differs: for "/d/a" five bytes are read, and "/d/ab" does not match.
      if (!mark.open(QIODevice::ReadOnly) || mark.read(path.size() + 1) != path) continue;
      if (holds().counts.count(other))
        holds().superseded.insert(other);
      else
        gone.push_back(other);
    }
  }
  for (const QString& other : gone) QDir(other).removeRecursively();
}

void removeUnusedRemoteDeckFolders(const QString& cacheRoot, const QStringList& keep) {
  std::set<QString> kept;
  for (const QString& folder : keep) kept.insert(QDir::cleanPath(folder));
  std::vector<QString> gone;
  {
    std::lock_guard lock(holds().mutex);
    const QFileInfoList entries =
        QDir(cacheRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
      const QString folder = QDir::cleanPath(entry.filePath());
      if (kept.count(folder) || !QFileInfo(folder + "/" + kRemoteMark).isFile()) continue;
      if (holds().counts.count(folder))
        holds().superseded.insert(folder);
      else
        gone.push_back(folder);
    }
  }
  for (const QString& folder : gone) QDir(folder).removeRecursively();
}

void trimRemoteDeckFolders(const QString& cacheRoot, qint64 boundBytes) {
  struct Folder {
    QString path;
    qint64 used;
    qint64 bytes;
  };
  // Under the holds' lock, so that no folder is held while it is removed.
  std::lock_guard lock(holds().mutex);
  std::vector<Folder> folders;
  // Held folders count towards the total although they are skipped below, so it can stay above the
  // bound.
  qint64 total = 0;
  const QFileInfoList entries =
      QDir(cacheRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QFileInfo& entry : entries) {
    const QFileInfo mark(entry.filePath() + "/" + kRemoteMark);
    if (!mark.isFile()) continue;
    const Folder f{QDir::cleanPath(entry.filePath()), mark.lastModified().toMSecsSinceEpoch(),
                   folderBytes(entry.filePath())};
    total += f.bytes;
    folders.push_back(f);
  }
  // Oldest use first. With a bound of 10 and unheld folders of 6, 5 and 4, removing the oldest (6)
  // leaves 9 and the loop stops.
  std::sort(folders.begin(), folders.end(),
            [](const Folder& a, const Folder& b) { return a.used < b.used; });
  for (const Folder& f : folders) {
    if (total <= boundBytes) break;
    if (holds().counts.count(f.path)) continue;
    // A folder that could not be removed completely is still counted in full, so the loop goes on
    // to the next one.
    if (QDir(f.path).removeRecursively()) total -= f.bytes;
  }
}

}  // namespace brv::presentation
