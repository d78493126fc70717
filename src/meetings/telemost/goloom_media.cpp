// The Goloom session's two peer connections: the publisher it offers (the
// return sound and picture), the subscriber the server offers (the
// participants' video slots, their sound and a data channel), their
// descriptions and candidates over the signalling, and the receivers and
// senders of the media engine on their tracks.
#include <QDebug>

#include "app/queued_call.h"
#include "meetings/media/audio_mixer.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/track_attach.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/track.h"
#include "meetings/telemost/goloom.h"
#include "meetings/telemost/json_read.h"

namespace brv::telemost {
namespace {

using nlohmann::json;

constexpr const char* kOpusParams = "minptime=10;useinbandfec=1;stereo=1;sprop-stereo=1";

json trackEntry(const char* mid, const char* kind) {
  return {{"mid", mid}, {"transceiverMid", mid}, {"kind", kind}, {"priority", 0}, {"label", "Brivane"},
          {"codecs", json::object()}, {"groupId", 1}, {"description", ""}};
}

// Indexed by the integer value of rtc::PeerConnection::State, so the names must keep the order of
// that enum. A value outside 0 to 5 gives "unknown" instead of reading past the table.
const char* stateName(int state) {
  static const char* kNames[] = {"new", "connecting", "connected", "disconnected", "failed", "closed"};
  return state >= 0 && state < 6 ? kNames[state] : "unknown";
}

}  // namespace

// Reads the generation when the work is queued and compares it when the work runs. Work queued by
// a connection of an earlier session is therefore dropped once generation_ has changed, and the
// QPointer covers a session destroyed in between.
void Goloom::post(std::function<void()> work) {
  const std::uint64_t gen = generation_;
  QPointer<Goloom> guard(this);
  queueCall(this, [guard, gen, work = std::move(work)] {
    if (guard && guard->generation_ == gen) work();
  });
}

// Builds a connection without starting it. Automatic negotiation is off, so startPublisher and
// onSubscriberOffer must set the descriptions themselves. The callbacks copy plain values and hand
// them to post(), so the on... methods they name run on the session's thread.
std::shared_ptr<rtc::PeerConnection> Goloom::createPc(bool subscriber) {
  rtc::Configuration config;
  config.disableAutoNegotiation = true;
  if (!bindAddress_.empty()) config.bindAddress = bindAddress_;
  config.refusedAddress = refusedAddress;
  std::vector<json> entries;
  // Iterating a JSON object yields its values, so a list of servers and an object holding servers
  // both work. Any other type, such as null, leaves the connection without ICE servers.
  if (iceServers_.is_array() || iceServers_.is_object())
    for (const auto& e : iceServers_) entries.push_back(e);
  for (const json& entry : entries) {
    const std::string username = jr::text(entry, "username");
    const std::string credential = jr::text(entry, "credential");
    json urls = json::array();
    // The URLs may be one string or an array; a single string is wrapped so that one loop serves
    // both.
    if (const json* u = jr::member(entry, "urls")) {
      if (u->is_string()) urls.push_back(*u);
      if (u->is_array()) urls = *u;
    }
    for (const auto& url : urls) {
      if (!url.is_string()) continue;
      // The try block sits inside the loop, so a URL that throws is logged and skipped while the
      // remaining ones are still added.
      try {
        rtc::IceServer server(url.get<std::string>());
        if (server.type == rtc::IceServer::Type::Turn) {
          // A TURN entry without a username is left out. Other server types are added without
          // credentials.
          if (username.empty()) continue;
          server.username = username;
          server.password = credential;
        }
        config.iceServers.push_back(std::move(server));
      } catch (const std::exception& e) {
        qWarning().noquote() << "Telemost: ICE server ignored -" << e.what();
      }
    }
  }
  auto pc = std::make_shared<rtc::PeerConnection>(config);
  pc->onStateChange([this, subscriber](rtc::PeerConnection::State s) {
    const int state = int(s);
    post([this, subscriber, state] { onPcState(subscriber, state); });
  });
  pc->onLocalDescription([this, subscriber](rtc::Description d) {
    std::string sdp = d.generateSdp();
    post([this, subscriber, sdp = std::move(sdp)] { onLocalDescription(subscriber, sdp); });
  });
  pc->onLocalCandidate([this, subscriber](rtc::Candidate c) {
    std::string line = c.candidate(), mid = c.mid();
    post([this, subscriber, line = std::move(line), mid = std::move(mid)] { onLocalCandidate(subscriber, line, mid); });
  });
  return pc;
}

void Goloom::onPcState(bool subscriber, int state) {
  qInfo().noquote() << "Telemost:" << (subscriber ? "receive" : "send") << "connection" << stateName(state);
  // A failure of either connection ends the whole session, not just its own direction.
  if (state == int(rtc::PeerConnection::State::Failed)) {
    fail(subscriber ? QStringLiteral("The media connection to Telemost failed (receive)")
                    : QStringLiteral("The media connection to Telemost failed (send)"));
    return;
  }
  if (state == int(rtc::PeerConnection::State::Connected) && subscriber) {
    std::lock_guard lock(receiversMutex_);
    for (auto& [mid, receiver] : videoReceivers_) receiver->setBitrate(20'000'000);
  }
}

// The answer carries the number of the offer it belongs to: an offer with pcSeq 3 is answered with
// pcSeq 3. The publisher's number is fixed at 1, here and in onLocalCandidate.
void Goloom::onLocalDescription(bool subscriber, const std::string& sdp) {
  if (subscriber)
    send("subscriberSdpAnswer", {{"pcSeq", subscriberPcSeq_}, {"sdp", sdp}});
  else
    send("publisherSdpOffer", {{"pcSeq", 1}, {"sdp", sdp}});
}

void Goloom::onLocalCandidate(bool subscriber, std::string candidate, const std::string& mid) {
  // The prefix is added only when it is absent, so the line that is sent begins with "candidate:"
  // exactly once.
  if (candidate.rfind("candidate:", 0) != 0) candidate = "candidate:" + candidate;
  // Stays empty when the connection is gone or has no local description yet; the candidate is sent
  // all the same.
  std::string ufrag;
  const auto& pc = subscriber ? subscriberPc_ : publisherPc_;
  if (pc)
    if (const auto local = pc->localDescription(); local && local->iceUfrag()) ufrag = *local->iceUfrag();
  send("webrtcIceCandidate", {{"candidate", candidate},
                              {"sdpMid", mid},
                              {"sdpMlineIndex", 0},
                              {"usernameFragment", ufrag},
                              {"target", subscriber ? "SUBSCRIBER" : "PUBLISHER"},
                              {"pcSeq", subscriber ? subscriberPcSeq_ : 1}});
}

void Goloom::onRemoteCandidate(const json& payload) {
  // Any target other than exactly "PUBLISHER" selects the subscriber connection. A candidate for a
  // connection that does not exist is dropped, not kept for later.
  const auto& pc = jr::text(payload, "target") == "PUBLISHER" ? publisherPc_ : subscriberPc_;
  if (!pc) return;
  try {
    pc->addRemoteCandidate(rtc::Candidate(jr::text(payload, "candidate"), jr::text(payload, "sdpMid")));
  } catch (const std::exception& e) {
    qWarning().noquote() << "Telemost: remote candidate:" << e.what();
  }
}

// The senders come first because their SSRCs are written into the media descriptions. The tracks
// are added next, the senders attached to them, and the offer is made last so that it covers both
// tracks. An exception is only logged, and the session continues.
void Goloom::startPublisher() {
  try {
    publisherPc_ = createPc(false);
    std::uint32_t audioSsrc = 0, videoSsrc = 0;
    {
      std::lock_guard lock(sendersMutex_);
      videoSender_ = std::make_unique<media::VideoSender>();
      audioSender_ = std::make_unique<media::AudioSender>();
      // Rates set before the senders existed were only stored by setSendRate and take effect here.
      videoSender_->maxKbps = sendBitrate_;
      videoSender_->fps = sendFps_;
      audioSsrc = audioSender_->ssrc;
      videoSsrc = videoSender_->ssrc;
    }
    // The mids "0" for sound and "1" for picture must match the entries in sendTrackDescriptions,
    // and the payload types 111 and 96 must match the attachSender calls below.
    rtc::Description::Media audio("audio", "0", rtc::Description::Direction::SendOnly);
    audio.addOpusCodec(111, std::string(kOpusParams));
    audio.addSSRC(audioSsrc, std::string("brivane"), std::string("brivane"), std::string("brivane-audio"));
    auto audioTrack = publisherPc_->addTrack(audio);
    rtc::Description::Media video("video", "1", rtc::Description::Direction::SendOnly);
    video.addVP8Codec(96);
    video.addSSRC(videoSsrc, std::string("brivane"), std::string("brivane"), std::string("brivane-video"));
    auto videoTrack = publisherPc_->addTrack(video);
    {
      std::lock_guard lock(sendersMutex_);
      media::attachSender(audioTrack, *audioSender_, 111, "brivane");
      media::attachSender(videoTrack, *videoSender_, 96, false, "brivane");
      // Picks up the switches as they stand now, since setSending can only store them while there
      // are no senders.
      videoSender_->sending = sendVideo_;
      audioSender_->sending = sendAudio_;
    }
    tracks_.push_back(audioTrack);
    tracks_.push_back(videoTrack);
    // Leads to the local description callback, and from there to onLocalDescription, which sends
    // the offer to the server.
    publisherPc_->setLocalDescription(rtc::Description::Type::Offer);
  } catch (const std::exception& e) {
    qWarning().noquote() << "Telemost: the send connection could not be set up:" << e.what();
  }
}

void Goloom::onPublisherAnswer(const json& payload) {
  if (!publisherPc_) return;
  try {
    publisherPc_->setRemoteDescription(rtc::Description(jr::text(payload, "sdp"), rtc::Description::Type::Answer));
  } catch (const std::exception& e) {
    qWarning().noquote() << "Telemost: publisher answer:" << e.what();
    // Tracks are described to the server only after its answer has been applied, so a rejected
    // answer sends nothing.
    return;
  }
  sendTrackDescriptions();
}

// The first offer creates the connection and later ones renegotiate it. If applying an offer
// throws, the connection and its receivers are discarded and the same message is tried once more
// on a new connection; a second failure ends the session.
void Goloom::onSubscriberOffer(const json& message, bool retry) {
  const std::string sdp = jr::text(message, "sdp");
  // Stored before the descriptions are set, because the answer and the local candidates read it
  // when they are sent.
  subscriberPcSeq_ = int(jr::integer(message, "pcSeq", 1));
  std::string error;
  try {
    if (!subscriberPc_) {
      subscriberPc_ = createPc(true);
      // Unlike the other callbacks this one is not posted: onTrack runs on whichever thread the
      // connection calls it from, hence the mutex around the receiver maps.
      subscriberPc_->onTrack([this](std::shared_ptr<rtc::Track> track) { onTrack(std::move(track)); });
      subscriberPc_->onDataChannel([this](std::shared_ptr<rtc::DataChannel> channel) {
        post([this, channel] { subscriberChannel_ = channel; });
      });
    }
    subscriberPc_->setRemoteDescription(rtc::Description(sdp, rtc::Description::Type::Offer));
    subscriberPc_->setLocalDescription(rtc::Description::Type::Answer);
  } catch (const std::exception& e) {
    error = e.what();
    // An empty string means success below, so an exception without text needs a placeholder.
    if (error.empty()) error = "error";
  }
  if (error.empty()) {
    // Receivers just created have no assignment yet. If the slot configuration came before this
    // offer, this call is what gives them their participants.
    applyTargets();
    return;
  }
  // Without a connection, creating it was what failed, so the offer is not tried again.
  if (!retry && subscriberPc_) {
    qInfo().noquote() << "Telemost: new receive connection (" + QString::fromStdString(error) + ")";
    std::vector<std::shared_ptr<media::VideoReceiver>> video;
    std::vector<std::shared_ptr<media::AudioReceiver>> audio;
    {
      // Receivers are copied out under the lock and stopped after it is released. onVideoFrame
      // takes the same mutex, so a stop that waits for a thread in there would deadlock under the
      // lock.
      std::lock_guard lock(receiversMutex_);
      for (auto& [mid, r] : videoReceivers_) video.push_back(r);
      for (auto& [mid, r] : audioReceivers_) audio.push_back(r);
      videoReceivers_.clear();
      audioReceivers_.clear();
      assignments_.clear();
    }
    for (auto& r : video) r->stop();
    for (auto& r : audio) r->stop();
    try {
      // Callbacks are removed before closing so that this deliberate close is not reported as a
      // state change of the session.
      subscriberPc_->resetCallbacks();
      subscriberPc_->close();
    } catch (...) {
    }
    // The pointer must be empty before the call below, or it would reuse the closed connection.
    subscriberPc_.reset();
    subscriberChannel_.reset();
    onSubscriberOffer(message, true);
    return;
  }
  fail(QStringLiteral("Telemost's media offer was not accepted: ") + QString::fromStdString(error));
}

void Goloom::onTrack(std::shared_ptr<rtc::Track> track) {
  rtc::Description::Media m = track->description();
  const std::string mid = track->mid();
  if (m.type() == "video") {
    std::shared_ptr<media::VideoReceiver> receiver;
    {
      std::lock_guard lock(receiversMutex_);
      // A mid seen before keeps its receiver, so a repeated track attaches to the existing one and
      // the assignment stored under that mid still applies.
      auto& slot = videoReceivers_[mid];
      if (!slot)
        slot = std::make_shared<media::VideoReceiver>(
            mid, [this](const std::string& id, std::uint64_t tag, std::shared_ptr<const VideoFrame> frame) {
              onVideoFrame(id, tag, std::move(frame));
            });
      receiver = slot;
      tracks_.push_back(track);
    }
    media::attachReceiver(track, *receiver, media::codecMapOf(m));
  } else if (m.type() == "audio") {
    std::shared_ptr<media::AudioReceiver> receiver;
    {
      std::lock_guard lock(receiversMutex_);
      auto& slot = audioReceivers_[mid];
      if (!slot)
        slot = std::make_shared<media::AudioReceiver>(mid, [this](const std::string& id, const float* s, std::size_t n) {
          // closeMedia takes the mixer away under this mutex, so the pointer must be tested while
          // holding it. Sound that arrives afterwards is dropped.
          std::lock_guard mixerLock(mixerMutex_);
          if (mixer_) mixer_->push(id, s, n);
        });
      receiver = slot;
      tracks_.push_back(track);
    }
    media::attachReceiver(track, *receiver, media::codecMapOf(m));
  } else {
    // Media that is neither video nor audio is declined by marking it removed in the track's
    // description.
    m.markRemoved();
    track->setDescription(m);
  }
}

void Goloom::onVideoFrame(const std::string& mid, std::uint64_t tag, std::shared_ptr<const VideoFrame> frame) {
  std::string peer;
  bool sharing = false;
  {
    std::lock_guard lock(receiversMutex_);
    const auto it = assignments_.find(mid);
    // The tag tells frames of the current assignment from late ones. If a mid moves from tag 5 to
    // tag 6, a frame still carrying 5 is dropped instead of being shown as the new participant's
    // picture.
    if (it == assignments_.end() || it->second.tag != tag || !it->second.active) return;
    peer = it->second.peer;
    sharing = it->second.sharing;
  }
  // Called after the lock is released, so a handler may call back into methods that take
  // receiversMutex_.
  if (events_.onFrame) events_.onFrame(peer, sharing, std::move(frame));
}

void Goloom::sendTrackDescriptions() {
  // With both switches off the list goes out empty, which tells the server that nothing is
  // published.
  json list = json::array();
  if (sendAudio_) list.push_back(trackEntry("0", "AUDIO"));
  if (sendVideo_) list.push_back(trackEntry("1", "VIDEO"));
  send("updatePublisherTrackDescription", {{"publisherTrackDescriptions", list}});
}

void Goloom::setSending(bool video, bool audio) {
  // A session joined without publishing keeps both switches off whatever the caller asks.
  const bool v = video && publish_, a = audio && publish_;
  if (v == sendVideo_ && a == sendAudio_) return;
  sendVideo_ = v;
  sendAudio_ = a;
  {
    std::lock_guard lock(sendersMutex_);
    if (videoSender_) videoSender_->sending = v;
    if (audioSender_) audioSender_->sending = a;
  }
  // Before the session is connected the switches are only stored; afterwards the server needs both
  // the track list and the participant description updated.
  if (state_ == QLatin1String("connected")) {
    sendTrackDescriptions();
    sendMe();
  }
}

void Goloom::setSendRate(int kbps, int fps) {
  sendBitrate_ = kbps;
  sendFps_ = fps;
  std::lock_guard lock(sendersMutex_);
  if (videoSender_) {
    videoSender_->maxKbps = kbps;
    videoSender_->fps = fps;
  }
}

void Goloom::pushVideo(media::SendPicture& picture) {
  std::lock_guard lock(sendersMutex_);
  if (videoSender_) videoSender_->push(picture);
}

void Goloom::pushAudio(const float* samples, std::size_t frames) {
  std::lock_guard lock(sendersMutex_);
  if (audioSender_) audioSender_->push(samples, frames);
}

// Tears down in dependency order: receivers and senders stop, the connections close, the tracks
// are released, and only then are the senders destroyed, because attachSender was given references
// to them.
void Goloom::closeMedia() {
  std::vector<std::shared_ptr<media::VideoReceiver>> video;
  std::vector<std::shared_ptr<media::AudioReceiver>> audio;
  // Runs twice, since onTrack can add a receiver while the connections close. The lists are not
  // emptied in between, so receivers from the first pass get stop() a second time and it must
  // tolerate that.
  auto takeReceivers = [&] {
    std::lock_guard lock(receiversMutex_);
    for (auto& [mid, r] : videoReceivers_) video.push_back(r);
    for (auto& [mid, r] : audioReceivers_) audio.push_back(r);
    videoReceivers_.clear();
    audioReceivers_.clear();
    assignments_.clear();
  };
  takeReceivers();
  for (auto& r : video) r->stop();
  for (auto& r : audio) r->stop();
  {
    std::lock_guard lock(sendersMutex_);
    if (videoSender_) videoSender_->stop();
    if (audioSender_) audioSender_->stop();
  }
  for (auto* pc : {&subscriberPc_, &publisherPc_}) {
    if (!*pc) continue;
    // Each connection has its own try block, so an exception from one still lets it be released
    // and the other be closed.
    try {
      (*pc)->resetCallbacks();
      (*pc)->close();
    } catch (const std::exception& e) {
      qWarning().noquote() << "Telemost: close:" << e.what();
    }
    pc->reset();
  }
  subscriberChannel_.reset();
  // A track announced while the connections closed.
  takeReceivers();
  for (auto& r : video) r->stop();
  for (auto& r : audio) r->stop();
  {
    std::lock_guard lock(receiversMutex_);
    tracks_.clear();
  }
  {
    std::lock_guard lock(sendersMutex_);
    videoSender_.reset();
    audioSender_.reset();
  }
  // Moved out under the lock but destroyed outside it, so that audio callbacks waiting for the
  // mutex find an empty pointer and are not held up by the destruction.
  std::unique_ptr<media::AudioMixer> mixer;
  {
    std::lock_guard lock(mixerMutex_);
    mixer = std::move(mixer_);
  }
  mixer.reset();
  // Empty lastSlots_ makes the next session's first slot request count as changed. wishes_ and
  // tagCounter_ are kept, so tags are not reused across sessions.
  slotTargets_.clear();
  lastSlots_.clear();
  slotsKey_ = 0;
  participants_.clear();
  selfNetworkScore_.clear();
}

}  // namespace brv::telemost
