// The pure pieces of calling another Brivane: what the target text of a
// "Connect to Call" input names, the configuration of such a call, the ICE
// servers of a call-server reply and how a Call ID is shown.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "call/call_config.h"
#include "call/peer_link.h"

namespace brv {
struct CallSource;
struct InputState;
}  // namespace brv

namespace brv::call {

// The call port's default, used when a target names no port.
inline constexpr int kDefaultCallPort = 8089;

struct DirectTarget {
  QUrl url;          // https://address/call/join; empty: not an address
  QString address;   // "host:port", an IPv6 host in brackets
  std::string password;
  QByteArray pin;    // the 32-byte SHA-256 of the callee's public key; empty: none given
};

// True for a non-empty text of decimal digits only.
bool isCallId(const std::string& text);
// The address form of a target: "10.0.0.2", "[fd00::5]:9000",
// "host:8089?pw=secret", "10.0.0.2:8089#sha256=<base64 or hex>". The
// connect password wins over a "pw" item. A malformed pin makes the target
// no address at all, so nothing is dialled.
DirectTarget parseDirectTarget(const CallSource& call);
// The key of a call's target: changes restart the call.
std::string clientTarget(const InputState& input);
// The configuration of a call to another Brivane; `video` is what the called
// host asks its guests to send, clamped to sizes and rates an encoder takes.
CallConfig clientConfig(const InputState& input, const nlohmann::json& video);
// The ICE servers of an "/api/ice" reply ("urls" a string or an array).
std::vector<IceServer> iceServersOfLookup(const nlohmann::json& reply);
// The ICE servers of a poll reply's "ice" ("url").
std::vector<IceServer> iceServersOfPoll(const nlohmann::json& ice);
// A nine-character Call ID in three groups of three; others unchanged.
QString groupedCallId(const QString& id);
// The answer's candidate lines that name the dialled host and port only.
std::string dialledOnly(const std::string& sdp, const QUrl& url);
// The status line of a client input whose target cannot be dialled, or
// empty when it can. `serverUrl` is the call-server address ("" when off).
std::string targetProblem(const CallSource& call, const QString& serverUrl);

}  // namespace brv::call
