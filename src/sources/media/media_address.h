// What a media address may open and how it appears in logs. Addresses come
// from the production file and from remote control, so a local path must be
// a regular file (a FIFO or device would block the decode thread), demuxers
// may reach only network and file protocols (no concat, subfile, pipe or
// unix sockets), and secrets in an address never reach a log.
#pragma once

#include <optional>
#include <string>

#include "state/masked_address.h"

namespace brv {

// The protocols a demuxer may open, as FFmpeg's "protocol_whitelist".
extern const char* const kMediaProtocolWhitelist;

// Whether the address names a local file rather than a URL with a scheme.
bool isLocalAddress(const std::string& address);
// The error text for a local address that exists but is not a regular file;
// none otherwise (a missing file is left to the demuxer's own message).
std::optional<std::string> localAddressError(const std::string& address);
// Whether the address names a network stream by a protocol of its own
// (rtsp, rtmp, srt, udp, http...), not a file or a protocol that wraps
// others (concat, subfile, crypto, hls, data).
bool isNetworkStreamAddress(const std::string& address);

}  // namespace brv
