#include "sources/generators/picture_files.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

#include "app/remote_read.h"

namespace brv::gen {

namespace {

// Only a regular file of bounded size is read: a device, a FIFO or a huge
// file in its place would block or exhaust the render thread.
constexpr qint64 kMaxFileBytes = 32LL * 1024 * 1024;
constexpr int kMaxSide = 1024;

}  // namespace

QImage PictureFiles::load(const QString& path, const std::optional<QStringList>& remoteFolders) {
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  if (!info.exists()) return {};
  const qint64 time = info.lastModified().toMSecsSinceEpoch();
  const std::string key = (remoteFolders ? "remote\n" + path : path).toStdString();
  std::lock_guard lock(mutex_);
  if (const auto* held = pictures_.find(key); held && held->first == time) return held->second;
  QImage image;
  QString reason;
  if (const auto bytes = readCallersFile(path, remoteFolders, kMaxFileBytes, &reason)) {
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    image = reader.read();
    if (!image.isNull() && std::max(image.width(), image.height()) > kMaxSide)
      image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } else {
    qWarning("%s %s refused: %s", what_, qPrintable(path), qPrintable(reason));
  }
  pictures_.put(key, {time, image}, image.sizeInBytes());
  return image;
}

qint64 PictureFiles::heldBytes() {
  std::lock_guard lock(mutex_);
  return pictures_.heldBytes();
}

}  // namespace brv::gen
