/*
 * Handles messages about an accepted call and keeps the list of participants. onAcceptance()
 * applies the answer to the lobby leg and acknowledges it. onRenegotiation() then replaces that
 * leg with a meeting leg built from the service's own offer, or repeats the stored answer.
 * onRoster() merges updates into roster_ and rosterOrder_, which peers() joins into an ordered
 * list.
 */
#include <QDebug>
#include <algorithm>

#include "meetings/teams/json_read.h"
#include "meetings/teams/ngc.h"
#include "meetings/teams/sdp.h"
#include "meetings/teams/teams.h"
#include "meetings/rtc/peer_connection.h"

namespace brv::teams {

void dumpFile(const char* name, const std::string& text);
// Defined in answering_leg.cpp outside its unnamed namespace, so answers here pass the same checks
// as offers there. The signature must match in both places.
std::string offerProblem(const std::vector<SdpMedia>& sections);

void Teams::onAcceptance(const json& body) {
  const json& acceptance = objectOf(body, "callAcceptance");
  callLinks_ = objectOf(acceptance, "links");
  const json& media = objectOf(acceptance, "mediaContent");
  inLobby_ = textOf(media, "callLabel") == "lobby";
  const std::string answer = textOf(media, "blob");
  if (answer.empty() || !lobbyLeg_.pc) {
    fail("Teams accepted the call without media");
    return;
  }
  if (!qEnvironmentVariableIsEmpty("BRV_TEAMS_DUMP")) {
    dumpFile("answer.ngc", answer);
    dumpFile("answer.sdp", fromNgc(answer));
  }
  if (const std::string problem = offerProblem(parseSdpMedia(answer)); !problem.empty()) {
    fail("Teams' media answer was not accepted: " + problem);
    return;
  }
  try {
    // An answer's mids have to match those of the local offer, so section "3" becomes "data"
    // before the library compares them.
    const std::string sdp = renameMid(fromNgc(answer), "3", "data");
    lobbyLeg_.pc->setRemoteDescription(rtc::Description(sdp, rtc::Description::Type::Answer));
  } catch (const std::exception& e) {
    fail(std::string("Teams' media answer was not accepted: ") + e.what());
    return;
  }
  // The acknowledgement link is optional, and the call goes on without it. Each name gets its own
  // callback, so "transfer" maps to callback("call/transfer").
  if (const std::string ack = textOf(callLinks_, "acknowledgement"); !ack.empty()) {
    json links = json::object();
    for (const char* name :
         {"mediaRenegotiation", "transfer", "replacement", "balanceUpdate", "retargetCompletion",
          "controlVideoStreaming", "updateMediaDescriptions"})
      links[name] = callback(QStringLiteral("call/") + QLatin1String(name)).toStdString();
    http("POST", QString::fromStdString(ack),
         {{"callAcceptanceAcknowledgement", {{"links", links}}}},
         [](int status, const json&, const QByteArray& raw) {
           // A refusal is only logged; the call is not failed for it.
           if (status < 200 || status > 299)
             qWarning().noquote() << "Teams: acknowledgement refused" << status
                                  << QString::fromUtf8(raw.left(200));
         });
  }
  qInfo().noquote() << (inLobby_ ? "Teams: call accepted — waiting in the lobby"
                                 : "Teams: call accepted");
  if (inLobby_) setState("waiting", "");
}

void Teams::onRenegotiation(const json& body) {
  const json& negotiation = objectOf(body, "mediaNegotiation");
  const json& media = objectOf(negotiation, "mediaContent");
  const std::string offer = textOf(media, "blob");
  const std::string answerUrl = textOf(objectOf(negotiation, "links"), "mediaAnswer");
  if (offer.empty() || answerUrl.empty()) return;
  const std::string legId = textOf(media, "mediaLegId", mediaLegId_);
  // With a meeting leg up and no newOffer flag, the offer is not parsed again: the leg's stored
  // answer goes to the new URL.
  if (boolOf(media, "newOffer", false) || !meetingLeg_.pc) {
    // inLobby_ stays as it was; admitted_ is what ends the lobby flag in statsJson().
    admitted_ = true;
    closeLeg(lobbyLeg_);
    startAnsweringLeg(offer, QString::fromStdString(answerUrl), legId);
  } else {
    sendAnswer(QString::fromStdString(answerUrl), meetingLeg_.ngc, legId);
  }
}

void Teams::onRoster(const json& roster) {
  const json& participants = member(roster, "participants");
  // Updates merge by id: a participant left out of the message keeps its entry, and one that is
  // listed goes when it is not active or has no endpoint in the call.
  if (!participants.is_object()) return;
  const auto remove = [this](const std::string& id) {
    roster_.erase(id);
    rosterOrder_.erase(std::remove(rosterOrder_.begin(), rosterOrder_.end(), id),
                       rosterOrder_.end());
  };
  for (auto it = participants.begin(); it != participants.end(); ++it) {
    const std::string& id = it.key();
    const json& p = it.value();
    if (id == selfId_) continue;
    // Built afresh on each update, so video and sharing fall back to their defaults when the
    // stream stops; only speaking is carried over.
    Peer peer;
    peer.id = id;
    peer.name = textOf(objectOf(p, "details"), "displayName");
    if (peer.name.empty()) peer.name = id;
    const json& endpoints = member(p, "endpoints");
    if (textOf(p, "state") != "active" || !endpoints.is_object()) {
      remove(id);
      continue;
    }
    bool called = false;
    for (auto e = endpoints.begin(); e != endpoints.end(); ++e) {
      const json& endpoint = e.value();
      if (!endpoint.is_object() || !endpoint.contains("call")) continue;
      for (const json& s : arrayOf(objectOf(endpoint, "call"), "mediaStreams")) {
        const std::string type = textOf(s, "type");
        const std::string direction = textOf(s, "direction");
        // "sendrecv" and "sendonly" both contain "send", "recvonly" does not; a server mute
        // overrides either.
        const bool sending =
            direction.find("send") != std::string::npos && !boolOf(s, "serverMuted", false);
        const auto source = std::int32_t(intOf(s, "sourceId", -1));
        if (type == "audio") {
          peer.audioSource = source;
        } else if (type == "video" && textOf(s, "label", "main-video") == "main-video") {
          peer.videoSource = source;
          if (sending) peer.video = true;
        } else if (type == "applicationsharing-video" && sending) {
          peer.shareSource = source;
          peer.sharing = true;
        }
      }
      // One unmuted endpoint is enough, and a missing isMuted counts as muted.
      if (!peer.audio)
        peer.audio =
            !boolOf(objectOf(objectOf(endpoint, "endpointState"), "state"), "isMuted", true);
      called = true;
    }
    if (!called) {
      remove(id);
      continue;
    }
    // A known id keeps its place in rosterOrder_, so peers() does not reshuffle; a new one goes to
    // the end.
    if (const auto old = roster_.find(id); old != roster_.end())
      peer.speaking = old->second.speaking;
    else
      rosterOrder_.push_back(id);
    // -1 stands for a missing sourceId and is not indexed.
    if (peer.audioSource >= 0) participantBySource_[peer.audioSource] = id;
    roster_[id] = peer;
  }
  applyTargets();
  if (events_.onPeers) events_.onPeers();
}

std::vector<Peer> Teams::peers() const {
  std::vector<Peer> out;
  for (const std::string& id : rosterOrder_)
    if (const auto it = roster_.find(id); it != roster_.end()) out.push_back(it->second);
  return out;
}

}  // namespace brv::teams
