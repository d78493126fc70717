// Telemost meeting links: what the operator pasted turned into one
// canonical link, the meeting number of a link, and the connection
// parameters the REST front gives for a link.
#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace brv::telemost {

struct JoinInfo {
  std::string roomId;
  std::string peerId;
  // Handed back to the signalling server; kept in memory only.
  std::string credentials;
  std::string mediaServerUrl;
  std::string serviceName = "telemost";
};

// "https://<link host>/j/<digits>", or empty for text that is neither a
// meeting link nor a meeting number (6 to 20 digits).
QString normalizeLink(const QString& text);
// The digits after "/j/", or empty.
QString meetingNumber(const QString& link);

// Fills `info` from the connection endpoint's answer; false with `error`
// set unless the answer names a room, a peer and a media server.
bool parseJoinInfo(const nlohmann::json& answer, JoinInfo& info, QString& error);

// A random UUID, 36 characters without braces.
std::string newUuid();

}  // namespace brv::telemost
