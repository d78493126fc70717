#include "call/media_link.h"

#include <QDebug>
#include <atomic>
#include <cmath>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "call/guest_source.h"
#include "call/lan_addresses.h"
#include "media/audio_receiver.h"
#include "media/track_attach.h"
#include "media/video_receiver.h"
#include "rtc/data_channel.h"
#include "rtc/peer_connection.h"
#include "rtc/track.h"

namespace brv::call {
namespace {

rtc::Configuration rtcConfig(const CallNet& net) {
  rtc::Configuration c;
  for (const IceServer& s : net.iceServers) {
    try {
      rtc::IceServer server(s.url);
      server.username = s.username;
      server.password = s.credential;
      c.iceServers.push_back(std::move(server));
    } catch (const std::exception& e) {
      qWarning().noquote() << "Call: ICE server ignored:" << e.what();
    }
  }
  if (net.udpPort > 0 && net.udpPort <= 65535) c.portRangeBegin = c.portRangeEnd = std::uint16_t(net.udpPort);
  // ICE leaves the loopback interface out; a machine without a LAN address
  // still answers a guest on the same machine there.
  if (lanAddresses().isEmpty()) c.bindAddress = "127.0.0.1";
  return c;
}

class MediaLink final : public PeerLink {
 public:
  MediaLink(const PeerSetup& setup, PeerEvents events)
      : key_(setup.inputKey),
        serial_(setup.serial),
        config_(setup.config),
        events_(std::move(events)),
        pc_(rtcConfig(setup.net)),
        video_(setup.inputKey, [this](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame> f) {
          onFrame(std::move(f));
        }),
        audio_(setup.inputKey, [this](const std::string&, const float* s, std::size_t n) { onAudio(s, n); }) {
    video_.retarget(serial_, true);
    pc_.onStateChange([this](rtc::PeerConnection::State s) {
      using S = rtc::PeerConnection::State;
      const int state = s == S::Connected ? 1 : s == S::Disconnected ? 0 : (s == S::Failed || s == S::Closed) ? -1 : 2;
      if (state == 2 || closed_) return;
      if (state == 1) applyBitrate();
      if (events_.onState) events_.onState(state);
    });
    pc_.onGatheringStateChange([this](rtc::PeerConnection::GatheringState g) {
      if (g == rtc::PeerConnection::GatheringState::Complete && !closed_ && events_.onGathered) events_.onGathered();
    });
    pc_.onTrack([this](std::shared_ptr<rtc::Track> track) { onTrack(std::move(track)); });
    pc_.onDataChannel([this](std::shared_ptr<rtc::DataChannel> channel) { onChannel(std::move(channel)); });
  }

  ~MediaLink() override { close(); }

  void answer(const std::string& offerSdp) override {
    try {
      rtc::Description offer(offerSdp, rtc::Description::Type::Offer);
      // The guest's congestion control hears when its packets arrived.
      for (int i = 0; i < offer.mediaCount(); ++i)
        if (const int id = offer.media(i).extMapId(media::kTransportCcUri); id > 0 && id < 15) {
          pc_.setMediaHandler(std::make_shared<media::TwccLink>(id));
          break;
        }
      pc_.setRemoteDescription(std::move(offer));
    } catch (const std::exception& e) {
      qWarning().noquote() << "Call: offer refused:" << e.what();
      throw std::runtime_error("The call offer could not be used");
    }
  }

  std::string localSdp() const override {
    const auto d = pc_.localDescription();
    return d ? d->generateSdp() : std::string();
  }

  bool sendControl(const std::string& text) override {
    std::shared_ptr<rtc::DataChannel> c;
    {
      std::lock_guard lock(mutex_);
      c = channel_;
    }
    try {
      return c && c->isOpen() && c->send(text);
    } catch (...) {
      return false;
    }
  }

  void setConfig(const CallConfig& config) override {
    {
      std::lock_guard lock(mutex_);
      config_ = config;
    }
    applyBitrate();
  }

  PeerCounters counters() const override {
    PeerCounters c;
    const auto s = video_.stats();
    c.videoPackets = s.packets;
    c.framesDecoded = s.frames;
    c.framesDamaged = s.damaged;
    c.audioPackets = audio_.packets;
    c.audioPeak = audioPeak_;
    return c;
  }

