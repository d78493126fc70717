// The payload-type tables of a receiver: codec name by payload type and, for
// retransmission payload types, the type they repair.
#pragma once

#include <map>
#include <string>

namespace brv::media {

struct CodecMap {
  std::map<int, std::string> codecs;  // "h264", "vp8", "vp9", "opus"
  std::map<int, int> rtx;             // rtx payload type -> repaired type
};

// The codec map of an SDP media section and the section trimmed into a
// receive-only answer: only the kept payload types (without transport-cc
// feedback), only the abs-send-time and MID extensions, no rid, simulcast,
// msid, ssrc-group or ssrc lines, direction recvonly. `section` is the text
// from its "m=" line to the next one, lines ending in CRLF or LF.
struct TrimmedMedia {
  CodecMap map;
  std::string section;
};
TrimmedMedia codecMapFromMedia(const std::string& section, bool video);

}  // namespace brv::media
