/*
 * Judges addresses by their text alone, except that localAddressError() asks the file system what
 * kind of file an existing path is. Addresses with a foreign scheme never get that far.
 */
#include "sources/media/media_address.h"

#include <sys/stat.h>

#include <QRegularExpression>
#include <QString>

namespace brv {

const char* const kMediaProtocolWhitelist =
    "file,http,https,tcp,tls,udp,udplite,rtp,srtp,rtsp,rtsps,rtmp,rtmps,rtmpt,rtmpe,rtmpte,"
    "rtmpts,srt,hls,crypto,data,httpproxy,ftp,mmsh,mmst";

bool isLocalAddress(const std::string& address) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  const QString text = QString::fromStdString(address);
  // "C:\..." style drive letters are paths, not schemes.
  const QRegularExpressionMatch m = scheme.match(text);
  return !m.hasMatch() || m.capturedLength() == 2 || text.startsWith(QStringLiteral("file:"));
}

bool isNetworkStreamAddress(const std::string& address) {
  static const QRegularExpression pattern(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.-]*)://"));
  const QRegularExpressionMatch m = pattern.match(QString::fromStdString(address));
  if (!m.hasMatch()) return false;
  static const QStringList network = {
      "http", "https", "tcp",   "tls",   "udp",    "udplite", "rtp", "srtp", "rtsp", "rtsps",
      "rtmp", "rtmps", "rtmpt", "rtmpe", "rtmpte", "rtmpts",  "srt", "ftp",  "mmsh", "mmst"};
  return network.contains(m.captured(1).toLower());
}

std::optional<std::string> localAddressError(const std::string& address) {
  if (!isLocalAddress(address)) return std::nullopt;
  std::string path = address;
  if (path.rfind("file://", 0) == 0)
    path = path.substr(7);
  else if (path.rfind("file:", 0) == 0)
    path = path.substr(5);
  struct stat st {};
  // stat() follows symbolic links, so a link is judged by its target; a directory is refused like
  // a device.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISREG(st.st_mode)) return std::nullopt;
  return std::string("Unable to open: not a regular file");
}

}  // namespace brv