  std::string statsLine() const override {
    const auto s = video_.stats();
    std::ostringstream o;
    o << s.codec << ' ' << s.width << 'x' << s.height << ", " << s.frames << " pictures (" << s.damaged
      << " damaged, " << s.nacks << " asked again), " << audio_.packets << " sound packets";
    return o.str();
  }

  void close() override {
    if (closed_.exchange(true)) return;
    pc_.resetCallbacks();
    video_.stop();
    audio_.stop();
    std::shared_ptr<rtc::DataChannel> c;
    {
      std::lock_guard lock(mutex_);
      c = std::move(channel_);
    }
    if (c) c->resetCallbacks();
    pc_.close();
  }

 private:
  void onTrack(std::shared_ptr<rtc::Track> track) {
    std::lock_guard lock(mutex_);
    auto m = track->description();
    const bool video = m.type() == "video";
    if ((video && haveVideo_) || (!video && haveAudio_)) return;
    int pt = video ? media::keepCodec(m, "H264") : media::keepCodec(m, "opus");
    if (video && pt < 0) pt = media::keepCodec(m, "VP8");
    if (pt < 0) {
      qWarning().noquote() << "Call: the guest's" << QString::fromStdString(m.type()) << "has no codec we take";
      return;
    }
    m.setDirection(rtc::Description::Direction::RecvOnly);
    track->setDescription(m);
    if (video) {
      media::attachReceiver(track, video_, media::codecMapOf(m));
      haveVideo_ = true;
    } else {
      media::attachReceiver(track, audio_, media::codecMapOf(m));
      haveAudio_ = true;
    }
    tracks_.push_back(std::move(track));
  }

  void onChannel(std::shared_ptr<rtc::DataChannel> channel) {
    std::weak_ptr<rtc::DataChannel> weak = channel;
    channel->onOpen([this] {
      if (!closed_ && events_.onControlOpen) events_.onControlOpen();
    });
    channel->onMessage([this](rtc::message_variant m) {
      if (auto* s = std::get_if<std::string>(&m); s && !closed_ && events_.onControl) events_.onControl(*s);
    });
    const bool open = channel->isOpen();
    {
      std::lock_guard lock(mutex_);
      channel_ = std::move(channel);
    }
    if (open && !closed_ && events_.onControlOpen) events_.onControlOpen();
  }

  void onFrame(std::shared_ptr<const VideoFrame> f) {
    if (!f || closed_) return;
    const int w = f->width, h = f->height;
    if ((w != lastWidth_ || h != lastHeight_) && events_.onVideoSize) {
      lastWidth_ = w;
      lastHeight_ = h;
      events_.onVideoSize(w, h);
    }
    delivery::frame(key_, serial_, std::move(f));
  }

  void onAudio(const float* s, std::size_t n) {
    if (closed_) return;
    float peak = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) peak = std::max(peak, std::fabs(s[i]));
    audioPeak_ = peak;
    delivery::audio(key_, serial_, s, n);
  }

  void applyBitrate() {
    int kbps = 0;
    {
      std::lock_guard lock(mutex_);
      kbps = config_.guestKbps;
    }
    video_.setBitrate(kbps > 0 ? unsigned(kbps) * 1000u : 0u);
  }

  const std::string key_;
  const std::uint64_t serial_;
  mutable std::mutex mutex_;
  CallConfig config_;
  const PeerEvents events_;
  std::atomic<bool> closed_{false};
  mutable rtc::PeerConnection pc_;
  media::VideoReceiver video_;
  media::AudioReceiver audio_;
  std::vector<std::shared_ptr<rtc::Track>> tracks_;
  std::shared_ptr<rtc::DataChannel> channel_;
  bool haveVideo_ = false, haveAudio_ = false;
  int lastWidth_ = 0, lastHeight_ = 0;  // the playout thread's
  std::atomic<float> audioPeak_{0};
};

}  // namespace

std::unique_ptr<PeerLink> makeMediaLink(const PeerSetup& setup, PeerEvents events) {
  return std::make_unique<MediaLink>(setup, std::move(events));
}

}  // namespace brv::call
