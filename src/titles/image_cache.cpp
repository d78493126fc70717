#include "titles/image_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "app/bounded_get.h"
#include "app/remote_address.h"
#include "app/remote_requests.h"
#include "app/safe_path.h"
#include "titles/title_clock.h"

namespace brv::titles {
namespace {

constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
constexpr qint64 kMaxDownloadBytes = 32LL * 1024 * 1024;
constexpr int kMaxRedirects = 5;
constexpr int kTransferTimeoutMs = 10000;
constexpr double kRetryAfterMs = 30000;
// Downloads in flight at once, each holding up to kMaxDownloadBytes until it
// ends; a picture asked for meanwhile starts when one has ended.
constexpr int kMaxDownloads = 8;
// What the cache may hold, in decoded pixels, SVG text and rasters: a show's
// pictures fit easily (sixty full-HD or fifteen UHD pictures at once), while
// a caller naming ever new pictures cannot grow the process without end.
constexpr qint64 kDefaultHeldBytes = 512LL * 1024 * 1024;
// What an entry costs beyond its pictures: its key, path and bookkeeping, so
// that entries of pictures that never loaded are bounded as well.
constexpr qint64 kEntryOverhead = 256;

// An entry is held under its key: the path for the operator's pictures and
// web addresses, the path with the folders it was judged within for a local
// file a remote caller named.
struct Entry {
  QString path;
  std::optional<QStringList> remoteFolders;
  QImage image;
  QByteArray svgData;
  qint64 mtime = -1;
  double lastCheckMs = -1e9;
  double failedAtMs = -1e9;  // title clock of the last failed download
  bool fetching = false;
  quint64 used = 0;  // the cache's use count when last asked for
};

struct Raster {
  QImage image;
  quint64 used = 0;
};

struct Cache {
  std::mutex mutex;
  std::map<QString, Entry> entries;
  std::map<QString, Raster> rasters;
  std::atomic<int> generation{0};
  quint64 uses = 0;
  qint64 held = 0;  // the bytes of every entry and raster
  qint64 bound = kDefaultHeldBytes;
  int downloads = 0;  // in flight, redirects included
};

qint64 entryBytes(const QString& key, const Entry& e) {
  return kEntryOverhead + 2 * (key.size() + e.path.size()) + e.image.sizeInBytes() +
         e.svgData.size();
}

qint64 rasterBytes(const QString& key, const QImage& image) {
  return kEntryOverhead + 2 * key.size() + image.sizeInBytes();
}

// Changes an entry's pictures, keeping the count of held bytes.
template <typename Change>
void changeEntry(Cache& c, const QString& key, Entry& e, Change&& change) {
  c.held -= entryBytes(key, e);
  change();
  c.held += entryBytes(key, e);
}

Cache& cache() {
  static Cache c;
  return c;
}

bool isWeb(const QString& path) {
  return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

constexpr QChar kKeyParts = QChar(0x1f);

QString entryKey(const QString& path, const std::optional<QStringList>& remoteFolders) {
  if (!remoteFolders || isWeb(path)) return path;
  return path + kKeyParts + remoteFolders->join(kKeyParts);
}

Entry& entryAt(Cache& c, const QString& key, const QString& path,
               const std::optional<QStringList>& remoteFolders = std::nullopt) {
  const auto [it, made] = c.entries.try_emplace(key);
  Entry& e = it->second;
  if (made) {
    e.path = path;
    e.remoteFolders = remoteFolders;
    c.held += entryBytes(key, e);
  }
  e.used = ++c.uses;
  return e;
}

bool isSvgName(const QString& path) {
  return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
         path.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}

void dropRasters(Cache& c, const QString& key) {
  const QString prefix = key + QLatin1Char('@');
  for (auto it = c.rasters.lower_bound(prefix);
       it != c.rasters.end() && it->first.startsWith(prefix);) {
    c.held -= rasterBytes(it->first, it->second.image);
    it = c.rasters.erase(it);
  }
}

void eraseEntry(Cache& c, std::map<QString, Entry>::iterator it) {
  dropRasters(c, it->first);
  c.held -= entryBytes(it->first, it->second);
  c.entries.erase(it);
}

// Past the bound, drops the least recently used entries and rasters until
// three quarters of it are held, so that the sweep runs seldom. What was
// used at `keepFrom` or later (the picture just asked for and its raster)
// stays whatever it costs. A dropped picture is read or downloaded again
// when next asked for.
void trim(Cache& c, quint64 keepFrom) {
  if (c.held <= c.bound) return;
  struct Use {
    quint64 used;
    bool raster;
    QString key;
  };
  std::vector<Use> uses;
  uses.reserve(c.entries.size() + c.rasters.size());
  for (const auto& [key, e] : c.entries)
    if (e.used < keepFrom) uses.push_back({e.used, false, key});
  for (const auto& [key, r] : c.rasters)
    if (r.used < keepFrom) uses.push_back({r.used, true, key});
  std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.used < b.used; });
  const qint64 goal = c.bound / 4 * 3;
  for (const Use& u : uses) {
    if (c.held <= goal) break;
    if (u.raster) {
      const auto it = c.rasters.find(u.key);
      if (it == c.rasters.end()) continue;
      c.held -= rasterBytes(it->first, it->second.image);
      c.rasters.erase(it);
    } else if (const auto it = c.entries.find(u.key); it != c.entries.end()) {
      eraseEntry(c, it);
    }
  }
}

QImage decode(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void checkFile(Cache& c, const QString& key, Entry& e) {
  const QString& path = e.path;
  const double now = titleClockMs();
  if (now - e.lastCheckMs <= 1000) return;
  e.lastCheckMs = now;
  const QFileInfo info(path);
  const qint64 mtime = info.exists() ? info.lastModified().toMSecsSinceEpoch() : -2;
  if (mtime == e.mtime) return;
  e.mtime = mtime;
  changeEntry(c, key, e, [&] {
    e.image = QImage();
    e.svgData.clear();
  });
  dropRasters(c, key);
  if (mtime != -2) {
    // Regular files only: a FIFO or a device never blocks the painter.
    QString reason;
    std::optional<QByteArray> bytes;
    if (e.remoteFolders) {
      bytes = readRemoteFile(path, *e.remoteFolders, kMaxFileBytes, &reason);
    } else {
      const PathCheck check = checkPathForReading(path, PathCaller::Local);
      if (check.ok())
        bytes = readRegularFile(check.path, kMaxFileBytes, &reason);
      else
        reason = check.refusal;
    }
    if (!bytes)
      qWarning("Title image %s not read: %s", qPrintable(path), qPrintable(reason));
    else
      changeEntry(c, key, e, [&] {
        if (isSvgName(path))
          e.svgData = *bytes;
        else
          e.image = decode(*bytes);
      });
  }
  c.generation.fetch_add(1);
}

bool looksLikeSvg(const QByteArray& body) {
  const QByteArray head = body.left(512).trimmed();
  return head.startsWith("<svg") || head.contains("<svg");
}

void finishDownload(const BoundedAnswer& answer, const QString& path) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  Entry& e = entryAt(c, path, path);
  e.fetching = false;
  --c.downloads;
  const QByteArray& body = answer.body;
  const bool ok = answer.error.isEmpty() && answer.status >= 200 && answer.status < 300;
  QImage image;
  QByteArray svg;
  if (ok) {
    if (isSvgName(path) || looksLikeSvg(body)) svg = body;
    else image = decode(body);
  }
  if (image.isNull() && svg.isEmpty()) {
    qWarning("Title image %s not downloaded: %s", qPrintable(path),
             qPrintable(ok ? QStringLiteral("not a picture")
                        : !answer.error.isEmpty()
                            ? answer.error
                            : QStringLiteral("the server answered %1").arg(answer.status)));
    e.failedAtMs = titleClockMs();
    return;
  }
  changeEntry(c, path, e, [&] {
    e.image = image;
    e.svgData = svg;
  });
  dropRasters(c, path);
  trim(c, e.used);
  c.generation.fetch_add(1);
}

// Called with the cache mutex held, on the GUI thread. `url` is where the
// request for `path` now stands (a redirect's target), `hops` how many
// redirects led there. The picture is read over a socket of its own
// (app/bounded_get.h), so it holds no more than its bound however loaded
// the machine; each redirect is followed here with a request of its own,
// judged again. A picture a remote caller named connects only to an address
// the rule approves as each request is made.
void startDownload(const QString& path, Entry& e, QUrl url = {}, int hops = 0) {
  if (url.isEmpty()) url = QUrl(path);
  QNetworkRequest request{url};
  request.setTransferTimeout(kTransferTimeoutMs);
  const bool pinned = namedByRemoteCaller(path);
  if (pinned)
    if (const QString why = pinRequest(request, currentRemoteAddressRule()); !why.isEmpty()) {
      qWarning("Title image %s not downloaded for a remote caller: %s", qPrintable(path),
               qPrintable(why));
      e.fetching = false;
      e.failedAtMs = titleClockMs();
      if (hops > 0) --cache().downloads;  // a redirect's request ends its download
      return;
    }
  if (hops == 0) ++cache().downloads;
  e.fetching = true;
  // Its answer comes from the event loop, never in this call, which holds
  // the cache's mutex.
  boundedGet(QCoreApplication::instance(), request, kMaxDownloadBytes,
             [path, url, hops](BoundedAnswer answer) {
               if (answer.status >= 300 && answer.status < 400 && !answer.location.isEmpty()) {
                 const QUrl to = url.resolved(answer.location);
                 // A picture elsewhere may not send the request to this
                 // machine, where it would reach what only local programs
                 // reach.
                 const QString why = hops >= kMaxRedirects ? QStringLiteral("too many redirects")
                                                           : webRedirectRefusal(url, to);
                 Cache& c = cache();
                 std::lock_guard<std::mutex> lock(c.mutex);
                 Entry& e = entryAt(c, path, path);
                 if (why.isEmpty()) return startDownload(path, e, to, hops + 1);
                 qWarning("Title image %s not downloaded: %s", qPrintable(path), qPrintable(why));
                 e.fetching = false;
                 e.failedAtMs = titleClockMs();
                 --c.downloads;
                 return;
               }
               finishDownload(answer, path);
             });
}

QImage raster(Cache& c, const QString& entry, const QByteArray& svg, QSize size) {
  if (size.width() <= 0 || size.height() <= 0) size = QSize(512, 512);
  size = size.boundedTo(QSize(4096, 4096));
  const QString key = entry + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                      QString::number(size.height());
  const auto found = c.rasters.find(key);
  if (found != c.rasters.end()) {
    found->second.used = ++c.uses;
    return found->second.image;
  }
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return QImage();
  QSizeF natural = renderer.defaultSize();
  if (natural.isEmpty()) natural = size;
  natural.scale(size, Qt::KeepAspectRatio);
  const QSize out(std::max(1, static_cast<int>(std::lround(natural.width()))),
                  std::max(1, static_cast<int>(std::lround(natural.height()))));
  QImage image(out, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(out)));
  }
  c.rasters[key] = {image, ++c.uses};
  c.held += rasterBytes(key, image);
  return image;
}

}  // namespace

