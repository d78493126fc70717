/*
 * Adjusts and explains SRT connections that are opened through FFmpeg. One function rewrites the
 * latency in a URL before use; the other two work after a failure, one fetching the SRT library's
 * error for the calling thread and one turning error texts into a single message. They share no
 * state of their own, only the library table behind api().
 */
#include "outputs/srt/srt_ffmpeg.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <charconv>

#include "outputs/srt/srt_library.h"

namespace brv::srt {

std::string withLatencyFloor(const std::string& url) {
  const std::size_t query = url.find('?');
  if (query == std::string::npos) return url;
  const std::size_t end = std::min(url.find('#', query), url.size());
  std::string out = url.substr(0, query + 1);
  std::size_t at = query + 1;
  // The bound is inclusive so that an empty last item, as after a trailing "&", still gets its
  // pass; `at` then moves beyond `end` and the loop stops.
  while (at <= end) {
    std::size_t next = url.find('&', at);
    if (next == std::string::npos || next > end) next = end;
    std::string item = url.substr(at, next - at);
    if (item.rfind("latency=", 0) == 0) {
      const std::string value = item.substr(8);
      long long us = 0;
      const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), us);
      // Only a value that is a number to its last character is raised: "latency=5000" becomes
      // "latency=20000", while "20ms" or a number too large for long long stays as written.
      if (ec == std::errc() && ptr == value.data() + value.size() && us < kMinLatencyMs * 1000LL)
        item = "latency=" + std::to_string(kMinLatencyMs * 1000);
    }
    out += item;
    if (next < end) out += '&';
    at = next + 1;
  }
  return out + url.substr(end);
}

std::string threadError() {
  const Api& lib = api();
  if (!lib.available || !lib.getlasterror || !lib.getlasterrorStr || lib.getlasterror(nullptr) == 0)
    return {};
  return lib.lastError();
}

std::string openFailure(const std::string& url, const std::string& libraryText,
                        const std::string& ffmpegText) {
  const QUrl u(QString::fromStdString(url));
  const QString mode = QUrlQuery(u).queryItemValue(QStringLiteral("mode")).toLower();
  const bool listener = mode == QLatin1String("listener");
  std::string host = u.host(QUrl::FullyDecoded).toStdString();
  if (host.empty()) host = listener ? "0.0.0.0" : "127.0.0.1";
  // Tested before the mode, so a name that does not resolve reads the same for callers, listeners
  // and rendezvous.
  if (libraryText.rfind("Failed to resolve hostname", 0) == 0) return "Unable to resolve " + host;
  const std::string reason = libraryText.empty() ? ffmpegText : libraryText;
  if (listener) return "SRT bind failed: " + reason;
  if (mode == QLatin1String("rendezvous")) return "SRT rendezvous failed: " + reason;
  return "SRT connection to " + host + ":" + std::to_string(u.port(10000)) + " failed: " + reason;
}

}  // namespace brv::srt
