// The other participants' streams as the focus announces them in a Jingle
// session-initiate, source-add or source-remove: the compact JSON source
// map of the `json-message` child and the source elements of each content's
// description. Retransmission and later simulcast SSRCs are folded into
// the stream they belong to; the bridge's own streams and our own are left
// out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "meetings/jitsi/xml.h"

namespace brv::jitsi {

struct RemoteSource {
  std::uint32_t ssrc = 0;
  std::uint32_t rtx = 0;  // its retransmission stream, 0 = none
  std::string endpoint;
  std::string name;
  bool video = false;
  bool desktop = false;  // what the announcement itself says
  // The screen-share guess: said so, or a video name past "-v0".
  bool guessDesktop() const;
};

// The streams to hand over, in order: JSON first, then the elements.
std::vector<RemoteSource> remoteSources(const Xml& jingle, const std::string& ownEndpoint);

}  // namespace brv::jitsi
