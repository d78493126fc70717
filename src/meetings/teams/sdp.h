// One line-oriented SDP parser for both forms the Teams client meets (the
// WebRTC library's standard SDP and the service's NGC dialect): session
// lines and media sections reduced to the attributes the client uses, plus
// the candidate cleaner, the payload-type choice and two per-section
// lookups. Pure functions; malformed input never throws.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brv::teams {

struct SdpMedia {
  std::string kind;
  std::string mid;
  std::string label;
  std::string direction;
  std::string setup;
  std::string iceUfrag;
  std::string icePwd;
  std::string fingerprint;
  std::string bandwidth;  // the whole "b=AS:" line
  std::int32_t sourceStreamId = 0;
  std::uint32_t ssrc = 0;
  std::uint32_t rtxSsrc = 0;
  std::uint32_t ssrcRangeEnd = 0;
  std::map<std::int32_t, std::string> rtpmap;
  std::map<std::int32_t, std::string> fmtp;
  std::vector<std::int32_t> payloadTypes;
  std::vector<std::string> rtcpFb;
  std::vector<std::string> extmap;
  std::vector<std::string> candidates;  // each beginning "candidate:"
};

std::vector<SdpMedia> parseSdpMedia(const std::string& sdp,
                                    std::vector<std::string>* sessionLines = nullptr);
// The non-empty lines, one trailing CR removed from each.
std::vector<std::string> splitLines(const std::string& text);
// A component-1 UDP IPv4 candidate cut to its eight fixed fields and its
// raddr/rport pairs; empty when rejected.
std::string cleanCandidate(const std::string& candidate);
// Opus and H.264 (packetization mode 1); for audio the first Opus and the
// plain telephony codecs; then the RTX types of the kept ones.
std::vector<std::int32_t> selectPayloadTypes(const SdpMedia& media);
std::string codecName(const SdpMedia& media, std::int32_t payloadType);
std::int32_t aptOf(const SdpMedia& media, std::int32_t payloadType);

}  // namespace brv::teams
