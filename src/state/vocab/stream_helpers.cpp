/*
 * Small independent functions for the streaming settings that keep no changing state. The two SRT
 * checks return the refusal text itself, so an empty string means accepted.
 */
#include "state/vocab/stream_helpers.h"

#include <cstdint>
#include <map>

namespace brv {

std::string streamDefaultUrl(const std::string& destination) {
  // The public ingest endpoints each service documents.
  static const std::map<std::string, std::string> urls{
      {"Twitch", "rtmp://live.twitch.tv/app"},
      {"YouTube Live", "rtmp://a.rtmp.youtube.com/live2"},
      {"YouTube Live Stream Now", "rtmp://a.rtmp.youtube.com/live2"},
      {"YouTube Live RTMPS", "rtmps://a.rtmps.youtube.com:443/live2"},
      {"Facebook Stream Key", "rtmps://live-api-s.facebook.com:443/rtmp/"},
      {"Facebook", "rtmps://live-api-s.facebook.com:443/rtmp/"},
      {"Custom SRT Server", "srt://"},
      {"Vimeo", "rtmps://rtmp-global.cloud.vimeo.com:443/live"},
      {"Restream", "rtmp://live.restream.io/live"},
  };
  const auto it = urls.find(destination);
  // Names are matched exactly; "VK Video", for one, has no row and gives "".
  return it == urls.end() ? std::string() : it->second;
}

int streamUploadMbps(int videoKbps, int audioKbps) {
  // (video + audio) x 1.5 / 1000, rounded up, in exact integer arithmetic:
  // x 3 / 2000. Division truncates towards zero, which is already the
  // ceiling for a negative total.
  const std::int64_t scaled = (std::int64_t{videoKbps} + audioKbps) * 3;
  // For 6000 and 128 kbit/s, scaled is 18384: the division gives 9, the remainder 384 raises it to
  // 10. A total of 2000 gives exactly 3 and is not raised.
  std::int64_t mbps = scaled / 2000;
  if (scaled % 2000 > 0) ++mbps;
  return static_cast<int>(mbps);
}

std::string srtPassphraseRefusal(const std::string& passphrase) {
  // size() counts bytes, so five Cyrillic letters in UTF-8 make 10 and pass.
  if (passphrase.empty() || (passphrase.size() >= 10 && passphrase.size() <= 79)) return {};
  return "The SRT pass phrase has " + std::to_string(passphrase.size()) +
         " characters: SRT takes one of 10 to 79 characters, or none for no encryption";
}

std::string srtHostRefusal(const std::string& host) {
  // A blank at either end is refused too; nothing is trimmed.
  if (host.find_first_of(" \t\r\n") == std::string::npos) return {};
  return "The SRT host name \"" + host +
         "\" has a blank: a host name or address has none (type it without blanks)";
}

}  // namespace brv
