/*
 * Runs one WebRTC session as a stack of transports: the descriptions bring up the ICE link, ICE
 * connectivity starts DTLS, and the finished handshake yields the SRTP keys for media and carries
 * SCTP for data channels. Incoming packets climb from onPacket through DTLS or SRTP to the
 * channels and tracks, while outgoing media goes down through sendMedia. Transport callbacks and
 * application calls meet in state guarded by mutex_, so the code mostly copies shared pointers
 * under the lock and uses them after releasing it. A local answer needs a pending remote offer,
 * and a remote answer needs an ICE link that an earlier offer created. Once close() has set
 * closing_, late transport events are ignored.
 */
#include "peer_connection.h"

#include "logger.h"
#include <set>
#include <stdexcept>
#include <thread>

#include "certificate.h"
#include "dcep.h"
#include "dtls_transport.h"
#include "ice_transport.h"
#include "mux_ice_transport.h"
#include "rtp.h"
#include "sctp_transport.h"
#include "srtp_session.h"

namespace brv::rtc {

namespace {

// Transport callbacks run with this set, so that a close() from inside one
// does not wait for itself.
thread_local int insideCallback = 0;

// A depth count rather than a flag, because callbacks can nest: going 1, 2, 1 still reads as
// "inside" until the outermost scope ends.
struct CallbackScope {
  CallbackScope() { ++insideCallback; }
  ~CallbackScope() { --insideCallback; }
};

// Used for either side whose data-channel section names no SCTP port.
constexpr uint16_t kSctpPort = 5000;

}  // namespace

// The switch has no default, so a compiler can warn about a new state left out here; the last
// return covers values outside the enum.
std::string toString(PeerConnection::State state) {
  switch (state) {
    case PeerConnection::State::New: return "new";
    case PeerConnection::State::Connecting: return "connecting";
    case PeerConnection::State::Connected: return "connected";
    case PeerConnection::State::Disconnected: return "disconnected";
    case PeerConnection::State::Failed: return "failed";
    case PeerConnection::State::Closed: return "closed";
  }
  return "closed";
}

// One certificate serves the whole connection: its fingerprint goes into each local description
// and DTLS later presents the same certificate. No transport exists until a description is set.
PeerConnection::PeerConnection(Configuration config)
    : config_(std::move(config)), certificate_(Certificate::generate()) {}

PeerConnection::~PeerConnection() { close(); }

// Only the first call tears down; a later or concurrent one returns at once, possibly before the
// first has finished. Transports stop from the top down, since each needs the one below to send
// its farewell.
void PeerConnection::close() {
  if (closing_.exchange(true)) return;
  std::unique_ptr<IceLink> ice;
  std::shared_ptr<SctpTransport> sctp;
  std::shared_ptr<DtlsTransport> dtls;
  std::vector<std::shared_ptr<Track>> tracks;
  std::vector<std::shared_ptr<DataChannel>> channels;
  {
    // SCTP callbacks hold the gate shared, so locking it exclusively waits for those still
    // running. A thread already inside a callback may hold it itself and would deadlock, hence the
    // exception.
    std::unique_lock gate(gate_, std::defer_lock);
    if (!insideCallback) gate.lock();
    std::lock_guard lock(mutex_);
    sctp = std::move(sctp_);
    // Copied, not moved like sctp_: the SCTP send callback looks up dtls_, and stop() below still
    // needs it to get its abort out.
    dtls = dtls_;
    tracks = tracks_;
    for (auto& [_, c] : channels_) channels.push_back(c);
    for (auto& c : pendingChannels_) channels.push_back(c);
    channels_.clear();
    pendingChannels_.clear();
  }
  // The peer hears of the end: an SCTP abort, then close_notify.
  if (sctp) sctp->stop();
  if (dtls) dtls->shutdown();
  {
    std::lock_guard lock(mutex_);
    // Cleared only now because the DTLS shutdown above sends through this pointer, and before the
    // link it points to is destroyed.
    iceRaw_ = nullptr;
    ice = std::move(ice_);
    dtls_.reset();
    srtp_.reset();
  }
  if (ice) {
    // The link is not destroyed on its own loop thread; in that case a detached thread takes over
    // ownership and runs the destructor.
    if (ice->onLoopThread())
      std::thread([t = std::move(ice)]() mutable { t.reset(); }).detach();
    else
      ice.reset();
  }
  // Channels and tracks are told with mutex_ released, so whatever they trigger can call back into
  // this object, for example a channel's close function, which takes the lock.
  for (auto& c : channels) c->remoteClosed();
  for (auto& t : tracks) t->setTransportClosed();
  const State old = state_.exchange(State::Closed);
  if (old != State::Closed) {
    auto cb = callbacksCopy();
    if (cb.state) cb.state(State::Closed);
  }
}

std::optional<Description> PeerConnection::localDescription() const {
  std::lock_guard lock(mutex_);
  return local_;
}

std::optional<Description> PeerConnection::remoteDescription() const {
  std::lock_guard lock(mutex_);
  return remote_;
}

// Working on a copy means no callback runs under callbackMutex_, so a callback may itself replace
// or reset callbacks. A copy taken just before a reset can still be called after it.
PeerConnection::Callbacks PeerConnection::callbacksCopy() const {
  std::lock_guard lock(callbackMutex_);
  return callbacks_;
}

// Drops repeats and any move out of Closed. A failed exchange reloads `old` and the test runs
// again, so if two threads report Connected together, one wins and notifies while the other finds
// old == s and returns.
void PeerConnection::changeState(State s) {
  State old = state_.load();
  do {
    if (old == s || old == State::Closed) return;
  } while (!state_.compare_exchange_weak(old, s));
  auto cb = callbacksCopy();
  if (cb.state) guarded("state", [&] { cb.state(s); });
}

// Prefers the UDP port shared between connections and falls back to a port of its own when that
// throws. The first attempt gets a copy of the callbacks, since moving them would leave the
// fallback with none.
std::unique_ptr<IceLink> PeerConnection::makeIce(IceLink::Callbacks cb, const LocalDescriptionInit& init) {
  if (sharesUdpPort(config_)) {
    try {
      return std::make_unique<MuxIceTransport>(config_, cb, init.iceUfrag, init.icePwd);
    } catch (const std::exception& e) {
      log(LogLevel::Warning, std::string("shared UDP port not available (") + e.what() + "), ICE binds its own");
    }
  }
  return std::make_unique<IceTransport>(config_, std::move(cb), init.iceUfrag, init.icePwd);
}

// Creates the link once. Later calls ignore `controlling` and only replace the local credentials,
// and only when both ufrag and password are given.
void PeerConnection::ensureIce(bool controlling, const LocalDescriptionInit& init) {
  std::lock_guard lock(mutex_);
  // Tested under the lock: close() sets closing_ before taking mutex_, so a link is either refused
  // here or stored in time for close() to collect it.
  if (closing_) throw std::logic_error("the peer connection is closed");
  if (ice_) {
    if (init.iceUfrag && init.icePwd) ice_->setLocalCredentials(*init.iceUfrag, *init.icePwd);
    return;
  }
  IceTransport::Callbacks cb;
  cb.candidate = [this](const Candidate& candidate) {
    CallbackScope scope;
    if (closing_) return;
    Candidate c = candidate;
    {
      std::lock_guard lock(mutex_);
      // The candidate is filed under the first media section's mid, as all sections share this one
      // ICE link. Without a local description or sections it keeps the mid it came with.
      if (local_ && local_->mediaCount() > 0) c.setMid(local_->media(0).mid());
      if (local_) local_->addCandidate(c);
    }
    auto callbacks = callbacksCopy();
    if (callbacks.localCandidate) guarded("local candidate", [&] { callbacks.localCandidate(c); });
  };
  cb.gatheringDone = [this] {
    CallbackScope scope;
    if (closing_) return;
    {
      std::lock_guard lock(mutex_);
      if (local_) local_->setEndOfCandidates();
    }
    gatheringState_ = GatheringState::Complete;
    auto callbacks = callbacksCopy();
    if (callbacks.gathering) guarded("gathering", [&] { callbacks.gathering(GatheringState::Complete); });
  };
  cb.state = [this](IceTransport::State s) {
    CallbackScope scope;
    onIceState(int(s));
  };
  cb.packet = [this](const uint8_t* d, size_t n) {
    CallbackScope scope;
    guarded("media handler", [&] { onPacket(d, n); });
  };
  // DTLS gets its periodic call from the ICE link. The local shared pointer keeps it alive if
  // close() resets dtls_ meanwhile.
  cb.tick = [this] {
    std::shared_ptr<DtlsTransport> dtls;
    {
      std::lock_guard lock(mutex_);
      dtls = dtls_;
    }
    if (dtls) {
      CallbackScope scope;
      dtls->tick();
    }
  };
  ice_ = makeIce(std::move(cb), init);
  ice_->setControlling(controlling);
  // Lets the DTLS send callback reach the link without taking mutex_.
  iceRaw_ = ice_.get();
}

void PeerConnection::onIceState(int value) {
  if (closing_) return;
  switch (IceTransport::State(value)) {
    case IceTransport::State::Checking: changeState(State::Connecting); break;
    case IceTransport::State::Connected:
    case IceTransport::State::Completed: {
      // ICE only restores Connected after an interruption. The first Connected comes from
      // onDtlsConnected, because before the handshake neither media nor channels can flow.
      if (state_ == State::Disconnected) changeState(State::Connected);
      ensureDtls();
      std::shared_ptr<DtlsTransport> dtls;
      {
        std::lock_guard lock(mutex_);
        dtls = dtls_;
      }
      // Reached for both Connected and Completed, so start() can be called more than once on the
      // same transport.
      if (dtls) dtls->start();
      break;
    }
    case IceTransport::State::Failed: changeState(State::Failed); break;
    case IceTransport::State::Disconnected:
      // A loss of connectivity counts only after the session was up; during setup the state stays
      // Connecting.
      if (state_ == State::Connected) changeState(State::Disconnected);
      break;
    default: break;
  }
}

// Does nothing until both descriptions are known or when DTLS already exists. It is called from
// each event that may complete the preconditions, so their order does not matter.
void PeerConnection::ensureDtls() {
  std::lock_guard lock(mutex_);
  if (dtls_ || !local_ || !remote_ || closing_) return;
  const auto localRole = local_->role();
  // True if this side starts the handshake. If we offered ActPass and the answer is Active, the
  // peer is the client and this is false; if the answer is Passive, it is true. nextStream relies
  // on the same value.
  dtlsClient_ = localRole == Description::Role::Active ||
                (localRole == Description::Role::ActPass && remote_->role() == Description::Role::Passive);
  DtlsTransport::Callbacks cb;
  cb.send = [this](const uint8_t* d, size_t n) {
    IceLink* ice = iceRaw_;
    return ice && ice->send(d, n);
  };
  cb.connected = [this] { onDtlsConnected(); };
  cb.failed = [this](const std::string& reason) {
    log(LogLevel::Warning, "DTLS failed: " + reason);
    changeState(State::Failed);
  };
  // A close by the peer shows as Disconnected; during our own close() it is ignored, as Closed
  // follows anyway.
  cb.closed = [this] {
    if (!closing_) changeState(State::Disconnected);
  };
  cb.data = [this](const uint8_t* d, size_t n) {
    std::shared_ptr<SctpTransport> sctp;
    {
      std::lock_guard lock(mutex_);
      sctp = sctp_;
    }
    if (sctp) sctp->incoming(d, n);
  };
  // The remote fingerprint ties the handshake to the signalled peer. setRemoteDescription throws
  // when a description has none.
  dtls_ = std::make_shared<DtlsTransport>(certificate_, dtlsClient_, remote_->fingerprintAlgorithm(),
                                          remote_->fingerprint().value_or(""), std::move(cb));
}

// Sorts the shared port's traffic by first byte, as RFC 7983 lays down: 22, a DTLS handshake
// record, takes the first branch, and 128, an RTP version 2 header, the second. Other values are
// dropped.
void PeerConnection::onPacket(const uint8_t* d, size_t n) {
  if (closing_ || n == 0) return;
  const uint8_t first = d[0];
  if (first >= 20 && first <= 63) {
    // The peer's first handshake packet may arrive before the ICE state callback has created DTLS.
    ensureDtls();
    std::shared_ptr<DtlsTransport> dtls;
    {
      std::lock_guard lock(mutex_);
      dtls = dtls_;
    }
    if (dtls) dtls->incoming(d, n);
  } else if (first >= 128 && first <= 191) {
    onSrtp(d, n);
  }
}

// Packets that come before the handshake has produced keys are dropped, as are those that fail to
// decrypt.
void PeerConnection::onSrtp(const uint8_t* d, size_t n) {
  std::shared_ptr<SrtpSession> srtp;
  {
    std::lock_guard lock(mutex_);
    srtp = srtp_;
  }
  if (!srtp) return;
  const bool rtcp = rtp::isRtcp(d, n);
  if (!rtcp && n < rtp::kHeaderBytes) {
    if (demux_.tooShort++ == 0) log(LogLevel::Warning, "an RTP packet shorter than its header was dropped");
    return;
  }
  // unprotect works in place and shortens the buffer, so it gets a copy of the received bytes.
  std::vector<uint8_t> packet(d, d + n);
  if (!srtp->unprotect(packet, rtcp)) return;
  // Checked again because decryption removes the authentication tag: 20 bytes with a 10-byte tag
  // leave 10, less than the 12 of an RTP header.
  if (!rtcp && packet.size() < rtp::kHeaderBytes) {
    ++demux_.tooShort;
    return;
  }
  auto m = make_message(reinterpret_cast<const std::byte*>(packet.data()), packet.size(),
                        rtcp ? Message::Control : Message::Binary);
  dispatch(message_vector{std::move(m)});
}

// The connection-wide handler sees the batch first and may change it, set entries to null or send
// replies through sendMedia. What remains is handed to the tracks one message at a time.
void PeerConnection::dispatch(message_vector batch) {
  std::shared_ptr<MediaHandler> handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (handler) {
    handler->incomingChain(batch, [this](message_ptr m) {
      if (m) sendMedia(std::move(m));
    });
  }
  for (auto& m : batch) {
    if (!m) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(m->data());
    if (m->type == Message::Control) {
      // RTCP may concern several tracks: it goes to each one whose description has an SSRC named
      // in the packet. If a report names 1111 and only track A has it, only A gets it; if no track
      // matches, all do.
      const auto ssrcs = rtp::rtcpSsrcs(bytes, m->size());
      std::vector<std::shared_ptr<Track>> targets, all;
      {
        std::lock_guard lock(mutex_);
        all = tracks_;
      }
      for (auto& t : all) {
        const auto desc = t->description();
        for (uint32_t s : ssrcs)
          if (desc.hasSSRC(s)) {
            // One match is enough; going on could add the same track twice and deliver the packet
            // to it twice.
            targets.push_back(t);
            break;
          }
      }
      if (targets.empty()) targets = all;
      for (auto& t : targets) t->incoming(message_vector{m});
    } else {
      // An RTP packet belongs to one track, found by mid. An empty mid means no route and the
      // packet is skipped; a mid without a track is counted as unrouted.
      const std::string mid = demux_.route(bytes, m->size());
      if (mid.empty()) continue;
      std::shared_ptr<Track> track;
      {
        std::lock_guard lock(mutex_);
        if (auto it = tracksByMid_.find(mid); it != tracksByMid_.end()) track = it->second;
      }
      if (track)
        track->incoming(message_vector{m});
      else
        ++demux_.unrouted;
    }
  }
}

// The way out for tracks and for the media handler's replies. Returns false, without queueing,
// when there are no keys or link yet, when closing, or when the message is empty or too short for
// RTP.
bool PeerConnection::sendMedia(message_ptr m) {
  std::shared_ptr<SrtpSession> srtp;
  IceLink* ice = nullptr;
  {
    std::lock_guard lock(mutex_);
    srtp = srtp_;
    ice = ice_.get();
  }
  if (!srtp || !ice || closing_ || m->empty()) return false;
  // Encryption rewrites the buffer in place, and the message may be shared with others, so a copy
  // is encrypted.
  std::vector<uint8_t> packet(reinterpret_cast<const uint8_t*>(m->data()),
                              reinterpret_cast<const uint8_t*>(m->data()) + m->size());
  const bool rtcp = m->type == Message::Control || rtp::isRtcp(packet.data(), packet.size());
  if (!rtcp && packet.size() < rtp::kHeaderBytes) return false;
  if (!srtp->protect(packet, rtcp)) return false;
  return ice->send(packet.data(), packet.size());
}

// The SCTP association once both descriptions have a data-channel section
// and DTLS is up; called with the lock held, started by the caller.
std::shared_ptr<SctpTransport> PeerConnection::makeSctpLocked() {
  // Also null when the association already exists, so only the call that creates it gets a pointer
  // and it is started once. The start must wait until mutex_ is released, because the callbacks
  // below take it.
  if (sctp_ || !dtls_ || !dtls_->connected() || !local_ || !remote_ || closing_) return nullptr;
  const Description::Media* localApp = nullptr;
  const Description::Media* remoteApp = nullptr;
  for (int i = 0; i < local_->mediaCount(); ++i)
    if (local_->media(i).isApplication() && !local_->media(i).isRemoved()) localApp = &local_->media(i);
  for (int i = 0; i < remote_->mediaCount(); ++i)
    if (remote_->media(i).isApplication() && !remote_->media(i).isRemoved()) remoteApp = &remote_->media(i);
  if (!localApp || !remoteApp) return nullptr;
  {
    SctpTransport::Callbacks cb;
    cb.send = [this](const uint8_t* d, size_t n) {
      std::shared_ptr<DtlsTransport> dtls;
      {
        std::lock_guard lock(mutex_);
        dtls = dtls_;
      }
      return dtls && dtls->send(d, n);
    };
    // The shared gate makes close() wait for this callback; one that gets the gate after close()
    // sees closing_ and does nothing.
    cb.connected = [this] {
      CallbackScope scope;
      std::shared_lock gate(gate_);
      if (!closing_) onSctpConnected();
    };
    cb.closed = [this] {
      CallbackScope scope;
      std::shared_lock gate(gate_);
      if (closing_) return;
      std::vector<std::shared_ptr<DataChannel>> channels;
      {
        std::lock_guard lock(mutex_);
        for (auto& [_, c] : channels_) channels.push_back(c);
        channels_.clear();
      }
      for (auto& c : channels) c->remoteClosed();
    };
    cb.message = [this](uint16_t stream, uint32_t ppid, std::vector<uint8_t> data) {
      CallbackScope scope;
      std::shared_lock gate(gate_);
      if (!closing_) onSctpMessage(stream, ppid, std::move(data));
    };
    // The peer closed its direction of the stream, and an open channel answers by resetting ours.
    // Erasing the channel first ends the exchange: when we closed it ourselves the entry is
    // already gone, so the peer's answering reset finds nothing.
    cb.reset = [this](uint16_t stream) {
      CallbackScope scope;
      std::shared_lock gate(gate_);
      if (closing_) return;
      std::shared_ptr<DataChannel> channel;
      std::shared_ptr<SctpTransport> sctp;
      {
        std::lock_guard lock(mutex_);
        if (auto it = channels_.find(stream); it != channels_.end()) {
          channel = it->second;
          channels_.erase(it);
        }
        sctp = sctp_;
      }
      if (channel) {
        if (channel->isOpen() && sctp) sctp->resetStream(stream);
        channel->remoteClosed();
      }
    };
    // Each side's port comes from its own description: with 6000 in the remote one and none in the
    // local, this is 5000 here and 6000 there.
    sctp_ = SctpTransport::create(uint16_t(localApp->sctpPort().value_or(kSctpPort)),
                                  uint16_t(remoteApp->sctpPort().value_or(kSctpPort)), std::move(cb));
  }
  return sctp_;
}

// Accepts null, so callers can pass on the result of makeSctpLocked unchecked. A failed start is
// only logged and media carries on.
void PeerConnection::startSctp(const std::shared_ptr<SctpTransport>& sctp) {
  if (!sctp) return;
  try {
    sctp->start();
  } catch (const std::exception& e) {
    log(LogLevel::Warning, e.what());
  }
}

void PeerConnection::onDtlsConnected() {
  if (closing_) return;
  std::shared_ptr<SctpTransport> sctp;
  std::vector<std::shared_ptr<Track>> tracks;
  {
    std::lock_guard lock(mutex_);
    const SrtpKeys keys = dtls_->srtpKeys();
    // Without keys, or if the session cannot be built, srtp_ stays null: media is dropped in both
    // directions, but the connection still becomes Connected and data channels can work.
    if (!keys.local.empty()) {
      try {
        srtp_ = std::make_shared<SrtpSession>(keys);
      } catch (const std::exception& e) {
        log(LogLevel::Warning, e.what());
      }
    }
    sctp = makeSctpLocked();
    tracks = tracks_;
  }
  // The application hears Connected before the tracks open, and SCTP starts last, all with the
  // lock released.
  changeState(State::Connected);
  for (auto& t : tracks) t->setOpen();
  startSctp(sctp);
}

// The caller must hold mutex_ and enter the channel in channels_ before letting go, or the same
// number could be given out twice. A client with 0 and 2 in use gets 4.
uint16_t PeerConnection::nextStream() {
  // The DTLS client takes even streams, the server odd ones (RFC 8832).
  uint16_t s = dtlsClient_ ? 0 : 1;
  while (channels_.count(s)) s = uint16_t(s + 2);
  return s;
}

// Needs a channel that already has its stream number. A negotiated channel opens at once, since
// both sides agreed on it beforehand; any other sends an open request and opens when the
// acknowledgement reaches onSctpMessage.
void PeerConnection::openChannel(const std::shared_ptr<DataChannel>& channel) {
  std::shared_ptr<SctpTransport> sctp;
  {
    std::lock_guard lock(mutex_);
    sctp = sctp_;
  }
  if (!sctp) return;
  if (channel->negotiated()) {
    channel->setOpen();
    return;
  }
  const auto open = writeDcepOpen(DcepOpen::fromReliability(channel->reliability(), channel->label(), channel->protocol()));
  if (!sctp->send(*channel->id(), SctpTransport::Dcep, open.data(), open.size(), nullptr))
    log(LogLevel::Warning, "a data-channel open could not be sent");
}

void PeerConnection::onSctpConnected() {
  std::vector<std::shared_ptr<DataChannel>> toOpen;
  {
    std::lock_guard lock(mutex_);
    for (auto& c : pendingChannels_) {
      // Each channel is entered before the next number is chosen: on the DTLS server three waiting
      // channels get 1, 3 and 5. Numbers the application chose are kept.
      if (!c->id()) c->assignStream(nextStream());
      channels_[*c->id()] = c;
      toOpen.push_back(c);
    }
    pendingChannels_.clear();
  }
  // Outside the lock, which openChannel takes itself.
  for (auto& c : toOpen) openChannel(c);
}

// The ppid separates channel control messages from user data. Data or an acknowledgement for a
// stream without a channel is ignored.
void PeerConnection::onSctpMessage(uint16_t stream, uint32_t ppid, std::vector<uint8_t> data) {
  if (ppid == SctpTransport::Dcep) {
    if (data.empty()) return;
    if (data[0] == kDcepAck) {
      std::shared_ptr<DataChannel> c;
      {
        std::lock_guard lock(mutex_);
        if (auto it = channels_.find(stream); it != channels_.end()) c = it->second;
      }
      if (c) c->setOpen();
      return;
    }
    std::string error;
    auto open = parseDcepOpen(data.data(), data.size(), &error);
    std::shared_ptr<SctpTransport> sctp;
    {
      std::lock_guard lock(mutex_);
      sctp = sctp_;
    }
    if (!open) {
      // Each refusal is counted but only the first is logged, so a peer repeating bad requests
      // cannot flood the log.
      if (dcepRejected_++ == 0) log(LogLevel::Warning, "data-channel open refused: " + error);
      if (sctp) sctp->resetStream(stream);
      return;
    }
    DataChannelInit init;
    init.reliability = open->reliability();
    init.protocol = open->protocol;
    init.id = stream;
    // send() takes a plain pointer to the reliability settings; capturing the shared pointer keeps
    // them alive as long as the channel's send function.
    auto shared = std::make_shared<Reliability>(init.reliability);
    auto channel = std::make_shared<DataChannel>(
        open->label, init,
        [this, shared](uint16_t s, const Message& m) {
          std::shared_ptr<SctpTransport> t;
          {
            std::lock_guard lock(mutex_);
            t = sctp_;
          }
          return t && t->send(s, m.type == Message::String ? SctpTransport::String : SctpTransport::Binary,
                              reinterpret_cast<const uint8_t*>(m.data()), m.size(), shared.get());
        },
        [this](uint16_t s) {
          std::shared_ptr<SctpTransport> t;
          {
            std::lock_guard lock(mutex_);
            t = sctp_;
            channels_.erase(s);
          }
          if (t) t->resetStream(s);
        });
    {
      std::lock_guard lock(mutex_);
      // Registered before the acknowledgement goes out, so the peer's next messages on this stream
      // find the channel.
      channels_[stream] = channel;
    }
    const uint8_t ack = kDcepAck;
    if (sctp) sctp->send(stream, SctpTransport::Dcep, &ack, 1, nullptr);
    // Opened before the application is told, so its callback receives a channel it can send on
    // right away.
    channel->setOpen();
    auto cb = callbacksCopy();
    if (cb.dataChannel) guarded("data channel", [&] { cb.dataChannel(channel); });
    return;
  }
  std::shared_ptr<DataChannel> c;
  {
    std::lock_guard lock(mutex_);
    if (auto it = channels_.find(stream); it != channels_.end()) c = it->second;
  }
  if (c) c->incoming(ppid, std::move(data));
}

// Unspec becomes an answer when a remote offer is waiting and an offer otherwise. The ICE link
// comes first because the description carries its ufrag and password; an explicit answer without a
// waiting offer throws.
void PeerConnection::setLocalDescription(Description::Type type, LocalDescriptionInit init) {
  bool offer;
  {
    std::lock_guard lock(mutex_);
    if (type == Description::Type::Unspec) type = remoteOfferPending_ ? Description::Type::Answer : Description::Type::Offer;
    if (type == Description::Type::Answer && !remoteOfferPending_)
      throw std::logic_error("no remote offer to answer");
    offer = type == Description::Type::Offer;
  }
  ensureIce(offer, init);
  Description d;
  {
    std::lock_guard lock(mutex_);
    d = Description("v=0\r\n", type);
    d.setIceCredentials(ice_->ufrag(), ice_->pwd());
    d.setFingerprint("sha-256", certificate_->fingerprint());
    if (offer) {
      // An offer leaves the DTLS role to the answerer.
      d.setRole(Description::Role::ActPass);
      std::set<std::string> mids;
      for (auto& t : tracks_) {
        d.addMedia(t->description());
        mids.insert(t->mid());
      }
      // The data-channel section stays in later offers once it was there, even if no channel is
      // left, so sections do not vanish between negotiations.
      if (!pendingChannels_.empty() || !channels_.empty() || (local_ && local_->hasApplication())) {
        std::string mid;
        if (local_)
          for (int i = 0; i < local_->mediaCount(); ++i)
            if (local_->media(i).isApplication()) mid = local_->media(i).mid();
        // Reuses the earlier mid, or takes the first free number from the track count up: with
        // tracks "0" and "2" the search starts at 2, finds it taken and settles on "3".
        for (int n = int(tracks_.size()); mid.empty(); ++n)
          if (!mids.count(std::to_string(n))) mid = std::to_string(n);
        Description::Media app("application", mid);
        if (config_.maxMessageSize) app.setMaxMessageSize(*config_.maxMessageSize);
        d.addMedia(app);
      }
    } else {
      const auto rr = remote_->role();
      // The opposite of a peer that insists on being client; for ActPass or Passive this side
      // becomes the client.
      d.setRole(rr == Description::Role::Active ? Description::Role::Passive : Description::Role::Active);
      // The answer mirrors the offer section by section in the same order, since SDP matches them
      // by position. That is why a section without a track is answered as removed rather than left
      // out.
      for (int i = 0; i < remote_->mediaCount(); ++i) {
        const auto& rm = remote_->media(i);
        if (rm.isApplication()) {
          Description::Media app("application", rm.mid());
          if (rm.isRemoved()) app.markRemoved();
          if (config_.maxMessageSize) app.setMaxMessageSize(*config_.maxMessageSize);
          d.addMedia(app);
        } else if (auto it = tracksByMid_.find(rm.mid()); it != tracksByMid_.end()) {
          auto m = it->second->description();
          if (rm.isRemoved()) m.markRemoved();
          d.addMedia(m);
        } else {
          Description::Media rejected = rm.reciprocate();
          rejected.markRemoved();
          d.addMedia(rejected);
        }
      }
      remoteOfferPending_ = false;
    }
    // A renegotiation includes the candidates gathered so far, as they will not be announced again
    // by this description's gathering.
    for (const auto& c : ice_->localCandidates()) {
      Candidate cc = c;
      if (d.mediaCount() > 0) cc.setMid(d.media(0).mid());
      d.addCandidate(cc);
    }
    if (gatheringState_ == GatheringState::Complete) d.setEndOfCandidates();
    local_ = d;
  }
  std::shared_ptr<SctpTransport> lateSctp;
  {
    std::lock_guard lock(mutex_);
    lateSctp = makeSctpLocked();  // a data-channel section a later negotiation added
  }
  startSctp(lateSctp);
  auto cb = callbacksCopy();
  if (cb.localDescription) cb.localDescription(d);
  // Comes after the description callback, so when gathering starts here the application has the
  // description before its candidates. Skipped if the link reports that it is already gathering.
  if (!ice_->gathering()) {
    gatheringState_ = GatheringState::InProgress;
    if (cb.gathering) cb.gathering(GatheringState::InProgress);
    ice_->gather();
  }
  // An answerer now has both descriptions, so DTLS can be created before ICE connects.
  if (!offer) ensureDtls();
}

void PeerConnection::setRemoteDescription(Description description) {
  // Both checks come before any state changes, so a description rejected here leaves the
  // connection as it was.
  if (!description.iceUfrag() || !description.icePwd())
    throw std::invalid_argument("the remote description has no ICE credentials");
  if (!description.fingerprint()) throw std::invalid_argument("the remote description has no DTLS fingerprint");
  {
    std::lock_guard lock(mutex_);
    // Without a type, the description is an answer only if our own offer is outstanding and no
    // remote offer waits; otherwise it is taken as an offer.
    if (description.type() == Description::Type::Unspec)
      description.hintType(local_ && local_->type() == Description::Type::Offer && !remoteOfferPending_
                               ? Description::Type::Answer
                               : Description::Type::Offer);
  }
  const bool offer = description.type() == Description::Type::Offer;
  if (offer) ensureIce(false, {});
  std::vector<std::shared_ptr<Track>> fresh;
  std::vector<std::pair<std::shared_ptr<Track>, Description::Media>> redescribed;
  std::vector<Candidate> queued;
  bool credentialsChanged;
  {
    std::lock_guard lock(mutex_);
    if (!ice_) throw std::logic_error("an answer without an offer");
    // Unchanged credentials are not set again, so an ordinary renegotiation leaves the running ICE
    // session alone.
    credentialsChanged = !remote_ || remote_->iceUfrag() != description.iceUfrag() || remote_->icePwd() != description.icePwd();
    remote_ = description;
    demux_.setRemote(description);
    for (int i = 0; i < description.mediaCount(); ++i) {
      const auto& rm = description.media(i);
      if (rm.isApplication()) continue;
      auto it = tracksByMid_.find(rm.mid());
      if (it == tracksByMid_.end()) {
        // Only an offer can bring new tracks; an unknown mid in an answer is passed over.
        if (!offer || rm.isRemoved()) continue;
        auto track = std::make_shared<Track>(rm.reciprocate(), [this](message_ptr m) { return sendMedia(std::move(m)); });
        tracks_.push_back(track);
        tracksByMid_[rm.mid()] = track;
        fresh.push_back(track);
      } else if (offer) {
        Description::Media m = rm.reciprocate();
        const auto old = it->second->description();
        // The mirrored remote section lacks the SSRCs this side sends with, so they are carried
        // over from the old description.
        for (const auto& s : old.ssrcs()) m.addSSRC(s.ssrc, s.cname, s.msid, s.trackId);
        redescribed.emplace_back(it->second, std::move(m));
      }
    }
    if (offer) remoteOfferPending_ = true;
    // Takes the candidates that arrived before the description. They are added below, once the
    // link has the remote credentials.
    queued.swap(pendingCandidates_);
  }
  if (credentialsChanged) ice_->setRemoteCredentials(*description.iceUfrag(), *description.icePwd());
  for (const auto& c : description.candidates())
    if (!refused(c)) ice_->addRemoteCandidate(c);
  for (const auto& c : queued)
    if (!refused(c)) ice_->addRemoteCandidate(c);
  if (description.endOfCandidates()) ice_->remoteGatheringDone();
  for (auto& [track, media] : redescribed) track->setDescription(std::move(media));
  auto cb = callbacksCopy();
  for (auto& t : fresh)
    if (cb.track) cb.track(t);
  // Answers only after the track callbacks, so changes the application makes to the new tracks
  // there are part of the answer.
  if (offer && !config_.disableAutoNegotiation) setLocalDescription(Description::Type::Answer);
  if (!offer) {
    ensureDtls();
    std::shared_ptr<SctpTransport> lateSctp;
    {
      std::lock_guard lock(mutex_);
      lateSctp = makeSctpLocked();
    }
    startSctp(lateSctp);
  }
  // onDtlsConnected opens the tracks it finds when the handshake ends; tracks added to a running
  // connection must be opened here.
  if (state_ == State::Connected) {
    for (auto& t : fresh) t->setOpen();
  }
}

// The application's filter decides; without one no candidate is refused.
bool PeerConnection::refused(const Candidate& candidate) const {
  if (!config_.refusedAddress || !config_.refusedAddress(candidate.address(), candidate.port()))
    return false;
  log(LogLevel::Warning, "a remote candidate at " + candidate.address() + " is refused");
  return true;
}

// Malformed candidates throw, while filtered ones are logged and dropped without an error. Before
// the link and the remote description both exist, candidates wait in pendingCandidates_ for
// setRemoteDescription.
void PeerConnection::addRemoteCandidate(Candidate candidate) {
  if (!candidate.valid()) throw std::invalid_argument("not an ICE candidate: " + candidate.candidate());
  if (refused(candidate)) return;
  {
    std::lock_guard lock(mutex_);
    if (!ice_ || !remote_) {
      pendingCandidates_.push_back(std::move(candidate));
      return;
    }
  }
  if (!ice_->addRemoteCandidate(candidate)) throw std::invalid_argument("ICE refused the candidate");
}

// A mid that already has a track updates that track and returns it, so calling twice makes no
// duplicate. A mid used by the data-channel section in either description throws.
std::shared_ptr<Track> PeerConnection::addTrack(Description::Media description) {
  std::shared_ptr<Track> track;
  bool open;
  {
    std::lock_guard lock(mutex_);
    if (auto it = tracksByMid_.find(description.mid()); it != tracksByMid_.end()) {
      it->second->setDescription(std::move(description));
      return it->second;
    }
    for (const auto* d : {local_ ? &*local_ : nullptr, remote_ ? &*remote_ : nullptr})
      if (d)
        if (const auto* m = d->mediaByMid(description.mid()); m && m->isApplication())
          throw std::invalid_argument("the mid " + description.mid() + " belongs to the data channels");
    track = std::make_shared<Track>(std::move(description), [this](message_ptr m) { return sendMedia(std::move(m)); });
    tracks_.push_back(track);
    tracksByMid_[track->mid()] = track;
    // Read under the lock that also adds the track: either the handshake is done and the track
    // opens below, or onDtlsConnected will find it in tracks_ and open it.
    open = srtp_ != nullptr;
  }
  if (open) track->setOpen();
  return track;
}

// Can be called before anything is connected. The channel then waits in pendingChannels_, which
// also makes the next offer include a data-channel section.
std::shared_ptr<DataChannel> PeerConnection::createDataChannel(std::string label, DataChannelInit init) {
  auto shared = std::make_shared<Reliability>(init.reliability);
  auto channel = std::make_shared<DataChannel>(
      std::move(label), init,
      [this, shared](uint16_t s, const Message& m) {
        std::shared_ptr<SctpTransport> t;
        {
          std::lock_guard lock(mutex_);
          t = sctp_;
        }
        return t && t->send(s, m.type == Message::String ? SctpTransport::String : SctpTransport::Binary,
                            reinterpret_cast<const uint8_t*>(m.data()), m.size(), shared.get());
      },
      [this](uint16_t s) {
        std::shared_ptr<SctpTransport> t;
        {
          std::lock_guard lock(mutex_);
          t = sctp_;
          // Erased before the reset goes out, so the stream number is free again and the peer's
          // answering reset finds no channel.
          channels_.erase(s);
        }
        if (t) t->resetStream(s);
      });
  bool openNow = false;
  {
    std::lock_guard lock(mutex_);
    // Checking and filing under one lock means the channel is not lost between here and
    // onSctpConnected: it is either opened now or left for that function to pick up.
    if (sctp_ && sctp_->connected()) {
      if (!channel->id()) channel->assignStream(nextStream());
      channels_[*channel->id()] = channel;
      openNow = true;
    } else {
      pendingChannels_.push_back(channel);
    }
  }
  if (openNow) openChannel(channel);
  return channel;
}

// Takes effect with the next batch; one already being dispatched keeps the old handler alive
// through its own copy. Null removes the handler.
void PeerConnection::setMediaHandler(std::shared_ptr<MediaHandler> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::shared_ptr<MediaHandler> PeerConnection::getMediaHandler() const {
  std::lock_guard lock(mutex_);
  return handler_;
}

// Either pointer may be null if that side is not wanted. On false neither is written.
bool PeerConnection::getSelectedCandidatePair(Candidate* local, Candidate* remote) const {
  std::lock_guard lock(mutex_);
  if (!ice_) return false;
  Candidate l, r;
  if (!ice_->selectedPair(l, r)) return false;
  if (local) *local = l;
  if (remote) *remote = r;
  return true;
}

std::vector<Candidate> PeerConnection::localCandidates() const {
  std::lock_guard lock(mutex_);
  return ice_ ? ice_->localCandidates() : std::vector<Candidate>{};
}

// The SRTP count stays at its default until there is a session to read it from.
PeerConnection::Counters PeerConnection::counters() const {
  Counters c;
  c.rtpTooShort = demux_.tooShort;
  c.rtpUnrouted = demux_.unrouted;
  c.dcepRejected = dcepRejected_;
  std::lock_guard lock(mutex_);
  if (srtp_) c.srtpRejected = srtp_->rejected;
  return c;
}

// Each of these setters replaces the previous callback, and an empty function turns the event off.
// Past events are not repeated for a callback set late.
void PeerConnection::onLocalDescription(std::function<void(Description)> callback) {
  std::lock_guard lock(callbackMutex_);
  callbacks_.localDescription = std::move(callback);
}

void PeerConnection::onLocalCandidate(std::function<void(Candidate)> callback) {
  std::lock_guard lock(callbackMutex_);
  callbacks_.localCandidate = std::move(callback);
}

void PeerConnection::onStateChange(std::function<void(State)> callback) {
  std::lock_guard lock(callbackMutex_);
  callbacks_.state = std::move(callback);
}

void PeerConnection::onGatheringStateChange(std::function<void(GatheringState)> callback) {
  std::lock_guard lock(callbackMutex_);
  callbacks_.gathering = std::move(callback);
}

// Reports only tracks brought by a remote offer, on the thread that called setRemoteDescription;
// those from addTrack are returned to the caller instead.
void PeerConnection::onTrack(std::function<void(std::shared_ptr<Track>)> callback) {
  std::lock_guard lock(callbackMutex_);
  callbacks_.track = std::move(callback);
}

// Reports only channels the peer opened with a request; those from createDataChannel are not
// announced here.
void PeerConnection::onDataChannel(std::function<void(std::shared_ptr<DataChannel>)> callback) {
  std::lock_guard lock(callbackMutex_);
  callbacks_.dataChannel = std::move(callback);
}

void PeerConnection::resetCallbacks() {
  std::lock_guard lock(callbackMutex_);
  callbacks_ = Callbacks{};
}

}  // namespace brv::rtc
