#include "app/remote_read.h"

#include <unistd.h>

#include "app/safe_path.h"

namespace brv {

bool openRemoteFile(QFile& file, const QString& path, const QStringList& folders, QString* reason) {
  const int fd = openRemoteFileForReading(path, folders, reason);
  if (fd < 0) return false;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (reason) *reason = file.errorString();
    ::close(fd);
    return false;
  }
  return true;
}

std::optional<QByteArray> readCallersFile(const QString& path,
                                          const std::optional<QStringList>& remoteFolders,
                                          qint64 maxBytes, QString* reason) {
  return remoteFolders ? readRemoteFile(path, *remoteFolders, maxBytes, reason)
                       : readRegularFile(path, maxBytes, reason);
}

}  // namespace brv
