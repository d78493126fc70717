// Team logos: decoded once per file version, at most 512 pixels a side,
// premultiplied so that each paint only blits them. A small process-wide
// cache keyed by path holds the newest version of each file; the file is
// read outside the cache's lock so that one slow disk never holds up another
// scoreboard's render thread.
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <mutex>
#include <utility>

#include "app/bytes_lru.h"
#include "app/remote_read.h"
#include "show/scoreboard/score_look.h"

namespace brv::scoreboard {

namespace {

constexpr qint64 kMaxLogoBytes = 32LL * 1024 * 1024;
// At most 512 pixels a side (1 MB each): thirty-two teams' logos at full
// size fit, and a caller naming ever new files cannot grow the process past
// this.
constexpr qint64 kLogoBytes = 32LL * 1024 * 1024;

std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

// Each file's newest version by path; a remote caller's apart.
BytesLru<std::pair<qint64, QImage>>& cache() {
  static BytesLru<std::pair<qint64, QImage>> entries(kLogoBytes);
  return entries;
}

}  // namespace

qint64 logoCacheBytes() {
  std::lock_guard lock(cacheMutex());
  return cache().heldBytes();
}

QImage loadLogo(const std::string& path, const std::optional<QStringList>& remoteFolders) {
  if (path.empty()) return {};
  const QString file = QString::fromStdString(path);
  const QFileInfo info(file);
  if (!info.exists() || !info.isFile()) return {};
  const qint64 modified = info.lastModified().toMSecsSinceEpoch();
  const std::string key = (remoteFolders ? "remote\n" : "") + path;
  {
    std::lock_guard lock(cacheMutex());
    if (const auto* held = cache().find(key); held && held->first == modified) return held->second;
  }
  QImage image;
  if (const auto bytes = readCallersFile(file, remoteFolders, kMaxLogoBytes))
    image.loadFromData(*bytes);
  if (!image.isNull() && (image.width() > 512 || image.height() > 512))
    image = image.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::lock_guard lock(cacheMutex());
  cache().put(key, {modified, image}, image.sizeInBytes());
  return image;
}

}  // namespace brv::scoreboard
