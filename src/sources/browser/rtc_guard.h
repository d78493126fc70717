// What a remote caller's page may do with WebRTC: the engine's peer
// connections there use only relays reached over TCP, which go through the
// connector like every other connection of the page (so a relay on this
// machine is refused), and no STUN server or peer address is ever sent a
// datagram from this machine. The page sees RTCPeerConnection as always;
// its configuration's ICE servers keep only "turn:...?transport=tcp" and
// "turns:" addresses, and its transport policy is "relay".
#pragma once

#include <QString>

namespace brv::browser {

// The script, run at document creation in every frame of such a page.
QString relayOnlyRtcScript();

}  // namespace brv::browser
