// The media engine's peer link for call sessions: a peer connection that
// answers a guest's offer or places a call with its own offer, plays the
// peer's H.264 (or VP8) picture and Opus sound into the call's input
// through `delivery`, sends the return picture and sound back, and carries
// the control channel.
#pragma once

#include <memory>

#include "call/peer_link.h"

namespace brv::call {

std::unique_ptr<PeerLink> makeMediaLink(const PeerSetup& setup, PeerEvents events);

}  // namespace brv::call
