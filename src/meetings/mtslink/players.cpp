// Screen-share players: a receive-only connection of its own per wanted
// shared screen, offered to the media server in one request each.
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/bounded_network.h"
#include "meetings/media/track_attach.h"
#include "meetings/media/video_receiver.h"
#include "meetings/mtslink/mtslink.h"
#include "meetings/mtslink/sdp_rewrite.h"
#include "meetings/mtslink/wire.h"
#include "meetings/rtc/peer_connection.h"

namespace brv::mtslink {

void MtsLink::openPlayer(const std::string& streamKey, const std::string& participantId) {
  const auto session = pathSegment(sessionId);
  const auto key = pathSegment(streamKey);
  if (!session || !key) {
    qWarning().noquote() << "MTS Link: the shared screen's connection could not be prepared: its stream key cannot "
                            "go into a request";
    return;
  }
  ScreenPlayer player;
  player.participantId = participantId;
  std::string offer;
  try {
    player.peerConnection = std::make_shared<rtc::PeerConnection>(mediaConfig());
    rtc::Description::Media m("video", "0", rtc::Description::Direction::RecvOnly);
    m.addH264Codec(108);
    m.addRtxCodec(109, 108, 90000);
    m.addVideoCodec(98, "VP9");
    m.addRtxCodec(99, 98, 90000);
    m.addVP8Codec(96);
    m.addRtxCodec(97, 96, 90000);
    if (trackHook) trackHook("screen");
    player.track = player.peerConnection->addTrack(std::move(m));
    player.receiver = std::make_shared<media::VideoReceiver>(
        "screen", [this, participantId](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame> frame) {
          if (events.onFrame) events.onFrame(participantId, true, std::move(frame));
        });
    media::attachReceiver(player.track, *player.receiver, media::codecMapOf(player.track->description()));
    player.receiver->retarget(++targetCounter, true);
    player.peerConnection->setLocalDescription(rtc::Description::Type::Offer, {randomIceText(4), randomIceText(24)});
    const auto local = player.peerConnection->localDescription();
    if (!local) throw std::runtime_error("no local description");
    offer = rewriteOffer(local->generateSdp());
  } catch (const std::exception& e) {
    qWarning().noquote() << "MTS Link: the shared screen's connection could not be prepared:" << e.what();
    if (player.receiver) player.receiver->stop();
    if (player.peerConnection) player.peerConnection->close();
    return;
  }
  const rtc::PeerConnection* pc = player.peerConnection.get();
  if (players.count(streamKey)) closePlayer(streamKey);
  players[streamKey] = std::move(player);
  const QByteArray query = "userId=" + percentEncode(guestId) + "&userName=" + percentEncode(nickname) +
                           "&transport=any&twcc=false&disableRecording=false";
  QNetworkRequest request =
      mediaRequest(rtcBase + QStringLiteral("/rtc/room/") + *session + QStringLiteral("/stream/") + *key +
                       QStringLiteral("/player?") + QString::fromLatin1(query),
                   20000, true);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/sdp"));
  QNetworkReply* reply = network->post(request, QByteArray::fromStdString(offer));
  const std::uint64_t gen = generation;
  connect(reply, &QNetworkReply::finished, this, [this, reply, gen, streamKey, pc] {
    reply->deleteLater();
    if (generation != gen) return;
    handlePlayerReply(reply, streamKey, pc);
  });
}

void MtsLink::handlePlayerReply(QNetworkReply* reply, const std::string& key, const rtc::PeerConnection* pc) {
  const auto it = players.find(key);
  if (it == players.end() || it->second.peerConnection.get() != pc) return;
  const int status = replyStatus(reply);
  const QByteArray body = replyBody(reply);
  if (status < 200 || status >= 300 || !body.startsWith("v=0")) {
    qWarning().noquote() << "MTS Link: the shared screen was refused (HTTP" << status << ")"
                         << QString::fromUtf8(body.left(120));
    return closePlayer(key);
  }
  const std::string answer = body.toStdString();
  it->second.peerId = peerIdOf(answer);
  try {
    it->second.peerConnection->setRemoteDescription(
        rtc::Description(rewriteAnswer(answer).sdp, rtc::Description::Type::Answer));
    qInfo().noquote() << "MTS Link: receiving a shared screen";
  } catch (const std::exception& e) {
    qWarning().noquote() << "MTS Link: the shared screen's answer was not accepted:" << e.what();
    closePlayer(key);
  }
}

void MtsLink::closePlayer(const std::string& streamKey) {
  const auto it = players.find(streamKey);
  if (it == players.end()) return;
  ScreenPlayer player = std::move(it->second);
  players.erase(it);
  if (player.receiver) player.receiver->stop();
  if (player.peerConnection) {
    try {
      player.peerConnection->resetCallbacks();
      player.peerConnection->close();
    } catch (...) {
    }
  }
  if (!player.peerId.empty()) postClose(QString::fromStdString(player.peerId));
}

}  // namespace brv::mtslink
