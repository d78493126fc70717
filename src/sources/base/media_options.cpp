/*
 * Turns an input's state into the options its media source is made from. mediaOptionsFor lets
 * optionsOf choose a case by the input's type text, and an empty result means that the input does
 * not play through a media source. Streams take their address from streamUrl and their demuxer
 * options from formatOptions; both read the same streamType text, matched by prefix, by part or as
 * a whole depending on the question. The rule for remote callers is added last, in one place, so
 * it covers whichever case gave options.
 */
#include "sources/base/media_options.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "app/safe_path.h"
#include "state/address_secret.h"
#include "state/ascii.h"
#include "state/input_origin.h"
#include "state/input_state.h"

namespace brv {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
  // compare stops at the end of a shorter text, which then counts as different, so no length check
  // is needed first.
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The lower-case text after the last dot of the path; empty without a path.
std::string extensionOf(const std::optional<std::string>& path) {
  if (!path) return {};
  // The last dot of the whole path counts, folders included: "/a.b/clip" gives "b/clip", which
  // matches no known extension.
  const std::size_t dot = path->rfind('.');
  if (dot == std::string::npos) return {};
  return asciiLower(path->substr(dot + 1));
}

bool isVideoExtension(const std::string& extension) {
  // Entries are lower case and without the dot, the form extensionOf returns.
  static const std::set<std::string> extensions = {"mp4", "mov",  "m4v", "webm", "mkv",  "avi",
                                                   "mpg", "mpeg", "ts",  "mts",  "m2ts", "wmv",
                                                   "flv", "mxf",  "ogv", "3gp",  "gif"};
  return extensions.count(extension) != 0;
}

std::string srtUrl(const std::string& streamType, const SrtInputSettings& srt) {
  std::string mode = "caller";
  // "Listener" has eight letters and "Rendezvous" more, so a shorter type can hold neither and
  // stays a caller.
  if (streamType.size() >= 8) {
    if (contains(streamType, "Listener"))
      mode = "listener";
    else if (contains(streamType, "Rendezvous"))
      mode = "rendezvous";
  }
  QUrlQuery query;
  query.addQueryItem("mode", QString::fromStdString(mode));
  // Widened before the multiplication, so that a large latency does not overflow an int: 120 is
  // sent as 120000.
  query.addQueryItem("latency", QString::number(static_cast<long long>(srt.latency) * 1000));
  if (!srt.passphrase.empty()) {
    query.addQueryItem("passphrase", QString::fromStdString(srt.passphrase));
    // The key length goes out with a passphrase alone, and a length of 0 becomes 16.
    query.addQueryItem("pbkeylen", QString::number(srt.keyLength == 0 ? 16 : srt.keyLength));
  }
  if (!srt.streamId.empty()) query.addQueryItem("streamid", QString::fromStdString(srt.streamId));
  // Without a hostname a listener binds to every interface, while the two modes that connect go to
  // this machine.
  const std::string host = !srt.hostname.empty() ? srt.hostname
                           : mode == "listener"  ? "0.0.0.0"
                                                 : "127.0.0.1";
  return "srt://" + host + ":" + std::to_string(srt.port) + "?" +
         query.query(QUrl::FullyEncoded).toStdString();
}

// The number after "Track " (its leading digits), or none.
std::optional<int> trackNumber(const std::string& audioTrack) {
  // "Track 2 (stereo)" gives 2. "Track " with no digit after it gives 0, which MediaOptions treats
  // as automatic, just like the -1 that stays when there is no number.
  if (!startsWith(audioTrack, "Track ")) return std::nullopt;
  int number = 0;
  for (std::size_t i = 6;
       i < audioTrack.size() && std::isdigit(static_cast<unsigned char>(audioTrack[i])); ++i) {
    number = number * 10 + (audioTrack[i] - '0');
    // Tested after each digit, so the value stops at 10000009 at the most and the multiplication
    // cannot overflow.
    if (number > 1000000) break;  // no stream has that many tracks
  }
  return number;
}

}  // namespace

