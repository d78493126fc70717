/*
 * Runs the media side of one bridge session: it answers the offer, passes received packets through
 * the demux to the routes, sends sound and pictures through two senders and exchanges texts on a
 * data channel. start builds these parts and ends by asking for the answer. State changes, the
 * answer and channel events go through post to the thread that created the object. senderMutex_
 * guards the two senders against the track callback, the push calls and close. Closing is final,
 * as closed_ is not reset.
 */
#include "meetings/jitsi/bridge_media.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <stdexcept>

#include "app/queued_call.h"
#include "meetings/jitsi/demux.h"
#include "meetings/jitsi/media_routes.h"
#include "meetings/media/audio_mixer.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/track_attach.h"
#include "meetings/media/video_sender.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/track.h"

namespace brv::jitsi {

namespace {

// start compares these words with "failed" and "connected" to choose a callback, so a changed
// spelling here would silence it.
const char* stateWord(rtc::PeerConnection::State s) {
  using S = rtc::PeerConnection::State;
  switch (s) {
    case S::Connecting: return "connecting";
    case S::Connected: return "connected";
    case S::Disconnected: return "disconnected";
    case S::Failed: return "failed";
    case S::Closed: return "closed";
    default: return "new";
  }
}

}  // namespace

BridgeMedia::BridgeMedia() : context_(std::make_unique<QObject>()) {}

BridgeMedia::~BridgeMedia() { close(); }

// On the owning thread f runs before post returns, so a callback can fire inside the call that
// caused it. From other threads it is queued, and closed_ is tested again on arrival because close
// may have run in between.
void BridgeMedia::post(std::function<void()> f) {
  if (closed_) return;
  QObject* context = context_.get();
  if (QThread::currentThread() == context->thread()) {
    f();
    return;
  }
  queueCall(context, [this, f = std::move(f)] {
    if (!closed_) f();
  });
}

void BridgeMedia::start(const MediaStart& start, MediaCallbacks callbacks) {
  start_ = start;
  callbacks_ = std::move(callbacks);
  routes_ = std::make_shared<MediaRoutes>(start.videoCodecs, start.audioCodecs, start.sinks);
  // Without a mixed sink there is no mixer and the routes are given null. They get a plain pointer
  // while this object keeps ownership, which is why close shuts the routes before it resets the
  // mixer.
  if (start.sinks.mixed) mixer_ = std::make_unique<media::AudioMixer>(start.sinks.mixed);
  routes_->setMixer(mixer_.get());
  demux_ = std::make_shared<Demux>(routes_, int(start.twccId));

  rtc::Configuration config;
  if (!start.bindAddress.isEmpty()) config.bindAddress = start.bindAddress.toStdString();
  config.disableAutoNegotiation = true;
  config.refusedAddress = start.refusedAddress;
  config.portRangeBegin = 1024;
  config.portRangeEnd = 65535;
  pc_ = std::make_unique<rtc::PeerConnection>(config);
  {
    std::lock_guard lock(senderMutex_);
    videoSender_ = std::make_unique<media::VideoSender>();
    audioSender_ = std::make_unique<media::AudioSender>();
    videoSender_->maxKbps = start.sendKbps;
    videoSender_->fps = start.sendFps;
    videoSender_->sending = start.sendVideo;
    audioSender_->sending = start.sendAudio;
    // Set before the demux becomes the connection's media handler, so the SSRC is in place when
    // packets start to arrive.
    demux_->senderSsrc = videoSender_->ssrc;
  }
  pc_->setMediaHandler(demux_);
  pc_->onStateChange([this](rtc::PeerConnection::State s) {
    // Turned into a word here, so the posted call carries its own copy of the state.
    const std::string word = stateWord(s);
    post([this, word] {
      qInfo().noquote() << "Jitsi: media connection" << QString::fromStdString(word);
      if (word == "failed" && callbacks_.failed)
        callbacks_.failed(QStringLiteral("The media connection to the meeting failed"));
      else if (word == "connected" && callbacks_.connected)
        callbacks_.connected();
    });
  });
  pc_->onLocalDescription([this](rtc::Description d) {
    const QString sdp = QString::fromStdString(d.generateSdp());
    post([this, sdp] {
      if (callbacks_.answer) callbacks_.answer(sdp);
    });
  });
  // Not posted, unlike the other callbacks: onTrack runs on whichever thread calls it and takes
  // senderMutex_ itself.
  pc_->onTrack([this](std::shared_ptr<rtc::Track> track) { onTrack(track); });
  pc_->setRemoteDescription(
      rtc::Description(start.offerSdp.toStdString(), rtc::Description::Type::Offer, rtc::Description::Role::ActPass));

  rtc::DataChannelInit init;
  init.protocol = "http://jitsi.org/protocols/colibri";
  channel_ = pc_->createDataChannel("JVB data channel", init);
  channel_->onOpen([this] {
    post([this] {
      if (callbacks_.bridgeOpen) callbacks_.bridgeOpen();
    });
  });
  channel_->onMessage([this](rtc::message_variant m) {
    // Only text messages are passed on; binary ones are ignored.
    if (auto* s = std::get_if<std::string>(&m))
      post([this, text = std::move(*s)] {
        if (callbacks_.bridgeText) callbacks_.bridgeText(text);
      });
  });
  // Comes last, so that the callbacks, the offer and the data channel are in place before the
  // answer is made.
  pc_->setLocalDescription(rtc::Description::Type::Answer);
}

void BridgeMedia::onTrack(const std::shared_ptr<rtc::Track>& track) {
  std::lock_guard lock(senderMutex_);
  rtc::Description::Media m = track->description();
  // One section carries both directions: the bridge's media comes in and this client's goes out on
  // the same track.
  m.setDirection(rtc::Description::Direction::SendRecv);
  const std::string nick = start_.nick.toStdString();
  // A negative payload number means there is no codec to send with; the track is then kept without
  // a sender.
  if (m.type() == "audio" && start_.opusPayload >= 0 && audioSender_) {
    m.addSSRC(audioSender_->ssrc, nick, nick + "-audio-0-1", nick + "-a0");
    track->setDescription(m);
    media::attachSender(track, *audioSender_, start_.opusPayload, nick);
  } else if (m.type() == "video" && start_.vp8Payload >= 0 && videoSender_) {
    // For nick "ab" the last name is "ab-v0", the same source name sourceVideoTypeMessage
    // announces, so the two must change together.
    m.addSSRC(videoSender_->ssrc, nick, nick + "-video-0-1", nick + "-v0");
    track->setDescription(m);
    media::attachSender(track, *videoSender_, start_.vp8Payload, false, nick);
  } else {
    // Sound and pictures are what a bridge session carries: a section of any
    // other kind is refused in the answer (port 0) instead of echoed.
    if (m.type() != "audio" && m.type() != "video") m.markRemoved();
    track->setDescription(m);
  }
  tracks_.push_back(track);
}

std::uint32_t BridgeMedia::audioSsrc() const {
  std::lock_guard lock(senderMutex_);
  // 0 stands for no sender, which is the case before start and after close.
  return audioSender_ ? audioSender_->ssrc : 0;
}

std::uint32_t BridgeMedia::videoSsrc() const {
  std::lock_guard lock(senderMutex_);
  return videoSender_ ? videoSender_->ssrc : 0;
}

bool BridgeMedia::sendBridge(const std::string& text) {
  std::shared_ptr<rtc::DataChannel> c = channel_;
  try {
    // The channel can close between isOpen and send, so an exception counts as not sent, just like
    // a false result.
    return !closed_ && c && c->isOpen() && c->send(text);
  } catch (...) {
    return false;
  }
}

void BridgeMedia::close() {
  // The exchange lets one caller through, so the destructor's call does nothing after an explicit
  // close.
  if (closed_.exchange(true)) return;
  // Callbacks are cut off first, then the demux and the routes, so that nothing feeds the mixer
  // when it is destroyed.
  if (pc_) pc_->resetCallbacks();
  if (channel_) channel_->resetCallbacks();
  if (demux_) demux_->detach();
  if (routes_) routes_->close();
  mixer_.reset();
  std::unique_ptr<media::VideoSender> video;
  std::unique_ptr<media::AudioSender> audio;
  {
    std::lock_guard lock(senderMutex_);
    // The senders are moved out under the lock but stopped outside it, so a slow stop doesn't hold
    // up the push calls, which then find null and do nothing.
    video = std::move(videoSender_);
    audio = std::move(audioSender_);
  }
  if (video) video->stop();
  if (audio) audio->stop();
  if (pc_) {
    try {
      // close also runs from the destructor, where an escaping exception would terminate the
      // program.
      pc_->close();
    } catch (...) {
    }
  }
}

void BridgeMedia::mapVideo(std::uint32_t ssrc, std::uint32_t rtx, const std::string& endpoint, bool desktop,
                           const std::string& source) {
  if (!routes_ || !demux_) return;
  // The demux is built with the routes, and the routes keep this callback; a strong pointer here
  // could close a cycle that is never freed. Once the demux is gone, the packets are dropped.
  std::weak_ptr<Demux> weak = demux_;
  routes_->mapVideo(ssrc, rtx, endpoint, desktop, source, [weak](const std::vector<std::uint8_t>& p) {
    if (auto d = weak.lock()) d->pump->queue(p);
  });
}

void BridgeMedia::mapAudio(std::uint32_t ssrc, const std::string& endpoint) {
  if (routes_) routes_->mapAudio(ssrc, endpoint);
}

std::map<std::string, std::vector<std::string>> BridgeMedia::shareSources() const {
  return routes_ ? routes_->shareSources() : std::map<std::string, std::vector<std::string>>{};
}

void BridgeMedia::applyTargets(const std::map<std::string, int>& wishes) {
  if (routes_) routes_->applyTargets(wishes);
}

void BridgeMedia::setSending(bool video, bool audio) {
  std::lock_guard lock(senderMutex_);
  // start_ is updated as well because statsJson reads these flags from it. Values set before start
  // are replaced by those passed to start.
  start_.sendVideo = video;
  start_.sendAudio = audio;
  if (videoSender_) videoSender_->sending = video;
  if (audioSender_) audioSender_->sending = audio;
}

void BridgeMedia::setSendRate(int kbps, int fps) {
  std::lock_guard lock(senderMutex_);
  start_.sendKbps = kbps;
  start_.sendFps = fps;
  if (videoSender_) {
    videoSender_->maxKbps = kbps;
    videoSender_->fps = fps;
  }
}

void BridgeMedia::pushVideo(media::SendPicture& picture) {
  // Held during the push, so close can't take the sender away halfway through.
  std::lock_guard lock(senderMutex_);
  if (videoSender_) videoSender_->push(picture);
}

void BridgeMedia::pushAudio(const float* samples, std::size_t frames) {
  std::lock_guard lock(senderMutex_);
  if (audioSender_) audioSender_->push(samples, frames);
}

nlohmann::json BridgeMedia::statsJson() const {
  nlohmann::json j = nlohmann::json::object();
  if (demux_) {
    // The counters are loaded one by one while packets may still arrive, so they can be a few
    // packets apart.
    j["packets"] = demux_->packets.load();
    j["unknown"] = demux_->unrouted.load();
    j["twcc"] = {{"reported", demux_->twcc.reported.load()},
                 {"lost", demux_->twcc.lost.load()},
                 {"late", demux_->twcc.late.load()},
                 {"feedbacks", demux_->twcc.feedbacks.load()}};
  }
  if (routes_) routes_->statsInto(j);
  // Taken only after the routes have added their figures, so their work doesn't block the senders.
  std::lock_guard lock(senderMutex_);
  // With no video sender the "send" part is missing altogether, the audio packet count included.
  if (videoSender_) {
    const media::SendStats s = videoSender_->stats();
    j["send"] = {{"video", start_.sendVideo},
                 {"audio", start_.sendAudio},
                 {"frames", std::uint64_t(s.frames)},
                 {"bytes", std::uint64_t(s.bytes)},
                 {"plis", std::uint64_t(s.plis)},
                 {"width", s.width},
                 {"height", s.height},
                 {"kbps", s.kbps},
                 {"loss", s.loss},
                 {"encoder", s.encoder},
                 {"fps", s.sentFps},
                 {"rateNote", s.rateNote},
                 {"audioPackets", audioSender_ ? std::uint64_t(audioSender_->packets.load()) : 0}};
  }
  return j;
}

// Each call of the factory makes a separate, unstarted BridgeMedia that the caller owns.
MediaPeerFactory bridgeMediaFactory() {
  return [] { return std::make_unique<BridgeMedia>(); };
}

}  // namespace brv::jitsi
