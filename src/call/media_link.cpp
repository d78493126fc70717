/*
 * Ties one peer connection to the call's input and its return feed. onTrack() matches incoming
 * tracks to a receiver, whose pictures and sound go through onFrame() and onAudio() to delivery.
 * Outgoing pictures come in by pushVideo(), while a thread in soundLoop() draws outgoing sound
 * from the tap. mutex_ guards the configuration, the channel and the track bookkeeping, tapMutex_
 * guards the tap, and closed_ is tested by the callbacks and the sound thread. close() sets that
 * flag first, then takes the parts down in order.
 */
#include "call/media_link.h"

#include <QDebug>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "call/answer_media.h"
#include "call/guest_source.h"
#include "call/lan_addresses.h"
#include "call/media_peer.h"
#include "call/return_encoder.h"
#include "call/udp_port.h"
#include "engine/mix/audio_types.h"
#include "meetings/media/track_attach.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/track.h"

namespace brv::call {
namespace {

rtc::Configuration rtcConfig(const CallNet& net, int udpPort) {
  rtc::Configuration c;
  for (const IceServer& s : net.iceServers) {
    // The try covers a single server, so an entry that throws is left out and the others are still
    // used.
    try {
      rtc::IceServer server(s.url);
      server.username = s.username;
      server.password = s.credential;
      c.iceServers.push_back(std::move(server));
    } catch (const std::exception& e) {
      qWarning().noquote() << "Call: ICE server ignored:" << e.what();
    }
  }
  // The one port is shared by every call at once: one socket, each call
  // told apart by its ICE credentials and the addresses its checks learn.
  if (udpPort > 0) {
    c.portRangeBegin = c.portRangeEnd = std::uint16_t(udpPort);
    c.enableIceUdpMux = true;
  }
  // ICE leaves the loopback interface out; a machine without a LAN address
  // still answers a guest on the same machine there.
  if (lanAddresses().isEmpty()) c.bindAddress = "127.0.0.1";
  return c;
}

}  // namespace

// Members initialise in the order the class declares them, so udpPort_ has its value before
// rtcConfig() builds the configuration of pc_ from it. The sound thread starts last, when
// everything soundLoop() reads is set up.
MediaLink::MediaLink(const PeerSetup& setup, PeerEvents events)
    : key_(setup.inputKey),
      serial_(setup.serial),
      config_(setup.config),
      events_(std::move(events)),
      udpPort_(takeUdpPort(setup.net.udpPort)),
      pc_(rtcConfig(setup.net, udpPort_)),
      video_(setup.inputKey, [this](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame> f) {
        onFrame(std::move(f));
      }),
      audio_(setup.inputKey, [this](const std::string&, const float* s, std::size_t n) { onAudio(s, n); }) {
  video_.retarget(serial_, true);
  videoOut_.setPlan(returnSenderPlan());
  applyRates();
  pc_.onStateChange([this](rtc::PeerConnection::State s) {
    using S = rtc::PeerConnection::State;
    // Any state but these four becomes 2 and is dropped on the next line, so the owner hears only
    // 1, 0 and -1.
    const int state = s == S::Connected ? 1 : s == S::Disconnected ? 0 : (s == S::Failed || s == S::Closed) ? -1 : 2;
    if (state == 2 || closed_) return;
    if (state == 1) applyRates();
    if (events_.onState) events_.onState(state);
  });
  pc_.onGatheringStateChange([this](rtc::PeerConnection::GatheringState g) {
    if (g == rtc::PeerConnection::GatheringState::Complete && !closed_ && events_.onGathered) events_.onGathered();
  });
  pc_.onTrack([this](std::shared_ptr<rtc::Track> track) { onTrack(std::move(track)); });
  pc_.onDataChannel([this](std::shared_ptr<rtc::DataChannel> channel) { onChannel(std::move(channel)); });
  soundThread_ = std::thread([this] { soundLoop(); });
}

MediaLink::~MediaLink() { close(); }

void MediaLink::answer(const std::string& offerSdp) {
  try {
    // The first section that maps the extension to an id from 1 to 14, the range of a one-byte RTP
    // header extension, sets the handler for the whole connection, before the offer is applied.
    rtc::Description offer(offerSdp, rtc::Description::Type::Offer);
    // The guest's congestion control hears when its packets arrived.
    for (int i = 0; i < offer.mediaCount(); ++i)
      if (const int id = offer.media(i).extMapId(media::kTransportCcUri); id > 0 && id < 15) {
        pc_.setMediaHandler(std::make_shared<media::TwccLink>(id));
        break;
      }
    pc_.setRemoteDescription(std::move(offer));
  } catch (const std::exception& e) {
    // The log gets the detailed reason, the caller a fixed text that can be shown to the peer.
    if (udpPort_ > 0) forgetUdpPort();
    qWarning().noquote() << "Call: offer refused:" << e.what();
    throw std::runtime_error("The call offer could not be used");
  }
}

std::string MediaLink::localSdp() const {
  const auto d = pc_.localDescription();
  return d ? d->generateSdp() : std::string();
}

bool MediaLink::sendControl(const std::string& text) {
  std::shared_ptr<rtc::DataChannel> c;
  {
    std::lock_guard lock(mutex_);
    // The copy keeps the channel alive once the lock is released, so close() can take channel_
    // meanwhile and no send runs with mutex_ held.
    c = channel_;
  }
  try {
    return c && c->isOpen() && c->send(text);
  } catch (...) {
    return false;
  }
}

void MediaLink::setConfig(const CallConfig& config) {
  {
    std::lock_guard lock(mutex_);
    config_ = config;
  }
  // applyRates() locks mutex_ itself and the mutex is not recursive, so the block above has to end
  // first.
  applyRates();
}

// NV12 takes width x height x 3 / 2 bytes, so 1280x720 needs 1,382,400. A frame with fewer bytes,
// one under 16 pixels either way, or one that comes before a return video section is attached is
// ignored and its buffer left untouched.
void MediaLink::pushVideo(ReturnFrame& frame) {
  if (closed_ || !sendingVideo_ || frame.width < 16 || frame.height < 16 ||
      frame.pixels.size() < std::size_t(frame.width) * frame.height * 3 / 2)
    return;
  pushReturnFrame(frame, videoOut_);
}

// soundLoop() takes the tap over at its next pass. tapChanged_ is set even when the same tap is
// given again, which discards that tap's backlog once more.
void MediaLink::setTap(std::shared_ptr<AudioTap> tap) {
  {
    std::lock_guard lock(tapMutex_);
    tap_ = std::move(tap);
    tapChanged_ = true;
  }
  tapCv_.notify_all();
}

PeerCounters MediaLink::counters() const {
  PeerCounters c;
  const auto s = video_.stats();
  c.videoPackets = s.packets;
  c.framesDecoded = s.frames;
  c.framesDamaged = s.damaged;
  c.audioPackets = audio_.packets;
  c.audioPeak = audioPeak_;
  const media::SendStats out = videoOut_.stats();
  // The sender's counts are signed; without the clamp a negative one would turn into a huge
  // unsigned number.
  c.framesSent = std::uint64_t(std::max<std::int64_t>(out.frames, 0));
  c.audioPacketsOut = std::uint64_t(std::max<std::int64_t>(audioOut_.packets.load(), 0));
  c.sentFps = out.sentFps;
  c.rateNote = returnNote(out);
  return c;
}

// Locks mutex_, so a caller must not hold it already.
std::string MediaLink::returnNote(const media::SendStats& out) const {
  std::lock_guard lock(mutex_);
  // A call that sends "None" gets its black picture twice a second.
  return config_.videoSource == "None" ? std::string() : out.rateNote;
}

std::string MediaLink::statsLine() const {
  const auto s = video_.stats();
  const auto out = videoOut_.stats();
  std::ostringstream o;
  o << s.codec << ' ' << s.width << 'x' << s.height << ", " << s.frames << " pictures (" << s.damaged
    << " damaged, " << s.nacks << " asked again), " << audio_.packets << " sound packets; sent "
    << out.frames << " pictures " << out.width << 'x' << out.height;
  if (!out.encoder.empty()) o << " (" << out.encoder << ')';
  o << ", " << std::lround(out.sentFps) << " a second";
  if (const std::string note = returnNote(out); !note.empty()) o << " (" << note << ')';
  o << ", " << audioOut_.packets.load() << " sound packets";
  return o.str();
}

// The exchange lets one caller through, so the destructor does nothing more after an explicit
// close().
void MediaLink::close() {
  if (closed_.exchange(true)) return;
  // Callbacks go first so that closing pc_ below reports nothing. The sound thread is joined
  // before audioOut_ stops, because it pushes into that sender.
  pc_.resetCallbacks();
  tapCv_.notify_all();
  if (soundThread_.joinable()) soundThread_.join();
  videoOut_.stop();
  audioOut_.stop();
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

// Runs with mutex_ held throughout, so nothing called from here may lock it again. The have flags
// are set only at the end: a video section refused for its codecs does not keep a later video
// section from being taken.
void MediaLink::onTrack(std::shared_ptr<rtc::Track> track) {
  std::lock_guard lock(mutex_);
  auto m = track->description();
  const bool video = m.type() == "video";
  // One video and one audio section are answered: a second of either kind,
  // a section of any other kind and one without a format the call takes are
  // refused in the answer (port 0) instead of being echoed as they came.
  const auto refuse = [&] {
    m.markRemoved();
    track->setDescription(m);
  };
  if ((!video && m.type() != "audio") || (video ? haveVideo_ : haveAudio_)) {
    refuse();
    return;
  }
  // H.264 is preferred and VP8 is tried only when chooseH264() finds nothing; a negative payload
  // type means no match.
  int pt = video ? chooseH264(m) : firstFormat(m, "opus");
  bool h264 = video;
  if (video && pt < 0) {
    pt = firstFormat(m, "VP8");
    h264 = false;
  }
  if (pt < 0) {
    qWarning().noquote() << "Call: the guest's" << QString::fromStdString(m.type()) << "has no codec we take";
    refuse();
    return;
  }
  trimMedia(m, pt);
  // A peer that also receives gets the return feed on the same section.
  using D = rtc::Description::Direction;
  // Read before the direction is overwritten. Anything other than SendRecv is answered as RecvOnly
  // and carries no SSRC of ours.
  const bool send = m.direction() == D::SendRecv;
  m.setDirection(send ? D::SendRecv : D::RecvOnly);
  if (send) m.addSSRC(video ? videoOut_.ssrc : audioOut_.ssrc, "brivane", "brivane", video ? "video" : "audio");
  // Must come before attachBoth(), which reads its codec map back from the track's description.
  track->setDescription(m);
  if (send) {
    attachBoth(track, video, pt, h264);
  } else if (video) {
    media::attachReceiver(track, video_, media::codecMapOf(m));
  } else {
    media::attachReceiver(track, audio_, media::codecMapOf(m));
  }
  (video ? haveVideo_ : haveAudio_) = true;
  tracks_.push_back(std::move(track));
}

// Both onTrack() and offer() call this with mutex_ held. Each sending flag is raised after its
// sender is attached, since pushVideo() and soundLoop() take it as leave to send.
void MediaLink::attachBoth(const std::shared_ptr<rtc::Track>& track, bool video, int payloadType, bool h264) {
  const media::CodecMap map = media::codecMapOf(track->description());
  if (video) {
    media::attachReceiver(track, video_, map);
    media::attachSender(track, videoOut_, payloadType, h264, "brivane");
    sendingVideo_ = true;
  } else {
    media::attachReceiver(track, audio_, map);
    media::attachSender(track, audioOut_, payloadType, "brivane");
    sendingAudio_ = true;
  }
}

void MediaLink::onChannel(std::shared_ptr<rtc::DataChannel> channel) {
  channel->onOpen([this] {
    if (!closed_ && events_.onControlOpen) events_.onControlOpen();
  });
  channel->onMessage([this](rtc::message_variant m) {
    // A binary message holds no std::string and is ignored.
    if (auto* s = std::get_if<std::string>(&m); s && !closed_ && events_.onControl) events_.onControl(*s);
  });
  // A channel already open when its handler was set is reported at the end. By then channel_ is
  // stored and the lock released, so an onControlOpen handler can call sendControl() directly.
  const bool open = channel->isOpen();
  {
    std::lock_guard lock(mutex_);
    channel_ = std::move(channel);
  }
  if (open && !closed_ && events_.onControlOpen) events_.onControlOpen();
}

void MediaLink::onFrame(std::shared_ptr<const VideoFrame> f) {
  if (!f || closed_) return;
  const int w = f->width, h = f->height;
  // The last size starts as 0x0, so the first picture is reported, and after it only changes are,
  // each before its picture is delivered.
  if ((w != lastWidth_ || h != lastHeight_) && events_.onVideoSize) {
    lastWidth_ = w;
    lastHeight_ = h;
    events_.onVideoSize(w, h);
  }
  delivery::frame(key_, serial_, std::move(f));
}

// n counts stereo pairs: 480 means 960 floats. The peak is that of the newest block alone, not a
// running maximum.
void MediaLink::onAudio(const float* s, std::size_t n) {
  if (closed_) return;
  float peak = 0;
  for (std::size_t i = 0; i < 2 * n; ++i) peak = std::max(peak, std::fabs(s[i]));
  audioPeak_ = peak;
  delivery::audio(key_, serial_, s, n);
}

void MediaLink::applyRates() {
  CallConfig c;
  {
    std::lock_guard lock(mutex_);
    c = config_;
  }
  // From kbit/s to bit/s: 2500 becomes 2,500,000, and zero or less is passed on as 0. The return
  // rate is at least 50 kbit/s, and a frame rate of 0 becomes 1, one of 120 becomes 60.
  video_.setBitrate(c.guestKbps > 0 ? unsigned(c.guestKbps) * 1000u : 0u);
  videoOut_.maxKbps = std::max(c.returnKbps, 50);
  videoOut_.fps = std::clamp(c.returnFps, 1, 60);
}

void MediaLink::soundLoop() {
  constexpr std::size_t kBlock = 480;  // 10 ms
  std::vector<float> in, stereo;
  std::shared_ptr<AudioTap> tap;
  auto due = std::chrono::steady_clock::now();
  while (!closed_) {
    // Stepping from the previous due time keeps delays from adding up: a pass 3 ms late is
    // followed by one due 7 ms later.
    due += std::chrono::milliseconds(10);
    const auto now = std::chrono::steady_clock::now();
    // A pass that woke far too late starts the schedule afresh.
    if (now > due + std::chrono::milliseconds(100)) due = now;
    {
      std::unique_lock lock(tapMutex_);
      // The predicate tests only closed_, so close() ends the wait early while a new tap waits for
      // the due time.
      tapCv_.wait_until(lock, due, [this] { return closed_.load(); });
      if (closed_) break;
      if (tapChanged_) {
        tapChanged_ = false;
        // The local pointer keeps the tap alive and lets the ring be read below without tapMutex_.
        tap = tap_;
        // A new tap starts with current sound, not its backlog.
        if (tap) tap->ring.drop(tap->ring.queued());
      }
    }
    if (!tap || !sendingAudio_) continue;
    // The cut starts above 9600 queued frames (200 ms): of 12000 it drops 10080 and leaves 1920,
    // while 9600 are sent whole.
    std::size_t queued = tap->ring.queued();
    // At most 40 ms behind after a stall.
    if (queued > 20 * kBlock) queued -= tap->ring.drop(queued - 4 * kBlock);
    if (queued == 0) continue;
    const int channels = std::max(tap->channels, 1);
    in.resize(queued * std::size_t(channels));
    const std::size_t got = tap->ring.read(in.data(), queued);
    stereo.resize(got * 2);
    // Mono goes to both sides; of more than two channels the first two are kept.
    for (std::size_t i = 0; i < got; ++i) {
      stereo[2 * i] = in[i * std::size_t(channels)];
      stereo[2 * i + 1] = in[i * std::size_t(channels) + (channels > 1 ? 1 : 0)];
    }
    audioOut_.push(stereo.data(), got);
  }
}

std::unique_ptr<PeerLink> makeMediaLink(const PeerSetup& setup, PeerEvents events) {
  return std::make_unique<MediaLink>(setup, std::move(events));
}

}  // namespace brv::call
