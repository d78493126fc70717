/*
 * Turns a stream destination into the settings an encoder session needs to send to it.
 * streamTargetUrl joins address, key and credentials into one URL; streamSinkSpec then derives
 * container, options and masked display text from that URL, and throws ApiError for a target it
 * rejects. The scheme steers most choices and is compared exactly, so it has to come from
 * urlScheme, which lower-cases it. The refusal helpers return their reason as text, empty when
 * there is nothing to refuse, and leave the reporting to the caller.
 */
#include "outputs/stream/stream_url.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <climits>

#include "outputs/enc/encoder_choice.h"
#include "outputs/enc/secrets.h"
#include "outputs/srt/srt_connection.h"
#include "outputs/srt/srt_ffmpeg.h"
#include "state/address_secret.h"
#include "state/api_error.h"
#include "state/vocab/stream_helpers.h"

namespace brv::out {

namespace {

std::string upper(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }
std::string lower(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

bool isRtmp(const std::string& scheme) {
  return scheme == "rtmp" || scheme == "rtmps" || scheme == "rtmpt" || scheme == "rtmpe";
}

}  // namespace

ProtocolSupport ProtocolSupport::system(const std::string& recordingFolder) {
  ProtocolSupport s;
  // Both callbacks ask when they are called, not when the struct is built, so streamSinkSpec looks
  // for the SRT library only after FFmpeg turned out to lack SRT output.
  s.ffmpegOutput = [](const std::string& scheme) { return enc::hasProtocol(scheme, true); };
  s.srtLibrary = [] { return srt::available(nullptr); };
  s.recordingFolder = recordingFolder;
  return s;
}

std::string percentEncode(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

std::string streamBaseUrl(const StreamDestination& d) {
  const std::string url = connectUrl(d);
  std::string base = url.empty() ? streamDefaultUrl(d.destination) : url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string streamTargetUrl(const StreamDestination& d) {
  const std::string base = streamBaseUrl(d);
  if (base.empty()) return {};
  std::string url = d.key.empty() ? base : base + "/" + d.key;
  if (!d.username.empty()) {
    static const QRegularExpression rtmp(QStringLiteral("^(rtmps?://)"));
    const auto m = rtmp.match(QString::fromStdString(url));
    if (m.hasMatch()) {
      const auto at = static_cast<size_t>(m.capturedLength(1));
      url.insert(at, percentEncode(d.username) + ":" + percentEncode(d.password) + "@");
    }
  }
  return url;
}

int defaultPort(const std::string& scheme) {
  if (scheme == "rtmp" || scheme == "rtmpe") return 1935;
  if (scheme == "rtmps" || scheme == "https") return 443;
  if (scheme == "rtmpt" || scheme == "http") return 80;
  return -1;
}

std::string withHost(const std::string& url, const std::string& host) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  std::size_t start = scheme + 3;
  const std::size_t authorityEnd = std::min(url.find_first_of("/?#", start), url.size());
  const std::size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at != std::string::npos && at >= start) start = at + 1;
  std::size_t end = authorityEnd;
  // An IPv6 host holds colons itself, so it ends behind its "]" and not at the first ":". The
  // brackets are part of what is replaced, and an IPv6 `host` must bring its own.
  if (start < url.size() && url[start] == '[') {
    const std::size_t close = url.find(']', start);
    end = close == std::string::npos || close > authorityEnd ? authorityEnd : close + 1;
  } else {
    end = std::min(url.find(':', start), authorityEnd);
  }
  return url.substr(0, start) + host + url.substr(end);
}

std::string secretsHost(const std::string& url) {
  const QUrl u(QString::fromStdString(url));
  const QString host = u.host(QUrl::FullyDecoded).toLower();
  if (!u.isValid() || host.isEmpty()) return url;
  const std::string scheme = urlScheme(url);
  return scheme + "://" + host.toStdString() + ":" + std::to_string(u.port(defaultPort(scheme)));
}

// No "//" is needed, so "pipe:1" gives "pipe". A plain path without a colon comes back whole in
// lower case and matches none of the known schemes.
std::string urlScheme(const std::string& url) { return lower(url.substr(0, url.find(':'))); }

bool refusedScheme(const std::string& scheme) {
  static const std::vector<std::string> refused = {"pipe", "fd", "unix", "concat", "subfile"};
  return std::find(refused.begin(), refused.end(), scheme) != refused.end();
}

// A protocol that runs on top of others needs those listed too: rtmps opens a tls connection,
// which opens a tcp one, and FFmpeg refuses a nested protocol missing from the list.
std::string protocolWhitelist(const std::string& scheme) {
  if (scheme == "rtmp") return "rtmp,tcp";
  if (scheme == "rtmps") return "rtmps,tls,tcp";
  if (scheme == "rtmpt") return "rtmpt,http,tcp";
  if (scheme == "rtmpe") return "rtmpe,ffrtmpcrypt,tcp";
  if (scheme == "udp" || scheme == "srt" || scheme == "file" || scheme == "tcp") return scheme;
  if (scheme == "https" || scheme == "tls") return scheme + ",tls,tcp";
  return scheme + ",tcp,udp";
}

enc::SrtParams srtParamsFromUrl(const std::string& url) {
  enc::SrtParams p;
  const QUrl u(QString::fromStdString(url));
  p.host = QUrl::fromPercentEncoding(u.host(QUrl::FullyEncoded).toUtf8()).toStdString();
  // An address without a port gets 10000 here, since defaultPort knows none for srt. Query items
  // that are absent leave the defaults of SrtParams in place.
  p.port = u.port(10000);
  const QUrlQuery q(u);
  if (q.hasQueryItem("mode")) p.mode = lower(q.queryItemValue("mode", QUrl::FullyDecoded).toStdString());
  if (q.hasQueryItem("latency")) {
    bool ok = false;
    const qlonglong us = q.queryItemValue("latency").toLongLong(&ok);
    // The URL gives microseconds and the field holds milliseconds: 2000000 becomes 2000, raised to
    // the floor if that is higher. Text that is no number, or a value outside the int range such
    // as 4000000000, gets the floor; the range test comes first so that the cast cannot overflow.
    p.latencyMs = ok && us >= INT_MIN && us <= INT_MAX
                      ? std::max<int>(srt::kMinLatencyMs, static_cast<int>(us / 1000))
                      : srt::kMinLatencyMs;
  }
  if (q.hasQueryItem("passphrase")) p.passphrase = q.queryItemValue("passphrase", QUrl::FullyDecoded).toStdString();
  if (q.hasQueryItem("pbkeylen")) {
    bool ok = false;
    const int v = q.queryItemValue("pbkeylen").toInt(&ok);
    p.keyLength = ok ? v : 0;
  }
  if (q.hasQueryItem("streamid")) p.streamId = q.queryItemValue("streamid", QUrl::FullyDecoded).toStdString();
  return p;
}

bool listensForCallers(const std::string& url) {
  const QUrlQuery q{QUrl(QString::fromStdString(url))};
  if (urlScheme(url) == "srt")
    return lower(q.queryItemValue("mode", QUrl::FullyDecoded).toStdString()) == "listener";
  // FFmpeg's TCP, HTTP and RTMP outputs serve one caller with listen=1 (or
  // several with listen=2).
  const QString listen = q.queryItemValue("listen");
  return !listen.isEmpty() && listen != "0";
}

std::string fileTargetRefusal(const std::string& path, const std::string& recordingFolder) {
  const QString local = QString::fromStdString(path.rfind("file:", 0) == 0 ? path.substr(5) : path);
  const QFileInfo file(local);
  // The canonical path is empty when the folder does not exist, which the second refusal below
  // relies on. Links are resolved on both sides, so the comparison is between real locations.
  const QString folder = QFileInfo(QString::fromStdString(recordingFolder)).canonicalFilePath();
  if (recordingFolder.empty())
    return "files are written only inside the recording folder, and none is set: set it in "
           "Settings ▸ Recording";
  if (folder.isEmpty())
    return "files are written only inside the recording folder, and " + recordingFolder +
           " does not exist: make it, or set another in Settings ▸ Recording";
  // Judging the resolved parent means "/rec/../etc/a.ts" counts as "/etc", and a link in the
  // folder counts as the place it leads to. A parent that does not exist resolves to empty and is
  // refused. The "/" added to the folder keeps "/rec2" from passing as a part of "/rec".
  const QString parent = file.absoluteDir().canonicalPath();
  if (!file.isAbsolute() || (parent != folder && !parent.startsWith(folder + "/")))
    return "files are written only inside the recording folder " + recordingFolder +
           ": give the full path of a file in it (or in a folder of it that exists)";
  return {};
}

void checkFileTarget(const std::string& path, const std::string& recordingFolder,
                     const std::string& label) {
  if (const std::string why = fileTargetRefusal(path, recordingFolder); !why.empty())
    throw ApiError(label + ": " + why);
  const QFileInfo file(QString::fromStdString(path.rfind("file:", 0) == 0 ? path.substr(5) : path));
  // exists() follows links and is false for one whose target is missing, so isSymLink() is asked
  // as well; otherwise writing would create a file wherever the link points.
  if (file.exists() || file.isSymLink()) throw ApiError(label + ": " + path + " exists already");
}

std::string networkAddressRefusal(const std::string& url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string::npos) return {};
  const std::string rest = url.substr(separator + 3);
  const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
  std::string host = hostPort;
  std::string port;
  bool hasPort = false;
  if (!hostPort.empty() && hostPort[0] == '[') {
    const std::size_t close = hostPort.find(']');
    if (close != std::string::npos) {
      host = hostPort.substr(0, close + 1);
      // For "[::1]:9000" the "]" is at 4 and the ":" at 5, so the port starts at close + 2 and the
      // host keeps its brackets.
      hasPort = close + 1 < hostPort.size() && hostPort[close + 1] == ':';
      if (hasPort) port = hostPort.substr(close + 2);
    }
  } else if (const std::size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
    hasPort = true;
  }
  if (host.find_first_of(" \t") != std::string::npos)
    return "The server URL's host \"" + host +
           "\" has a blank: a host name or address has none (type it without blanks)";
  if (hasPort && !port.empty()) {
    const bool digits = port.find_first_not_of("0123456789") == std::string::npos;
    // The digit and length tests must stay ahead of std::stoi, which throws on text that is no
    // number or too large for an int. An empty port, as in "host:", is let through above.
    if (!digits || port.size() > 5 || std::stoi(port) > 65535)
      return "The server URL's port " + port + " is not a port: give a number from 1 to 65535";
  }
  // An SRT pass phrase SRT would refuse fails every connection attempt.
  if (urlScheme(url) == "srt") {
    const QUrlQuery query{QUrl(QString::fromStdString(url))};
    // The pass phrase is judged decoded, as srtParamsFromUrl passes it on. The first seven
    // characters of the reason are overwritten, so that text has to open with "The SRT".
    if (query.hasQueryItem("passphrase"))
      if (std::string why = srtPassphraseRefusal(
              query.queryItemValue("passphrase", QUrl::FullyDecoded).toStdString());
          !why.empty())
        return why.replace(0, std::string("The SRT").size(), "The server URL's SRT");
  }
  return {};
}

void replaceFirst(std::string& text, const std::string& what, const std::string& with) {
  const auto at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

StreamDestination streamRendition(const StreamDestination& slot, const StreamDestination& first, int index) {
  StreamDestination d = slot;
  const std::string n = std::to_string(index + 1);
  d.key = first.key;
  if (d.key.find("%i") != std::string::npos)
    replaceFirst(d.key, "%i", n);
  else if (!d.key.empty())
    d.key += "_" + n;
  // The default address is written out here because the copy keeps the slot's own destination, and
  // streamBaseUrl would otherwise look up the default of that one instead of stream 1's.
  d.url = first.url.empty() ? streamDefaultUrl(first.destination) : first.url;
  d.urlSecret = first.urlSecret;
  d.username = first.username;
  d.password = first.password;
  d.userAgent = first.userAgent;
  d.useStream1Quality = false;
  return d;
}

enc::SinkSpec streamSinkSpec(const std::string& url, const StreamDestination& d, int index,
                             const StreamingQualitySettings& quality, const ResolvedQuality& resolved,
                             const ProtocolSupport& support) {
  enc::SinkSpec s;
  s.url = url;
  s.label = "Stream " + std::to_string(index + 1);
  const std::string scheme = urlScheme(url);
  // This comes before the split into network and file, because "pipe:1" has no "://" and would go
  // on as a file path.
  if (refusedScheme(scheme)) throw ApiError(upper(scheme) + " is not allowed as a stream destination.");
  const bool network = url.find("://") != std::string::npos && scheme != "file";
  bool srtOwn = false;
  if (network) {
    s.network = true;
    s.reconnect = true;
    if (isRtmp(scheme)) {
      s.format = "flv";
      // The FLV muxer normally goes back to fill in duration and file size at the end, which a
      // live connection cannot do.
      s.muxerOptions["flvflags"] = "no_duration_filesize";
    } else {
      s.format = "mpegts";
    }
    // FFmpeg's own SRT output is preferred. When the library takes over, the settings travel in
    // s.srt and the FFmpeg protocol options below are skipped.
    if (scheme == "srt" && !support.ffmpegOutput("srt")) {
      if (!support.srtLibrary())
        throw ApiError(
            "SRT is not supported by the installed FFmpeg. Install an FFmpeg build with libsrt (or libsrt) to stream "
            "over SRT.");
      s.useSrt = true;
      s.srt = srtParamsFromUrl(url);
      srtOwn = true;
    }
    // A host, port or pass phrase no connection can take is told now,
    // not retried (an address stored before it was refused where set).
    if (const std::string why = networkAddressRefusal(url); !why.empty())
      throw ApiError(s.label + ": " + why);
    s.listens = listensForCallers(url);
    if (!srtOwn) {
      if (!support.ffmpegOutput(scheme)) throw ApiError(upper(scheme) + " is not supported by the installed FFmpeg.");
      if (scheme == "srt") s.url = srt::withLatencyFloor(s.url);
      if (scheme == "udp" && url.find("pkt_size") == std::string::npos)
        s.url += std::string(url.find('?') != std::string::npos ? "&" : "?") + "pkt_size=1316";
      // FFmpeg reads this in microseconds, so a stalled connection fails after 15 seconds. The
      // presence of this entry also switches on the send buffer size at the end.
      if (scheme == "rtmp" || scheme == "rtmps") s.ioOptions["rw_timeout"] = "15000000";
      s.ioOptions["protocol_whitelist"] = protocolWhitelist(scheme);
    }
  } else {
    checkFileTarget(url, support.recordingFolder, s.label);
    const auto dot = url.rfind('.');
    // "/rec/Show.MKV" gives "mkv" and so matroska; an unknown or missing extension falls back to
    // mpegts.
    const std::string ext = lower(dot == std::string::npos ? url : url.substr(dot + 1));
    s.format = ext == "flv" ? "flv" : ext == "mp4" ? "mp4" : ext == "mkv" ? "matroska" : ext == "mov" ? "mov" : "mpegts";
    // With an empty index up front and a fragment per key frame, a recording that is cut off stays
    // playable up to its last complete fragment; a plain MP4 gets its index only on closing.
    if (s.format == "mp4" || s.format == "mov") s.muxerOptions["movflags"] = "+frag_keyframe+empty_moov+default_base_moof";
    s.ioOptions["protocol_whitelist"] = "file";
  }
  if (s.format == "flv") s.ioOptions["rtmp_flashver"] = d.userAgent.empty() ? "FMLE/3.0" : d.userAgent;
  s.delaySeconds = quality.delay;
  s.maxLatencySeconds = std::max(2, quality.networkBuffer);
  s.tag = index;
  if (!d.key.empty()) {
    s.target = enc::maskUrl(streamBaseUrl(d)) + "/****";
    enc::addSecret(d.key);
  } else {
    static const QRegularExpression creds(QStringLiteral("//[^/?#]*@"));
    s.target = enc::maskUrl(QString::fromStdString(s.url).replace(creds, QStringLiteral("//")).toStdString());
  }
  if (!d.password.empty()) enc::addSecret(d.password);
  // 250 bytes per kbps are two seconds of data: 6000 + 160 kbps gives 1540000 bytes. Below about
  // 1049 kbps the minimum of 262144 applies.
  if (s.ioOptions.count("rw_timeout"))
    s.ioOptions["send_buffer_size"] = std::to_string(std::max(262144, 250 * (resolved.videoKbps + resolved.audioKbps)));
  return s;
}

}  // namespace brv::out
