// Where an input's PTZ commands go: the protocol its device type selects
// and the camera's host and port, read from the address in its settings.
#pragma once

#include <string>

namespace brv {
struct InputState;
}

namespace brv::ptz {

enum class Protocol {
  None,       // not ours: an NDI camera's own control takes the calls
  ViscaUdp,   // plain VISCA datagrams
  ViscaIp,    // VISCA behind the 8-byte over-IP header
  Panasonic,  // HTTP commands
  Digital,    // moves the picture instead of a camera
};

struct Target {
  Protocol protocol = Protocol::None;
  std::string host;  // empty when not applicable or unusable
  int port = 0;
};

// The protocol of the input's device type, and for the network protocols
// the host and port of its address. Never fails.
Target targetOf(const InputState& input);

// Host and port from the address of the input's PTZ settings. Accepts
// "host", "host:port", "scheme://host:port/path", "[v6]" and "[v6]:port";
// a text with two or more colons outside brackets is a bare IPv6 host. A
// port outside 1..65535, an unclosed bracket or a host longer than a DNS
// name can be leaves the host empty, so nothing is sent anywhere else.
Target parseAddress(const InputState& input, Protocol protocol, int defaultPort);
Target parseAddress(const std::string& address, Protocol protocol, int defaultPort);

// True for the protocols that reach a camera over the network.
inline bool networked(Protocol p) {
  return p == Protocol::ViscaUdp || p == Protocol::ViscaIp || p == Protocol::Panasonic;
}

// The error of a networked camera without a usable host.
inline constexpr const char* kNoAddress = "PTZ: set the camera address in Input Settings \u25B8 PTZ";

}  // namespace brv::ptz
