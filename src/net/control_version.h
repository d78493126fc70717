// The control protocol's version: the TCP API's greeting and its VERSION
// answer, and the <version> of the XML state document, which controllers
// written for the protocol read. It stays the same whatever the program's
// own version.
#pragma once

namespace brv::net {

inline constexpr const char* kControlProtocolVersion = "29.0.0.49";

}  // namespace brv::net
