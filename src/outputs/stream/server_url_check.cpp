#include "outputs/stream/server_url_check.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include "app/store.h"

namespace brv::out {

std::string serverUrlRefusal(const std::string& url, const ProtocolSupport& support) {
  if (url.empty()) return {};
  // The address itself is never quoted: a pass phrase or token may be in it.
  const std::string notOne =
      "The server URL is not an address to stream to: use rtmp://, rtmps://, srt://, udp:// or "
      "another protocol of the installed FFmpeg, or the full path of a file";
  if (url.find_first_of("\r\n") != std::string::npos)
    return "The server URL cannot contain line breaks.";
  const std::string scheme = urlScheme(url);
  const std::size_t separator = url.find("://");
  const QString schemeText = QString::fromStdString(scheme);
  if (separator != std::string::npos && scheme != "file") {
    static const QRegularExpression name(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    if (url.find(':') != separator || !name.match(schemeText).hasMatch()) return notOne;
    const std::string shown = schemeText.toUpper().toStdString();
    if (refusedScheme(scheme)) return shown + " is not allowed as a stream destination.";
    const bool srtOwn = scheme == "srt" && support.srtLibrary && support.srtLibrary();
    if (!srtOwn && !(support.ffmpegOutput && support.ffmpegOutput(scheme))) {
      if (scheme == "srt")
        return "SRT is not supported by the installed FFmpeg. Install an FFmpeg build with libsrt "
               "(or libsrt) to stream over SRT.";
      return shown + " is not supported by the installed FFmpeg.";
    }
    // A stream is sent to the address without its trailing slashes, so
    // "rtmp:///" names no server either.
    if (url.find_last_not_of('/') < separator + 3)
      return "The server URL names no server after " + scheme + "://";
    return networkAddressRefusal(url);
  }
  // "file:" and what follows it; a text without a colon ("file") is all
  // path, and the URL scheme comes out as that whole text.
  const bool fileScheme = scheme == "file" && url.size() > 4 && url[4] == ':';
  const std::string path = fileScheme ? url.substr(5) : url;
  // A full path of this machine: a path Qt reads from its resources (":",
  // ":x") is none, and one of slashes only ("//", "file://") names no file
  // once the stream drops the trailing slashes.
  if (path.empty() || path[0] == ':' || !QFileInfo(QString::fromStdString(path)).isAbsolute())
    return notOne;
  if (path.find_first_not_of('/') == std::string::npos)
    return "The server URL names no file: give the full path of the file to stream into";
  if (const std::string why = fileTargetRefusal(path, support.recordingFolder); !why.empty())
    return "The server URL names a file where streams are not written: " + why;
  return {};
}

std::string serverUrlRefusal(const std::string& url) {
  return serverUrlRefusal(url, ProtocolSupport::system(Store::get().settings.recording.folder));
}

}  // namespace brv::out
