#include "sources/media/remote_media.h"

#include <unistd.h>

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include "app/safe_path.h"
#include "sources/media/media_address.h"
#include "state/masked_address.h"

namespace brv {

const char* const kRemoteMediaProtocols =
    "http,https,tcp,tls,udp,udplite,rtp,srtp,rtsp,rtsps,rtmp,rtmps,rtmpt,rtmpe,rtmpte,rtmpts,srt,"
    "crypto";
const char* const kRemoteMediaFileProtocols =
    "file,http,https,tcp,tls,udp,udplite,rtp,srtp,rtsp,rtsps,rtmp,rtmps,rtmpt,rtmpe,rtmpte,rtmpts,"
    "srt,crypto";

namespace {

using OpenFunction = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// FFmpeg's own open, which the check hands every address it allows.
OpenFunction defaultOpen() {
  static const OpenFunction open = [] {
    AVFormatContext* context = avformat_alloc_context();
    const OpenFunction found = context ? context->io_open : nullptr;
    avformat_free_context(context);
    return found;
  }();
  return open;
}

bool isHttp(const QString& url) {
  return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The address a wrapper of the reader's own opens: an encrypted segment is
// "crypto+http://..." or "crypto:<address>".
QString unwrapped(QString url) {
  for (;;) {
    if (url.startsWith(QLatin1String("crypto+"), Qt::CaseInsensitive) ||
        url.startsWith(QLatin1String("crypto:"), Qt::CaseInsensitive))
      url = url.mid(7);
    else
      return url;
  }
}

// A context that ends where its buffer does.
int noMoreData(void*, uint8_t*, int) { return AVERROR_EOF; }

// What a manifest of `head`'s kind may hold: bytes, and entries (an HLS
// playlist's addresses, a DASH manifest's elements).
struct ManifestBounds {
  bool manifest = false;
  bool hls = false;
};

ManifestBounds manifestKind(const std::string& head) {
  std::string text = head;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  if (text.rfind("#EXTM3U", 0) == 0) return {true, true};
  if (text.rfind("<?xml", 0) == 0 || text.rfind("<MPD", 0) == 0) return {true, false};
  return {};
}

// Reads the manifest `pb` opened to its end, within the bounds; empty with
// `why` set past them.
std::optional<std::string> readManifest(AVIOContext* pb, bool hls, QString* why) {
  std::string text;
  std::int64_t entries = 0;
  std::size_t counted = 0;
  unsigned char chunk[64 * 1024];
  for (;;) {
    const int n = avio_read(pb, chunk, sizeof chunk);
    if (n == AVERROR_EOF || n == 0) break;
    if (n < 0) {
      *why = QStringLiteral("reading it failed");
      return std::nullopt;
    }
    text.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
    if (text.size() > static_cast<std::size_t>(kMaxManifestBytes)) {
      *why = QStringLiteral("it is larger than %1 MiB").arg(kMaxManifestBytes >> 20);
      return std::nullopt;
    }
    // HLS: each line that is no tag names a segment or a playlist; XML:
    // each element is an entry.
    for (; counted < text.size(); ++counted) {
      const char c = text[counted];
      if (hls ? (c != '#' && c != '\n' && c != '\r' && (counted == 0 || text[counted - 1] == '\n'))
              : c == '<')
        ++entries;
    }
    if (entries > kMaxManifestEntries) {
      *why = QStringLiteral("it has more than %1 entries").arg(kMaxManifestEntries);
      return std::nullopt;
    }
  }
  return text;
}

// A playlist or manifest `*pb` opened is read whole, within the bounds, and
// handed on from memory; anything else goes on untouched, its first bytes
// read back. A reader of its own would keep whatever an endless playlist
// sends.
int boundManifest(AVIOContext** pb, const std::string& address, bool remote) {
  unsigned char head[16];
  const int got = avio_read(*pb, head, sizeof head);
  if (got < 0 && got != AVERROR_EOF) return 0;
  const std::string start(reinterpret_cast<const char*>(head), got > 0 ? std::size_t(got) : 0);
  const ManifestBounds kind = manifestKind(start);
  if (avio_seek(*pb, 0, SEEK_SET) != 0) return kind.manifest ? AVERROR(EIO) : 0;
  if (!kind.manifest) return 0;
  QString why;
  std::optional<std::string> text = readManifest(*pb, kind.hls, &why);
  avio_closep(pb);
  if (!text) {
    qWarning("media: %s, opened for %s, is refused: %s", maskedAddress(address).c_str(),
             remote ? "a remote caller's input" : "an input", qPrintable(why));
    return AVERROR(EFBIG);
  }
  const std::size_t size = text->size();
  auto* buffer = static_cast<unsigned char*>(av_malloc(std::max<std::size_t>(size, 1)));
  if (!buffer) return AVERROR(ENOMEM);
  std::memcpy(buffer, text->data(), size);
  AVIOContext* memory = avio_alloc_context(buffer, static_cast<int>(std::max<std::size_t>(size, 1)),
                                           0, nullptr, &noMoreData, nullptr, nullptr);
  if (!memory) {
    av_free(buffer);
    return AVERROR(ENOMEM);
  }
  memory->buf_end = memory->buffer + size;
  memory->pos = static_cast<std::int64_t>(size);
  *pb = memory;
  return 0;
}

// A local file's address split into what wraps it ("crypto:", "file:") and
// the path the file protocol opens.
struct LocalAddress {
  QString prefix;
  QString path;
};

LocalAddress localAddressOf(const QString& address) {
  LocalAddress local{{}, address};
  for (;;) {
    if (local.path.startsWith(QLatin1String("crypto+"), Qt::CaseInsensitive) ||
        local.path.startsWith(QLatin1String("crypto:"), Qt::CaseInsensitive)) {
      local.prefix += local.path.left(7);
      local.path = local.path.mid(7);
    } else if (local.path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
      local.prefix += local.path.left(5);
      local.path = local.path.mid(5);
      // "file:///x" names "/x" to the file protocol.
      while (local.path.startsWith(QLatin1String("//"))) local.path = local.path.mid(1);
    } else {
      return local;
    }
  }
}

// Opens a remote caller's local file by the descriptor it was judged by:
// the file is opened once and its real path checked against the rule's
// folders, and FFmpeg is handed that open file through /proc/self/fd, so a
// name swapped for a link (or a folder for one) after the check leads it
// nowhere else. The descriptor is closed once FFmpeg holds its own.
int openJudgedFile(AVFormatContext* s, AVIOContext** pb, const std::string& address, int flags,
                   AVDictionary** options, const RemoteMediaRule& rule) {
  const LocalAddress local = localAddressOf(QString::fromStdString(address).trimmed());
  QString why;
  const int fd = openRemoteFileForReading(local.path, rule.folders, &why);
  if (fd < 0) {
    qWarning("media: %s, opened for a remote caller's input, is refused: %s",
             maskedAddress(address).c_str(), qPrintable(why));
    return AVERROR(EACCES);
  }
  const std::string held =
      (local.prefix + QStringLiteral("/proc/self/fd/%1").arg(fd)).toStdString();
  const OpenFunction open = defaultOpen();
  const int result = open ? open(s, pb, held.c_str(), flags, options) : AVERROR(ENOSYS);
  ::close(fd);
  return result;
}

int checkedOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                AVDictionary** options) {
  const auto* rule = static_cast<const RemoteMediaRule*>(s->opaque);
  const std::string address = url ? url : "";
  // A demuxer that reads through a context of its own (a concat list)
  // copies the check but not its rule: what it would open is refused.
  const QString refusal = rule ? remoteMediaRefusal(address, *rule)
                               : QStringLiteral("opened through a reader of its own");
  if (!refusal.isEmpty()) {
    qWarning("media: %s, opened for a remote caller's input, is refused: %s",
             maskedAddress(address).c_str(), qPrintable(refusal));
    return AVERROR(EACCES);
  }
  AVDictionary* none = nullptr;
  AVDictionary** given = options ? options : &none;
  if (isHttp(unwrapped(QString::fromStdString(address))))
    av_dict_set(given, "max_redirects", "0", 0);
  const bool readOnly = (flags & AVIO_FLAG_READ) && !(flags & AVIO_FLAG_WRITE);
  const OpenFunction open = defaultOpen();
  int result = readOnly && isLocalAddress(unwrapped(QString::fromStdString(address)).toStdString())
                   ? openJudgedFile(s, pb, address, flags, given, *rule)
               : open ? open(s, pb, url, flags, given)
                      : AVERROR(ENOSYS);
  av_dict_free(&none);
  if (result >= 0 && readOnly) {
    if (const int bounded = boundManifest(pb, address, true); bounded < 0) result = bounded;
  }
  return result;
}

// Every open of the operator's own inputs: FFmpeg's, with the playlists and
// manifests it reads held to the same bounds.
int boundedOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                AVDictionary** options) {
  const OpenFunction open = defaultOpen();
  int result = open ? open(s, pb, url, flags, options) : AVERROR(ENOSYS);
  if (result >= 0 && (flags & AVIO_FLAG_READ) && !(flags & AVIO_FLAG_WRITE)) {
    if (const int bounded = boundManifest(pb, url ? url : "", false); bounded < 0) result = bounded;
  }
  return result;
}

}  // namespace