QString resolveImagePath(const QString& reference, const QString& folder) {
  const QString t = reference.trimmed();
  if (t.isEmpty() || isWeb(t)) return t;
  if (t.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) return QUrl(t).toLocalFile();
  if (QDir::isRelativePath(t) && !folder.isEmpty()) return QDir(folder).filePath(t);
  return t;
}

QImage loadImage(const QString& reference, const QString& folder, QSize size,
                 const std::optional<QStringList>& remoteFolders) {
  const QString path = resolveImagePath(reference, folder);
  if (path.isEmpty() || !isCleanPathText(path)) return QImage();
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  const QString key = entryKey(path, remoteFolders);
  Entry& e = entryAt(c, key, path, isWeb(path) ? std::nullopt : remoteFolders);
  if (!isWeb(path)) {
    checkFile(c, key, e);
  } else if (e.image.isNull() && e.svgData.isEmpty() && !e.fetching) {
    QCoreApplication* app = QCoreApplication::instance();
    const bool guiThread = app && QThread::currentThread() == app->thread();
    if (guiThread && titleClockMs() - e.failedAtMs >= kRetryAfterMs && c.downloads < kMaxDownloads)
      startDownload(path, e);
  }
  const QImage image = e.svgData.isEmpty() ? e.image : raster(c, key, e.svgData, size);
  trim(c, e.used);
  return image;
}

int imageGeneration() { return cache().generation.load(); }

void checkImageFiles() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (auto& [key, entry] : c.entries)
    if (!isWeb(entry.path)) checkFile(c, key, entry);
}

namespace {

// The operator's entry of a path and every remote caller's.
void forget(Cache& c, const QString& path) {
  for (auto it = c.entries.lower_bound(path);
       it != c.entries.end() && it->first.startsWith(path);) {
    const QString& key = it->first;
    if (key.size() != path.size() && key.at(path.size()) != kKeyParts) {
      ++it;
      continue;
    }
    const auto gone = it++;
    eraseEntry(c, gone);
  }
}

}  // namespace

void forgetImage(const QString& resolvedPath) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  forget(c, resolvedPath);
  c.generation.fetch_add(1);
}

void forgetImages(const QStringList& resolvedPaths) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (const QString& path : resolvedPaths) forget(c, path);
  c.generation.fetch_add(1);
}

qint64 heldImageBytes() {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.held;
}

qint64 setHeldImageBound(qint64 bytes) {
  Cache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  const qint64 before = c.bound;
  c.bound = bytes > 0 ? bytes : kDefaultHeldBytes;
  trim(c, c.uses + 1);
  return before;
}

}  // namespace brv::titles
