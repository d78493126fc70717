// The SDP texts of the media server's join and player requests. Our offer
// goes out without candidates (the server learns our address from our
// connectivity checks) and with the DTLS fingerprint repeated in every media
// section; the answer loses its TCP candidates and, for a local relay, may
// have its candidates pointed at 127.0.0.1.
#pragma once

#include <string>

namespace brv::mtslink {

std::string rewriteOffer(const std::string& sdp);

struct AnswerRewrite {
  std::string sdp;
  // "address port" of the last candidate before it was redirected.
  std::string lastTarget;
};
// `proxyPort` > 0 points every kept candidate at 127.0.0.1:proxyPort.
AnswerRewrite rewriteAnswer(const std::string& sdp, int proxyPort = 0);
// The session-name line's word ("s=<peer id>"), or empty.
std::string peerIdOf(const std::string& sdp);
// Four and twenty-four characters of [a-zA-Z0-9] from the media engine's
// random source.
std::string randomIceText(int length);

}  // namespace brv::mtslink
