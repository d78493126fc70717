// The media session: one connection to the media server, offered in one
// HTTP request whose reply is the answer.
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <atomic>
#include "app/bounded_network.h"
#include "state/json_reader.h"

#include "meetings/media/audio_mixer.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/direct_address.h"
#include "meetings/media/track_attach.h"
#include "meetings/media/video_receiver.h"
#include "meetings/mtslink/dump.h"
#include "meetings/mtslink/mtslink.h"
#include "meetings/mtslink/sdp_rewrite.h"
#include "meetings/mtslink/session_life.h"
#include "meetings/mtslink/wire.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/peer_connection.h"

namespace brv::mtslink {
namespace {

using Direction = rtc::Description::Direction;

// An unset or non-numeric variable gives 0, which the callers treat as off.
int envNumber(const char* name) { return qEnvironmentVariableIntValue(name); }

int proxyPort() {
  // Read once per process; changing the variable later has no effect.
  static const int port = envNumber("BRV_MTSLINK_PROXY");
  return port;
}

int traceLength() {
  static const int n = envNumber("BRV_MTSLINK_TRACE");
  return n;
}

// Shared by all sessions of the process, so the trace limit is not renewed by a new meeting.
std::atomic<int> channelLogs{0};

// H.264 is listed first, as the order of an offer states preference. Each codec is followed by its
// retransmission format, which names the codec's payload number: 109 repeats 108.
rtc::Description::Media receiveVideo(const std::string& mid) {
  rtc::Description::Media m("video", mid, Direction::RecvOnly);
  m.addH264Codec(108);
  m.addRtxCodec(109, 108, 90000);
  m.addVideoCodec(98, "VP9");
  m.addRtxCodec(99, 98, 90000);
  m.addVP8Codec(96);
  m.addRtxCodec(97, 96, 90000);
  return m;
}

rtc::Description::Media audioSection(const std::string& mid, Direction d) {
  rtc::Description::Media m("audio", mid, d);
  m.addOpusCodec(111);
  return m;
}

}  // namespace

rtc::Configuration MtsLink::mediaConfig() const {
  rtc::Configuration c;
  if (!bindAddress.empty()) c.bindAddress = bindAddress;
  // startMedia makes the offer itself once every section exists; automatic negotiation could start
  // one earlier, with the sections incomplete.
  c.disableAutoNegotiation = true;
  c.refusedAddress = refusedAddress;
  return c;
}

// Builds the whole connection, turns it into an offer and hands that to sendJoin; onAnswer
// completes the exchange. The calls below fix the order of the sections: 0 own sound, 1 meeting
// sound, 2 inactive, 3 to 10 received video, 11 own video, then the data channel.
void MtsLink::startMedia() {
  bindAddress = qEnvironmentVariable("BRV_MTSLINK_BIND").toStdString();
  // "system" leaves the address empty and also skips the search for a direct one; another
  // non-empty value is used as it stands.
  if (bindAddress == "system") {
    bindAddress.clear();
  } else if (bindAddress.empty() && direct) {
    bindAddress = media::directAddress(QUrl(rtcBase).host(QUrl::FullyDecoded));
    if (!bindAddress.empty())
      qInfo().noquote() << "MTS Link: the default route is a VPN tunnel — media goes directly from"
                        << QString::fromStdString(bindAddress);
  }
  std::string offer;
  try {
    peerConnection = std::make_shared<rtc::PeerConnection>(mediaConfig());
    // Callbacks of the connection hold only a weak reference and do nothing once life_ is
    // released. What touches the session's state is handed on through post.
    std::weak_ptr<Life> life = life_;
    peerConnection->onStateChange([this, life](rtc::PeerConnection::State s) {
      if (auto l = life.lock()) post([this, s] { onConnectionState(int(s)); });
    });
    auto addTrack = [this](rtc::Description::Media m) {
      if (trackHook) trackHook(m.mid());
      auto track = peerConnection->addTrack(std::move(m));
      tracks.push_back(track);
      return track;
    };
    {
      // pushAudio, setSending and closeMedia take the same lock, so none of them meets a sender
      // that is half set up.
      std::lock_guard lock(sendersMutex);
      audioSender = std::make_unique<media::AudioSender>();
      // setSending may have been called before there was a sender; its stored choice is applied
      // here, as it is for video below.
      audioSender->sending = sendAudio;
      auto m = audioSection("0", Direction::SendRecv);
      m.addSSRC(audioSender->ssrc, "brivane", "brivane", "brivane-audio");
      media::attachSender(addTrack(std::move(m)), *audioSender, 111, "brivane");
    }
    auto meetingSound = addTrack(audioSection("1", Direction::RecvOnly));
    addTrack(audioSection("2", Direction::Inactive));
    {
      auto receiver = std::make_shared<media::AudioReceiver>(
          "1", [this](const std::string&, const float* s, std::size_t n) {
            if (mixer) mixer->push("meeting", s, n);
          });
      media::attachReceiver(meetingSound, *receiver, media::codecMapOf(meetingSound->description()));
      std::lock_guard lock(slotsMutex);
      audioReceiver = std::move(receiver);
    }
    for (int i = 3; i <= 10; ++i) {
      const std::string mid = std::to_string(i);
      auto track = addTrack(receiveVideo(mid));
      auto receiver = std::make_shared<media::VideoReceiver>(
          mid, [this](const std::string& id, std::uint64_t tag, std::shared_ptr<const VideoFrame> frame) {
            std::string participant;
            bool screen = false;
            {
              // The lock covers only the search. onFrame runs without it, so a slow handler does
              // not hold up the slots.
              std::lock_guard lock(slotsMutex);
              for (const ReceiveSlot& s : slots)
                if (s.mid == id) {
                  // The tag must match the slot's present target; otherwise a picture meant for an
                  // earlier target would appear under the participant who has the slot now.
                  if (s.target == tag) participant = s.participantId, screen = s.screen;
                  break;
                }
            }
            if (!participant.empty() && events.onFrame) events.onFrame(participant, screen, std::move(frame));
          });
      media::attachReceiver(track, *receiver, media::codecMapOf(track->description()));
      ReceiveSlot slot;
      slot.mid = mid;
      slot.receiver = std::move(receiver);
      // Frames that come before the slot is listed find no participant and are dropped.
      std::lock_guard lock(slotsMutex);
      slots.push_back(std::move(slot));
    }
    {
      std::lock_guard lock(sendersMutex);
      videoSender = std::make_unique<media::VideoSender>();
      videoSender->maxKbps = sendBitrate;
      videoSender->fps = sendFps;
      videoSender->sending = sendVideo;
      rtc::Description::Media m("video", "11", Direction::SendOnly);
      m.addH264Codec(108);
      m.addSSRC(videoSender->ssrc, "brivane", "brivane", "brivane-video");
      media::attachSender(addTrack(std::move(m)), *videoSender, 108, true, "brivane");
    }
    rtc::DataChannelInit init;
    // Unordered and without retransmission: a lost message stays lost and does not delay later
    // ones.
    init.reliability.unordered = true;
    init.reliability.maxRetransmits = 0;
    dataChannel = peerConnection->createDataChannel("test", init);
    readChannel(dataChannel);
    peerConnection->onDataChannel([this, life](std::shared_ptr<rtc::DataChannel> channel) {
      if (!life.lock()) return;
      qInfo().noquote() << "MTS Link: server channel" << QString::fromStdString(channel->label());
      // Attached at once, in the callback itself, so that messages arriving before the posted step
      // runs are not missed. Only the list of channels waits for post.
      readChannel(channel);
      post([this, channel] { serverChannels.push_back(channel); });
    });
    // Has to follow the tracks and the data channel, since the offer describes only what exists by
    // now.
    peerConnection->setLocalDescription(rtc::Description::Type::Offer, {randomIceText(4), randomIceText(24)});
    const auto local = peerConnection->localDescription();
    // The exception is caught just below and ends the session through fail, like an error of the
    // library.
    if (!local) throw std::runtime_error("no local description");
    // Only the text sent to the server is rewritten; the connection keeps the description it
    // generated.
    offer = rewriteOffer(local->generateSdp());
  } catch (const std::exception& e) {
    return fail(std::string("The media connection could not be prepared: ") + e.what());
  }
  if (dumpEnabled()) {
    qWarning().noquote() << "MTS Link: BRV_MTSLINK_DUMP is set: the session's media descriptions, which carry its "
                            "credentials, are written to"
                         << qEnvironmentVariable("BRV_MTSLINK_DUMP");
    dumpFile("offer.sdp", offer);
  }
  sendJoin(offer);
}

void MtsLink::sendJoin(const std::string& offer) {
  // An id that pathSegment rejects ends the session before it can become part of the request's
  // path.
  const auto session = pathSegment(sessionId);
  if (!session) return fail("MTS Link sent an id Brivane does not use in a request");
  const QByteArray query = "userId=" + percentEncode(guestId) + "&joinToken=" + percentEncode(joinToken) +
                           "&disableRecording=false&userName=" + percentEncode(nickname) +
                           "&publishToken=" + percentEncode(privateKey) + "&originMid=1&preferredPublishCodec=h264";
  QNetworkRequest request = mediaRequest(rtcBase + QStringLiteral("/rtc/room/") + *session + QStringLiteral("/join?") +
                                             QString::fromLatin1(query),
                                         20000, true);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/sdp"));
  QNetworkReply* reply = network->post(request, QByteArray::fromStdString(offer));
  // The generation is remembered so that a reply arriving after the session has moved on is
  // ignored. Its deletion is scheduled before that test, so an ignored reply is freed too.
  const std::uint64_t gen = generation;
  connect(reply, &QNetworkReply::finished, this, [this, reply, gen] {
    reply->deleteLater();
    if (generation != gen) return;
    const int status = replyStatus(reply);
    const QByteArray body = replyBody(reply);
    // A success status is not enough: the body must start like an SDP text. A 200 with an HTML
    // page therefore ends in fail, with its first 160 bytes in the message.
    if (status >= 200 && status < 300 && body.startsWith("v=0")) return onAnswer(body.toStdString());
    fail("MTS Link's media server refused Brivane (HTTP " + std::to_string(status) + ") " +
         body.left(160).toStdString());
  });
}

void MtsLink::onAnswer(const std::string& answer) {
  if (dumpEnabled()) dumpFile("answer.sdp", answer);
  // Taken from the server's own text, before rewriteAnswer changes it.
  peerId = peerIdOf(answer);
  const AnswerRewrite r = rewriteAnswer(answer, proxyPort());
  if (proxyPort() > 0 && dumpEnabled() && !r.lastTarget.empty()) dumpFile("target", r.lastTarget);
  try {
    peerConnection->setRemoteDescription(rtc::Description(r.sdp, rtc::Description::Type::Answer));
  } catch (const std::exception& e) {
    return fail(std::string("MTS Link's media answer was not accepted: ") + e.what());
  }
  qInfo().noquote() << "MTS Link: joined the media server as"
                    << QString::fromStdString(peerId.substr(0, 12)) + QStringLiteral("…");
  pinned = {"?"};
  applyTargets();
}

// Failed ends the session and Connected starts the polling; other states, such as a passing
// disconnection, are only logged.
void MtsLink::onConnectionState(int s) {
  const auto st = rtc::PeerConnection::State(s);
  qInfo().noquote() << "MTS Link: media connection" << QString::fromStdString(rtc::toString(st));
  if (st == rtc::PeerConnection::State::Failed) return fail("The media connection to the meeting failed");
  if (st == rtc::PeerConnection::State::Connected) {
    setState("connected", "");
    pollTimer.start();
    // Asked for at once, so the peers are not left until the timer first fires.
    pollPeers();
  }
}

// Binary messages are read as text too, so both kinds take the same path through onChannelText.
void MtsLink::readChannel(const std::shared_ptr<rtc::DataChannel>& channel) {
  std::weak_ptr<Life> life = life_;
  channel->onMessage([this, life](rtc::message_variant m) {
    if (!life.lock()) return;
    std::string text;
    if (auto* s = std::get_if<std::string>(&m))
      text = std::move(*s);
    else if (auto* b = std::get_if<rtc::binary>(&m))
      text.assign(reinterpret_cast<const char*>(b->data()), b->size());
    onChannelText(text);
  });
}

void MtsLink::onChannelText(const std::string& text) {
  // The length is tested first, so the counter moves only while tracing is on; the old values 0, 1
  // and 2 let three messages through.
  if (traceLength() > 0 && channelLogs.fetch_add(1) < 3)
    qInfo().noquote() << "MTS Link: channel <" + QString::fromStdString(text.substr(0, std::size_t(traceLength())));
  // Parsing happens in the calling thread; only a JSON object is worth a posted step, and other
  // input is dropped silently.
  auto json = brv::readJson(text);
  if (!json.is_object()) return;
  post([this, json = std::move(json)] { onBridge(json); });
}

void MtsLink::setSending(bool video, bool audio) {
  // Compared before the members are overwritten. The senders are updated in either case, but the
  // server is told only of a change, and only once a conference is known.
  const bool changed = video != sendVideo || audio != sendAudio;
  sendVideo = video;
  sendAudio = audio;
  {
    std::lock_guard lock(sendersMutex);
    if (videoSender) videoSender->sending = video;
    if (audioSender) audioSender->sending = audio;
  }
  if (!changed || conferenceId.empty()) return;
  const auto session = pathSegment(sessionId);
  const auto conf = pathSegment(conferenceId);
  if (!session || !conf) return;
  // A refusal is logged and nothing is rolled back: the local senders keep the new state.
  api("PUT", QStringLiteral("eventsessions/") + *session + QStringLiteral("/conferences/") + *conf,
      QByteArray("hasAudio=") + flag(audio) + "&hasVideo=" + flag(video), [](int status, const nlohmann::json&) {
        if (status < 200 || status >= 300)
          qWarning().noquote() << "MTS Link: camera / microphone state refused" << status;
      });
}

// The values are kept even without a sender, and startMedia gives them to the next one.
void MtsLink::setSendRate(int kbps, int fps) {
  sendBitrate = kbps;
  sendFps = fps;
  std::lock_guard lock(sendersMutex);
  if (videoSender) {
    videoSender->maxKbps = kbps;
    videoSender->fps = fps;
  }
}

void MtsLink::pushVideo(media::SendPicture& picture) {
  // Held during the push, so closeMedia cannot destroy the sender in the middle of it. Without a
  // sender the picture is dropped.
  std::lock_guard lock(sendersMutex);
  if (videoSender) videoSender->push(picture);
}

void MtsLink::pushAudio(const float* samples, std::size_t frames) {
  std::lock_guard lock(sendersMutex);
  if (audioSender) audioSender->push(samples, frames);
}

// Each part is tested before use, so this also clears up after a startMedia that stopped halfway.
// closePlayer has to remove its entry from `players` for the first loop to end.
void MtsLink::closeMedia() {
  while (!players.empty()) closePlayer(players.begin()->first);
  // The receivers are moved out under the lock but stopped outside it: their video callback takes
  // slotsMutex, and a stop that waited for it while holding the lock would never return. The
  // locals also keep them alive until the connection is gone.
  std::vector<ReceiveSlot> taken;
  std::shared_ptr<media::AudioReceiver> sound;
  {
    std::lock_guard lock(slotsMutex);
    taken.swap(slots);
    sound = std::move(audioReceiver);
  }
  for (auto& s : taken)
    if (s.receiver) s.receiver->stop();
  if (sound) sound->stop();
  {
    // Only stopped here; the tracks were attached to these objects by reference, so they are
    // destroyed after the connection and the tracks.
    std::lock_guard lock(sendersMutex);
    if (videoSender) videoSender->stop();
    if (audioSender) audioSender->stop();
  }
  if (dataChannel) {
    try {
      // Callbacks go first, so closing does not call back into a session being taken down. An
      // exception is swallowed to let the remaining steps run.
      dataChannel->resetCallbacks();
      dataChannel->close();
    } catch (...) {
    }
    dataChannel.reset();
  }
  if (peerConnection) {
    peerConnection->resetCallbacks();
    try {
      peerConnection->close();
    } catch (const std::exception& e) {
      qWarning().noquote() << "MTS Link: close:" << e.what();
    }
    peerConnection.reset();
  }
  // These channels belong to the connection closed above, so only their callbacks are left to
  // remove.
  for (auto& c : serverChannels) {
    try {
      c->resetCallbacks();
    } catch (...) {
    }
  }
  serverChannels.clear();
  tracks.clear();
  {
    std::lock_guard lock(sendersMutex);
    videoSender.reset();
    audioSender.reset();
  }
  // The sound receiver's callback uses the mixer, so it goes only after that receiver was stopped.
  mixer.reset();
  peers.clear();
  streams.clear();
  pinned.clear();
  mainSpeaker.clear();
}

}  // namespace brv::mtslink
