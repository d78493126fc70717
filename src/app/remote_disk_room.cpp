#include "app/remote_disk_room.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "app/bundle/bundle_writer.h"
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

}  // namespace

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
  if (!remoteCaller || remoteFreeSpaceFloor() == 0) return limits;
  limits.keepFreeBytes = std::max(limits.keepFreeBytes, remoteFreeSpaceFloor());
  limits.noRoomText = remoteFloorReason().toStdString();
  return limits;
}

QString remoteWriteRoomRefusal(const QString& path) {
  BRV_GUI_THREAD_ONLY();
  const Store& store = Store::get();
  const auto floor = qint64(remoteFreeSpaceFloor());
  if (floor == 0) return {};
  QStorageInfo disk(existingFolder(path));
  if (!disk.isValid() || !disk.isReady()) return {};
  const qint64 free = disk.bytesAvailable();
  // What stands there now is given back when the write replaces it.
  const QFileInfo there(path);
  const qint64 replaced = there.isFile() && !there.isSymLink() ? there.size() : 0;
  const qint64 written = isBundleName(path) ? bundle::bundleMediaBytes(store.production) : 0;
  if (free + replaced - written >= floor) return {};
  return remoteFloorReason();
}

}  // namespace brv
