// Team logos: decoded once per file version, at most 512 pixels a side,
// premultiplied so that each paint only blits them. A small process-wide
// cache keyed by path holds the newest version of each file; the file is
// read outside the cache's lock so that one slow disk never holds up another
// scoreboard's render thread.
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <list>
#include <mutex>
#include <utility>

#include "app/remote_read.h"
#include "show/scoreboard/score_look.h"

namespace brv::scoreboard {

namespace {

constexpr qint64 kMaxLogoBytes = 32LL * 1024 * 1024;
constexpr std::size_t kMaxLogos = 32;

struct Entry {
  std::string path;
  bool remote = false;
  qint64 modified = 0;
  QImage image;
};

std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

// Newest use first.
std::list<Entry>& cache() {
  static std::list<Entry> entries;
  return entries;
}

}  // namespace

QImage loadLogo(const std::string& path, const std::optional<QStringList>& remoteFolders) {
  if (path.empty()) return {};
  const QString file = QString::fromStdString(path);
  const QFileInfo info(file);
  if (!info.exists() || !info.isFile()) return {};
  const qint64 modified = info.lastModified().toMSecsSinceEpoch();
  const bool remote = remoteFolders.has_value();
  {
    std::lock_guard lock(cacheMutex());
    auto& entries = cache();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->path == path && it->remote == remote && it->modified == modified) {
        entries.splice(entries.begin(), entries, it);
        return it->image;
      }
    }
  }
  QImage image;
  if (const auto bytes = readCallersFile(file, remoteFolders, kMaxLogoBytes))
    image.loadFromData(*bytes);
  if (!image.isNull() && (image.width() > 512 || image.height() > 512))
    image = image.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::lock_guard lock(cacheMutex());
  auto& entries = cache();
  entries.remove_if([&](const Entry& e) { return e.path == path && e.remote == remote; });
  entries.push_front({path, remote, modified, image});
  while (entries.size() > kMaxLogos) entries.pop_back();
  return image;
}

}  // namespace brv::scoreboard
