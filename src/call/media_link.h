// The media engine's peer link for call sessions: a peer connection that
// answers the guest's offer, plays the guest's H.264 (or VP8) picture and
// Opus sound into the call's input through `delivery`, and carries the
// control channel the guest opens.
#pragma once

#include <memory>

#include "call/peer_link.h"

namespace brv::call {

std::unique_ptr<PeerLink> makeMediaLink(const PeerSetup& setup, PeerEvents events);

}  // namespace brv::call