// The first match wins. An SRT type without SRT settings falls through to the url, and a url that
// is set is used without looking at the path.
std::string streamUrl(const InputState& state) {
  const InputSource& source = state.source;
  const std::string streamType = source.streamType.value_or("");
  if (startsWith(streamType, "SRT") && source.srt) return srtUrl(streamType, *source.srt);
  if (source.url) return connectAddress(source);
  if (source.path) return *source.path;
  return {};
}

FormatOptions formatOptions(const InputState& state) {
  const InputSource& source = state.source;
  const std::string streamType = source.streamType.value_or("");
  FormatOptions options;
  if (streamType == "RTSP over TCP") options.emplace_back("rtsp_transport", "tcp");
  if (streamType == "RTSP over UDP") options.emplace_back("rtsp_transport", "udp");
  if (source.lowLatency.value_or(false)) options.emplace_back("flags", "low_delay");
  // A NaN would pass through the clamp, and converting it to an integer is undefined, so a buffer
  // that is not finite adds no option.
  if (source.buffer && std::isfinite(*source.buffer)) {
    // The integer part of the milliseconds, kept within what the text can say.
    const double ms = std::clamp(std::trunc(*source.buffer * 1000), -1e15, 1e15);
    // The clamp keeps this conversion within long long. A buffer of 1.2345 gives "1234".
    options.emplace_back("max_delay", std::to_string(static_cast<long long>(ms)));
  }
  // An SRT listener type gets this option besides the mode=listener in its address.
  if (contains(streamType, "Listener") || streamType == "Transport Stream over TCP")
    options.emplace_back("listen", "1");
  return options;
}

namespace {

std::optional<MediaOptions> optionsOf(const InputState& state) {
  const InputSource& source = state.source;
  const std::string& type = state.type;
  MediaOptions options;
  if (type == "ImageSequence") {
    // A missing path has an empty extension and ends here too, so past this line the path is set.
    // Sequences of other files are not played as media.
    if (!isVideoExtension(extensionOf(source.path))) return std::nullopt;
    options.url = source.path.value_or("");
    options.loop = state.loop;
    return options;
  }
  if (type == "Video" || type == "DVD" || type == "AudioFile") {
    if (!source.path) return std::nullopt;
    options.url = *source.path;
    // The three file types differ in this flag alone; loop, rate and marks are copied for each of
    // them.
    options.audioOnly = type == "AudioFile";
    options.loop = state.loop;
    options.rate = state.rate;
    options.markIn = state.markIn;
    options.markOut = state.markOut;
    return options;
  }
  // A list has options but an empty url, so an empty url does not mean that there are no options.
  if (type == "List") {
    options.loop = state.loop;
    return options;
  }
  if (type == "Stream") {
    options.url = streamUrl(state);
    if (options.url.empty()) return std::nullopt;
    options.live = true;
    // Low latency keeps the pictures out of the live queue; the same setting adds low_delay in
    // formatOptions.
    options.queued = !source.lowLatency.value_or(false);
    options.formatOptions = formatOptions(state);
    // Read whenever SRT settings are present, whatever the stream type says.
    if (source.srt) {
      options.hwDecode = source.srt->hwDecoder;
      if (std::optional<int> track = trackNumber(source.srt->audioTrack))
        options.audioTrack = *track;
    }
    return options;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MediaOptions> mediaOptionsFor(const InputState& state) {
  std::optional<MediaOptions> options = optionsOf(state);
  // The address rule and the folders are taken as they stand at this call. They take part in
  // comparing MediaOptions, so options made after either has changed compare unequal to the
  // earlier ones.
  if (options && inputOrigin(state.source).remote())
    options->remote = RemoteMediaRule{currentRemoteAddressRule(), remoteMediaFolders()};
  return options;
}

}  // namespace brv
