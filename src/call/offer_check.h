// What a call takes from a peer's SDP offer before any of it reaches the
// WebRTC layer: a bounded size and number of media sections, at least one
// audio or video section, and H.264 in the video.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace brv::call {

// Real offers are a few kilobytes with two or three sections.
inline constexpr std::size_t kMaxOfferBytes = 65536;
inline constexpr int kMaxMediaSections = 16;

// Throws std::runtime_error with the text the peer is shown when the offer
// cannot be answered.
void checkOffer(const std::string& sdp);

// The SDP without the "a=candidate:" lines whose address and port
// `refused` names; every other line stays as it was.
using CandidateRefusal = std::function<bool(const std::string& address, const std::string& port)>;
std::string withoutCandidates(const std::string& sdp, const CandidateRefusal& refused);

// The SDP with every "a=ice-pwd:" value replaced by "****", for the log.
std::string redactSdp(const std::string& sdp);

}  // namespace brv::call
