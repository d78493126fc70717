#include "app/remote_disk_room.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <mutex>

#include "app/bundle/bundle_writer.h"
#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/store.h"

namespace brv {

namespace {

bool isBundleName(const QString& path) { return path.endsWith(".brvpz", Qt::CaseInsensitive); }

// The nearest folder of `path` that is there: a save may make the rest.
QString existingFolder(const QString& path) {
  QString folder = QFileInfo(path).absolutePath();
  while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
    folder = QFileInfo(folder).absolutePath();
  return folder;
}

// The disk a folder is on, named by its device: asked before every
// remote change, so told by one stat rather than by reading the table of
// mounts.
QString diskOf(const QString& folder) {
  struct stat info {};
  if (::stat(QFile::encodeName(folder).constData(), &info) != 0) return QString();
  return QString::number(static_cast<qulonglong>(info.st_dev));
}

struct Pending {
  std::mutex mutex;
  std::map<QString, std::uint64_t> bytes;  // by disk
};

Pending& pending() {
  static Pending all;
  return all;
}

std::mutex& probeMutex() {
  static std::mutex mutex;
  return mutex;
}

FreeSpaceProbe& probe() {
  static FreeSpaceProbe probe;
  return probe;
}

std::optional<std::int64_t> freeBytes(const QString& folder) {
  {
    std::lock_guard<std::mutex> lock(probeMutex());
    if (probe()) return probe()(folder);
  }
  // The free bytes an unprivileged writer may take, as QStorageInfo's
  // bytesAvailable tells them, without reading the mount table: the way
  // back asks before each remote change that brings much.
  struct statvfs disk {};
  if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0) return std::nullopt;
  return std::int64_t(disk.f_bavail) * std::int64_t(disk.f_frsize);
}

}  // namespace

void setFreeSpaceProbe(FreeSpaceProbe replacement) {
  std::lock_guard<std::mutex> lock(probeMutex());
  probe() = std::move(replacement);
}

PendingWrite::PendingWrite(const QString& path, std::uint64_t bytes)
    : disk_(diskOf(existingFolder(path))), bytes_(bytes) {
  std::lock_guard<std::mutex> lock(pending().mutex);
  pending().bytes[disk_] += bytes_;
}

PendingWrite::~PendingWrite() {
  std::lock_guard<std::mutex> lock(pending().mutex);
  auto it = pending().bytes.find(disk_);
  if (it == pending().bytes.end()) return;
  it->second -= std::min(it->second, bytes_);
  if (it->second == 0) pending().bytes.erase(it);
}

std::uint64_t pendingWriteBytes(const QString& path) {
  {
    // Most often nothing is on its way: the disk is not looked up then.
    std::lock_guard<std::mutex> lock(pending().mutex);
    if (pending().bytes.empty()) return 0;
  }
  const QString disk = diskOf(existingFolder(path));
  std::lock_guard<std::mutex> lock(pending().mutex);
  const auto it = pending().bytes.find(disk);
  return it == pending().bytes.end() ? 0 : it->second;
}

std::optional<std::int64_t> freeDiskBytes(const QString& path) {
  return freeBytes(existingFolder(path));
}

std::uint64_t remoteFreeSpaceFloor() {
  BRV_GUI_THREAD_ONLY();
  return std::uint64_t(std::max(0, Store::get().settings.web.remoteFreeSpaceMB)) * 1000 * 1000;
}

QString remoteFloorReason() {
  BRV_GUI_THREAD_ONLY();
  return QStringLiteral(
             "remote callers' saves leave %1 MB free on the disk for the operator's "
             "recordings")
      .arg(Store::get().settings.web.remoteFreeSpaceMB);
}

bundle::BundleLimits bundleLimitsFor(bool remoteCaller) {
  bundle::BundleLimits limits;
  // An operator's item a remote caller plays takes the room at its asking.
  if ((!remoteCaller && !currentEditAuthor().isRemote()) || remoteFreeSpaceFloor() == 0)
    return limits;
  limits.keepFreeBytes = std::max(limits.keepFreeBytes, remoteFreeSpaceFloor());
  limits.noRoomText = remoteFloorReason().toStdString();
  return limits;
}

QString remoteWriteRoomRefusal(const QString& path, std::uint64_t bytes) {
  BRV_GUI_THREAD_ONLY();
  const Store& store = Store::get();
  const auto floor = qint64(remoteFreeSpaceFloor());
  if (floor == 0) return {};
  const std::optional<std::int64_t> free = freeBytes(existingFolder(path));
  if (!free) return {};
  // What stands there now is given back when the write replaces it; what
  // was accepted before and is still on its way is as good as written.
  const QFileInfo there(path);
  const qint64 replaced = there.isFile() && !there.isSymLink() ? there.size() : 0;
  const qint64 written = qint64(bytes) + qint64(pendingWriteBytes(path)) +
                         (isBundleName(path) ? bundle::bundleMediaBytes(store.production) : 0);
  if (*free + replaced - written >= floor) return {};
  return remoteFloorReason();
}

}  // namespace brv
