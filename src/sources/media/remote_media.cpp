#include "sources/media/remote_media.h"

#include <QRegularExpression>
#include <QStringList>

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
  const OpenFunction open = defaultOpen();
  const int result = open ? open(s, pb, url, flags, given) : AVERROR(ENOSYS);
  av_dict_free(&none);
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

}  // namespace brv
