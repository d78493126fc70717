// A stream slot's full URL and the sink settings of a stream: container,
// muxer and protocol options, the SRT parameters and the masked target text.
#pragma once

#include <functional>
#include <string>

#include "outputs/enc/types.h"
#include "outputs/stream/stream_quality.h"
#include "state/production_records.h"
#include "state/settings_streaming.h"

namespace brv::out {

// What the machine offers; tests replace it.
struct ProtocolSupport {
  std::function<bool(const std::string& scheme)> ffmpegOutput;  // hasProtocol(scheme, output)
  std::function<bool()> srtLibrary;                              // srt::available()
  std::string recordingFolder;                                   // where file targets may be written

  static ProtocolSupport system(const std::string& recordingFolder);
};

// Keeps letters, digits, "-", ".", "_" and "~"; the rest as "%XX".
std::string percentEncode(const std::string& text);
// The URL with all trailing slashes removed; the default URL of the
// destination when `url` is empty.
std::string streamBaseUrl(const StreamDestination& destination);
std::string streamTargetUrl(const StreamDestination& destination);
// Where a destination's key and password are sent: the scheme, host and
// port of its address (the port a scheme implies when it names none), in
// lower case; the whole address when it has no host (a file).
std::string secretsHost(const std::string& url);
// The port a stream address of the scheme has when it names none; -1 when
// it must name one.
int defaultPort(const std::string& scheme);
// `url` with its host replaced by `host` (its scheme, user information,
// port, path and query as they were).
std::string withHost(const std::string& url, const std::string& host);
// How long starting a stream waits for a remote caller's name to resolve.
inline constexpr int kLookupWaitMs = 250;
// The lower-cased text before the first ":" (the whole URL without one).
std::string urlScheme(const std::string& url);
// Protocols that reach local resources instead of a destination.
bool refusedScheme(const std::string& scheme);
// The protocols FFmpeg may use for a URL of that scheme.
std::string protocolWhitelist(const std::string& scheme);
// SRT parameters read from an srt:// URL's host, port and query.
enc::SrtParams srtParamsFromUrl(const std::string& url);
// Whether a stream address waits for callers (an SRT listener, a listen=1
// server) instead of reaching out.
bool listensForCallers(const std::string& url);
// Why a file target is not one streams are written to: outside the
// recording folder (or a folder of it that exists), or no recording folder
// to write in; empty when it is inside.
std::string fileTargetRefusal(const std::string& path, const std::string& recordingFolder);
// Why a network address's host, port or SRT pass phrase is none a
// connection takes: a blank in the host, a port that is no number up to
// 65535, a pass phrase SRT refuses. Empty when it takes them, and for a
// file. The user information before "@" and the pass phrase are never
// quoted.
std::string networkAddressRefusal(const std::string& url);
// Checks a file target: inside the recording folder and not existing yet.
// Throws ApiError otherwise.
void checkFileTarget(const std::string& path, const std::string& recordingFolder, const std::string& label);

// Slot `index` as a rendition of stream 1: stream 1's server and
// credentials, its key numbered for the slot ("live_%i" → "live_3",
// "abc" → "abc_3"), the slot's own quality.
StreamDestination streamRendition(const StreamDestination& slot, const StreamDestination& first, int index);
void replaceFirst(std::string& text, const std::string& what, const std::string& with);

enc::SinkSpec streamSinkSpec(const std::string& url, const StreamDestination& destination, int index,
                             const StreamingQualitySettings& quality, const ResolvedQuality& resolved,
                             const ProtocolSupport& support);

}  // namespace brv::out