QString remoteMediaRefusal(const std::string& url, const RemoteMediaRule& rule) {
  const QString text = unwrapped(QString::fromStdString(url).trimmed());
  if (text.isEmpty()) return QStringLiteral("no address");
  if (isLocalAddress(text.toStdString())) {
    QString path = text;
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
      path = path.mid(5);
      // "file:///x" names "/x" to the file protocol.
      while (path.startsWith(QLatin1String("//"))) path = path.mid(1);
    }
    if (rule.folders.isEmpty()) return QStringLiteral("a file, from a network address");
    return checkRemotePath(path, PathAccess::Read, rule.folders).refusal;
  }
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
  const QRegularExpressionMatch match = scheme.match(text);
  static const QStringList network =
      QString::fromLatin1(kRemoteMediaProtocols).split(QLatin1Char(','));
  if (!match.hasMatch() || !network.contains(match.captured(1).toLower()) ||
      match.captured(1).compare(QLatin1String("crypto"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("the protocol %1 is none a remote caller's media may use")
        .arg(text.section(QLatin1Char(':'), 0, 0).left(32));
  return remoteAddressRefusal(text, rule.addresses);
}

void checkEveryOpen(AVFormatContext* context, const RemoteMediaRule* rule, AVDictionary** options) {
  context->opaque = const_cast<RemoteMediaRule*>(rule);
  context->io_open = &checkedOpen;
  av_dict_set(options, "max_redirects", "0", 0);
  // A playlist's segments each open anew, so each is checked.
  av_dict_set(options, "http_persistent", "0", 0);
}

void boundEveryOpen(AVFormatContext* context) { context->io_open = &boundedOpen; }

}  // namespace brv
