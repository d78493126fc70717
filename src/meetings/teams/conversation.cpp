/*
 * Builds one JSON body that both opens a meeting conversation and offers the media call, posts it
 * to the consumer or enterprise controller, and handles the reply. The parsed link decides how the
 * meeting is identified and which controller is used. A 2xx reply with a JSON object stores the
 * conversation's links and passes a roster on to onRoster(); every other reply ends in fail() with
 * a readable message.
 */
#include <QDebug>

#include "meetings/teams/hosts.h"
#include "meetings/teams/json_read.h"
#include "meetings/teams/teams.h"

namespace brv::teams {
// `offer` goes unchanged into the "blob" of the media content. Nothing is returned: the outcome
// shows in conversationLinks_, onRoster() or fail().
void Teams::sendJoin(const std::string& offer) {
  // Each name serves twice, as the JSON key and as the last part of the callback path:
  // "confirmUnmute" maps to callback("conversation/confirmUnmute"). Renaming an entry therefore
  // changes both the request and the path on which the event comes back.
  json conversationLinks = json::object();
  for (const char* name : {"conversationEnd", "conversationUpdate", "localParticipantUpdate",
                           "addParticipantSuccess", "addParticipantFailure", "addModalitySuccess",
                           "addModalityFailure", "confirmUnmute", "receiveMessage"})
    conversationLinks[name] =
        callback(QStringLiteral("conversation/") + QLatin1String(name)).toStdString();
  // Same scheme under "call/". The two sets stay separate because this one goes into
  // "callInvitation" and the other into "conversationRequest".
  json callLinks = json::object();
  for (const char* name : {"progress", "mediaAnswer", "acceptance", "redirection", "end"})
    callLinks[name] = callback(QStringLiteral("call/") + QLatin1String(name)).toStdString();

  // In these braces a list of pairs that each start with a string becomes a JSON object;
  // json::array marks the places that must stay arrays, such as the empty "to". "groupChat" and
  // "meetingInfo" start as null and are filled below only for links without a meeting code.
  // "isMuted" is the inverse of sendAudio_ at the moment of the call.
  json body = {
      {"conversationRequest",
       {{"conversationType", nullptr},
        {"subject", ""},
        {"suppressDialout", true},
        {"applicationType", link_.consumer ? "TFL" : "Teams"},
        {"roster",
         {{"type", "Delta"},
          {"rosterUpdate", callback(QStringLiteral("conversation/rosterUpdate")).toStdString()}}},
        {"properties",
         {{"allowConversationWithoutHost", true},
          {"enableGroupCallEventMessages", true},
          {"enableGroupCallUpgradeMessage", false},
          {"enableGroupCallMeetupGeneration", false}}},
        {"links", conversationLinks}}},
      {"contentSharing", nullptr},
      {"participants",
       {{"from",
         {{"id", selfId_},
          {"displayName", displayName_},
          {"endpointId", endpointId_},
          {"participantId", participantId_},
          {"languageId", "en-us"}}},
        {"to", json::array()}}},
      {"capabilities", nullptr},
      {"endpointCapabilities", 71415},
      {"clientEndpointCapabilities", 67900163},
      {"endpointMetadata", json::object()},
      {"groupContext", nullptr},
      {"groupChat", nullptr},
      {"meetingInfo", nullptr},
      {"endpointState",
       {{"endpointStateSequenceNumber", 1}, {"state", {{"isMuted", !sendAudio_}}}}},
      {"callInvitation",
       {{"callModalities", json::array({"Audio", "Video", "ScreenViewer"})},
        {"replaces", nullptr},
        {"transferor", nullptr},
        {"clientTransferContext", nullptr},
        {"customContext", nullptr},
        {"links", callLinks},
        {"clientContentForMediaController",
         {{"controlVideoStreaming",
           callback(QStringLiteral("call/controlVideoStreaming")).toStdString()},
          {"csrcInfo", callback(QStringLiteral("call/csrcInfo")).toStdString()}}},
        {"pstnContent",
         {{"emergencyCallCountry", ""}, {"platformName", kClientId}, {"publicApiCall", false}}},
        {"emergencyContent", nullptr},
        {"mediaContent",
         {{"blob", offer},
          {"contentType", "application/sdp-ngc-1.0"},
          {"clientLocation", "DE"},
          {"mediaDescriptions",
           {{"descriptions", json::array({{{"mid", "1"}, {"direction", "recvonly"}},
                                          {{"mid", "2"}, {"direction", "recvonly"}}})},
            {"requestId", 1}}},
          {"applyChannelParameters",
           {{"multiChannelParameter",
             {{"mids", json::array({"*"})}, {"mediaParameter", kBandwidthSeed}}}}},
          {"mediaLegId", mediaLegId_}}},
        {"voicemailSettings", json::object()},
        {"locationContent", nullptr},
        {"networkContent", nullptr},
        {"areaContent", nullptr}}},
      {"debugContent", json::object()}};
  // parseLink() fills either the meeting code or the thread id, so an empty code means a
  // meetup-join link. With a code, "meetingData" is added and the two null members stay null.
  if (!link_.meetingCode.isEmpty()) {
    body["meetingData"] = {{"meetingUrl", link_.url.toStdString()},
                           {"meetingCode", link_.meetingCode.toStdString()},
                           {"passcode", link_.passcode.toStdString()}};
  } else {
    // messageId is "0" when the link carried no message part.
    body["groupChat"] = {{"threadId", link_.threadId.toStdString()},
                         {"messageId", link_.messageId.toStdString()}};
    // Both ids come from the link's optional context and are sent as empty strings when it had
    // none.
    body["meetingInfo"] = {{"tenantId", link_.tenantId.toStdString()},
                           {"organizerId", link_.organizerId.toStdString()}};
  }
  const Hosts& h = hosts();
  // The same consumer flag also sets "applicationType" above, so the body and the address agree on
  // the kind of account.
  const QUrl url = link_.consumer
                       ? serviceUrl(h.consumerController, QStringLiteral("/api/v2/cpconv"))
                       : serviceUrl(h.enterpriseController, QStringLiteral("/api/v2/epconv"));
  // The handler captures `this`, so the Teams object has to exist when the reply is delivered.
  http("POST", url.toString(), body, [this](int status, const json& reply, const QByteArray& raw) {
    // A 2xx status alone is not enough: without a JSON object there are no links to continue with,
    // so such a reply is treated as a failure.
    if (status >= 200 && status <= 299 && reply.is_object()) {
      // A reply without "links" gives an empty object, which also replaces the links of an earlier
      // join.
      conversationLinks_ = objectOf(reply, "links");
      if (reply.contains("roster")) onRoster(reply["roster"]);
      qInfo().noquote() << "Teams: joined the conversation, waiting for the call to be accepted";
      return;
    }
    // For example, status 403 with {"message": "Denied"} becomes "Teams did not open the meeting
    // (HTTP 403): Denied".
    std::string message = "Teams did not open the meeting (HTTP " + std::to_string(status) + ")";
    if (reply.is_object()) {
      const std::string detail =
          reply.contains("phrase") ? textOf(reply, "phrase") : textOf(reply, "message");
      if (!detail.empty()) message += ": " + detail;
    } else if (!raw.isEmpty()) {
      // A body that is no JSON object may be a whole web page, so only its first 120 bytes enter
      // the message.
      message += ": " + raw.left(120).toStdString();
    }
    // Replaces the text built above, detail included, so it has to come after it.
    if (status == 404) message = "There is no such Teams meeting";
    fail(message);
  });
}

}  // namespace brv::teams
