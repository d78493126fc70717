// The Teams service's NGC SDP dialect: `toNgc` rewrites the WebRTC
// library's local description for the service, `fromNgc` turns the
// service's blob back into a standard SDP the library accepts.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace brv::teams {

// `labels`: label per mid; `receiveMids`: video mids on which pictures are
// received (written as sending with a real SSRC, a block of 100 for a main
// video); `ssrcs`: the SSRC to announce per mid (written as sending).
std::string toNgc(const std::string& sdp, const std::map<std::string, std::string>& labels,
                  const std::set<std::string>& receiveMids,
                  const std::map<std::string, std::uint32_t>& ssrcs);

// The standard SDP of an NGC blob (LF or CRLF lines): one section per input
// section in order, shared ICE credentials and fingerprint, cleaned
// candidates, only decodable payload types. With BRV_TEAMS_PROXY set each
// section's candidates become one loopback candidate on that port and the
// real address goes to "$BRV_TEAMS_DUMP/target".
std::string fromNgc(const std::string& blob);
// BRV_TEAMS_PROXY is read once, at the first fromNgc(); after this the next
// one reads it again.
void resetProxyPortForTests();

// The process's CNAME of the dialect: 32 lower-case hexadecimal digits.
const std::string& ngcCname();

}  // namespace brv::teams
