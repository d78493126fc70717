/*
 * Opens or reads a caller's file through the path checks of app/safe_path.h, passing their reason
 * on when one refuses.
 */
#include "app/remote_read.h"

#include "app/safe_path.h"

namespace brv {

bool openRemoteFile(DescriptorFile& file, const QString& path, const QStringList& folders,
                    QString* reason) {
  const int fd = openRemoteFileForReading(path, folders, reason);
  if (fd < 0) return false;
  if (!file.openDescriptor(fd, QIODevice::ReadOnly)) {
    if (reason) *reason = file.errorString();
    return false;
  }
  return true;
}

std::optional<QByteArray> readCallersFile(const QString& path,
                                          const std::optional<QStringList>& remoteFolders,
                                          qint64 maxBytes, QString* reason) {
  // Whether the list is set decides, not what it holds: a set but empty list still takes the
  // remote way.
  return remoteFolders ? readRemoteFile(path, *remoteFolders, maxBytes, reason)
                       : readRegularFile(path, maxBytes, reason);
}

}  // namespace brv
