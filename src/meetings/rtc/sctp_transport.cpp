/*
 * Runs one SCTP association over usrsctp for the data channels, with packets carried by the
 * owner's callbacks instead of a network socket. Received packets enter through incoming(), and
 * usrsctp hands back messages and events through static callbacks that find the transport by a
 * numeric id. Outgoing messages go through send() to usrsctp, whose packets leave through
 * output(). When the socket buffer is full, messages wait in a queue that flush() drains. The
 * order is create(), start(), then stop() while a reference is still held.
 */
#include "sctp_transport.h"

#include <arpa/inet.h>
#include <usrsctp.h>

#include "logger.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brv::rtc {

namespace {

std::mutex registryMutex;
// Holds weak references, so registration doesn't keep a transport alive. usrsctp gets the id in
// place of a pointer, and a late callback for a destroyed transport finds nothing.
std::map<uintptr_t, std::weak_ptr<SctpTransport>>& registry() {
  static std::map<uintptr_t, std::weak_ptr<SctpTransport>> r;
  return r;
}
// Guarded by registryMutex. Starting at 1 keeps the id from turning into a null address.
uintptr_t nextId = 1;

std::shared_ptr<SctpTransport> lookup(uintptr_t id) {
  std::lock_guard lock(registryMutex);
  auto it = registry().find(id);
  // The strong reference keeps the transport alive for the length of the callback.
  return it == registry().end() ? nullptr : it->second.lock();
}

int sctpOutput(void* addr, void* buffer, size_t length, uint8_t, uint8_t) {
  auto self = lookup(reinterpret_cast<uintptr_t>(addr));
  return self && self->output(static_cast<const uint8_t*>(buffer), length) ? 0 : -1;
}

int sctpReceive(struct socket*, union sctp_sockstore, void* data, size_t len, struct sctp_rcvinfo info, int flags,
                void* ulp) {
  auto self = lookup(reinterpret_cast<uintptr_t>(ulp));
  if (self && data) {
    if (flags & MSG_NOTIFICATION)
      self->onNotification(static_cast<const uint8_t*>(data), len);
    else
      self->onData(info.rcv_sid, ntohl(info.rcv_ppid), static_cast<const uint8_t*>(data), len, flags & MSG_EOR);
  }
  // usrsctp hands over ownership of the buffer, so it is freed even when the transport is gone.
  free(data);
  return 1;
}

int sctpSendReady(struct socket*, uint32_t, void* ulp) {
  if (auto self = lookup(reinterpret_cast<uintptr_t>(ulp))) self->flush();
  return 0;
}

}  // namespace

SctpTransport::SctpTransport(uint16_t localPort, uint16_t remotePort, Callbacks callbacks)
    : localPort_(localPort), remotePort_(remotePort), callbacks_(std::move(callbacks)) {}

std::shared_ptr<SctpTransport> SctpTransport::create(uint16_t localPort, uint16_t remotePort, Callbacks callbacks) {
  static std::once_flag once;
  // The library's state and these settings are shared by the whole process, so they are made once,
  // before the first socket.
  std::call_once(once, [] {
    usrsctp_init(0, &sctpOutput, nullptr);
    usrsctp_sysctl_set_sctp_ecn_enable(0);
    usrsctp_sysctl_set_sctp_init_rto_max_default(10000);
    usrsctp_sysctl_set_sctp_rto_initial_default(1000);
    usrsctp_sysctl_set_sctp_max_chunks_on_queue(10 * 1024);
    usrsctp_sysctl_set_sctp_delayed_sack_time_default(20);
  });
  std::shared_ptr<SctpTransport> t(new SctpTransport(localPort, remotePort, std::move(callbacks)));
  {
    std::lock_guard lock(registryMutex);
    t->id_ = nextId++;
    registry()[t->id_] = t;
  }
  return t;
}

SctpTransport::~SctpTransport() {
  // The weak reference has expired by now, so callbacks raised by this stop() find no transport
  // and an abort can't leave. It runs before the lock because lookup() takes the same mutex.
  stop();
  std::lock_guard lock(registryMutex);
  registry().erase(id_);
}

void SctpTransport::start() {
  void* addr = reinterpret_cast<void*>(id_);
  usrsctp_register_address(addr);
  struct socket* s = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, &sctpReceive, &sctpSendReady, 64 * 1024, addr);
  if (!s) throw std::runtime_error("SCTP socket could not be made");
  usrsctp_set_non_blocking(s, 1);
  // A zero linger time makes close abort the association at once instead of waiting for unsent
  // data.
  linger l{1, 0};
  usrsctp_setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  sctp_assoc_value reset{};
  reset.assoc_id = SCTP_ALL_ASSOC;
  // Without this, resetStream() could not close single streams.
  reset.assoc_value = SCTP_ENABLE_RESET_STREAM_REQ;
  usrsctp_setsockopt(s, IPPROTO_SCTP, SCTP_ENABLE_STREAM_RESET, &reset, sizeof reset);
  const int on = 1;
  // Makes usrsctp fill in the stream and payload identifiers that sctpReceive() passes on.
  usrsctp_setsockopt(s, IPPROTO_SCTP, SCTP_RECVRCVINFO, &on, sizeof on);
  usrsctp_setsockopt(s, IPPROTO_SCTP, SCTP_NODELAY, &on, sizeof on);
  for (uint16_t type : {SCTP_ASSOC_CHANGE, SCTP_STREAM_RESET_EVENT}) {
    sctp_event ev{};
    ev.se_assoc_id = SCTP_FUTURE_ASSOC;
    ev.se_type = type;
    ev.se_on = 1;
    usrsctp_setsockopt(s, IPPROTO_SCTP, SCTP_EVENT, &ev, sizeof ev);
  }
  sctp_initmsg init{};
  init.sinit_num_ostreams = 1024;
  init.sinit_max_instreams = 1024;
  usrsctp_setsockopt(s, IPPROTO_SCTP, SCTP_INITMSG, &init, sizeof init);
  const int buf = 1024 * 1024;
  usrsctp_setsockopt(s, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  usrsctp_setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);

  sockaddr_conn local{};
  local.sconn_family = AF_CONN;
  local.sconn_port = htons(localPort_);
  local.sconn_addr = addr;
  if (usrsctp_bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    usrsctp_close(s);
    throw std::runtime_error("SCTP bind failed");
  }
  sockaddr_conn remote = local;
  remote.sconn_port = htons(remotePort_);
  // The socket is non-blocking, so EINPROGRESS is the normal result. Success or failure arrives
  // later in onNotification().
  if (usrsctp_connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS) {
    usrsctp_close(s);
    throw std::runtime_error("SCTP connect failed");
  }
  sock_ = s;
  // stop() may run at the same time. Whichever exchange gets the non-null socket closes it, so it
  // is closed exactly once.
  if (stopping_ && sock_.exchange(nullptr)) {  // stopped while starting
    usrsctp_close(s);
    usrsctp_deregister_address(addr);
  }
}

void SctpTransport::stop() {
  if (stopping_.exchange(true)) return;
  if (struct socket* s = sock_.exchange(nullptr)) {
    // The abort still leaves through DTLS.
    usrsctp_shutdown(s, SHUT_RDWR);
    usrsctp_close(s);
    usrsctp_deregister_address(reinterpret_cast<void*>(id_));
  }
  // Set only after the close, because output() refuses packets from here on and the abort has to
  // pass through it.
  stopped_ = true;
  connected_ = false;
}

void SctpTransport::incoming(const uint8_t* data, size_t size) {
  if (stopped_ || !sock_) return;
  usrsctp_conninput(reinterpret_cast<void*>(id_), data, size, 0);
}

bool SctpTransport::output(const uint8_t* data, size_t size) {
  return !stopped_ && callbacks_.send && callbacks_.send(data, size);
}

void SctpTransport::onNotification(const uint8_t* data, size_t len) {
  if (stopped_) return;
  if (len < sizeof(sctp_notification::sctp_tlv)) return;
  const auto* n = reinterpret_cast<const sctp_notification*>(data);
  if (n->sn_header.sn_type == SCTP_ASSOC_CHANGE && len >= sizeof(sctp_assoc_change)) {
    const uint16_t state = n->sn_assoc_change.sac_state;
    // The exchange lets the connected callback run once, even if the event repeats.
    if (state == SCTP_COMM_UP && !connected_.exchange(true)) {
      if (callbacks_.connected) callbacks_.connected();
    } else if (state == SCTP_COMM_LOST || state == SCTP_SHUTDOWN_COMP || state == SCTP_CANT_STR_ASSOC) {
      connected_ = false;
      if (callbacks_.closed) callbacks_.closed();
    }
  } else if (n->sn_header.sn_type == SCTP_STREAM_RESET_EVENT && len >= sizeof(sctp_stream_reset_event)) {
    const auto& ev = n->sn_strreset_event;
    // The stream list fills the rest of the event with two bytes per id, so four bytes past the
    // fixed part mean two streams.
    const size_t count = (std::min<size_t>(len, ev.strreset_length) - sizeof(sctp_stream_reset_event)) / 2;
    // Only resets of the peer's sending side are reported, not the completion of our own.
    if (ev.strreset_flags & SCTP_STREAM_RESET_INCOMING_SSN)
      for (size_t i = 0; i < count; ++i)
        if (callbacks_.reset) callbacks_.reset(ev.strreset_stream_list[i]);
  }
}

void SctpTransport::onData(uint16_t stream, uint32_t ppid, const uint8_t* data, size_t len, bool complete) {
  if (stopped_) return;
  std::vector<uint8_t> message;
  {
    std::lock_guard lock(partialMutex_);
    auto& part = partial_[stream];
    bool& over = oversized_[stream];
    // Fragments collect per stream. Once a message passes the limit, its remaining fragments are
    // skipped until the one that completes it.
    if (!over && part.size() + len <= kMaxMessageBytes)
      part.insert(part.end(), data, data + len);
    else if (!over) {
      over = true;
      part.clear();
      log(LogLevel::Warning, "a data-channel message over " + std::to_string(kMaxMessageBytes) + " bytes was dropped");
    }
    if (!complete) return;
    const bool dropped = over;
    over = false;
    // The swap leaves an empty buffer for the stream's next message, and the callback then runs
    // outside the lock.
    message.swap(part);
    if (dropped) return;
  }
  if (callbacks_.message) callbacks_.message(stream, ppid, std::move(message));
}

bool SctpTransport::send(uint16_t stream, uint32_t ppid, const uint8_t* data, size_t size,
                         const Reliability* reliability) {
  if (!sock_ || !connected_) return false;
  std::lock_guard lock(sendMutex_);
  // Sent directly only when nothing waits, otherwise it would overtake queued messages. A result
  // of 0 falls through to the queue, so true means sent or queued.
  if (queueHead_ == queue_.size()) {
    const int rc = sendNow(stream, ppid, data, size, reliability);
    if (rc != 0) return rc > 0;
  }
  // Behind what waits already, in order.
  if (queuedBytes_ + size > kMaxQueuedBytes) return false;
  queue_.push_back({stream, ppid, std::vector<uint8_t>(data, data + size),
                    reliability ? std::optional<Reliability>(*reliability) : std::nullopt});
  queuedBytes_ += size;
  return true;
}

void SctpTransport::flush() {
  std::lock_guard lock(sendMutex_);
  while (queueHead_ < queue_.size() && !stopped_) {
    Pending& p = queue_[queueHead_];
    const int rc = sendNow(p.stream, p.ppid, p.data.data(), p.data.size(), p.reliability ? &*p.reliability : nullptr);
    // The socket is full again, so this message stays at the head for the next call. One that
    // fails outright is removed like a sent one, so it can't block those behind it.
    if (rc == 0) break;
    queuedBytes_ -= p.data.size();
    ++queueHead_;
  }
  // Sent entries stay in place behind queueHead_ and are released together once the queue is
  // drained.
  if (queueHead_ == queue_.size()) {
    queue_.clear();
    queueHead_ = 0;
  }
}

int SctpTransport::sendNow(uint16_t stream, uint32_t ppid, const uint8_t* data, size_t size,
                           const Reliability* reliability) {
  if (!sock_) return -1;
  sctp_sendv_spa spa{};
  spa.sendv_flags = SCTP_SEND_SNDINFO_VALID;
  spa.sendv_sndinfo.snd_sid = stream;
  spa.sendv_sndinfo.snd_ppid = htonl(ppid);
  // Marks the data as a whole message rather than a fragment.
  spa.sendv_sndinfo.snd_flags = SCTP_EOR;
  if (reliability) {
    if (reliability->unordered) spa.sendv_sndinfo.snd_flags |= SCTP_UNORDERED;
    // A retransmission limit takes precedence over a lifetime, as a message carries a single
    // policy.
    if (reliability->maxRetransmits) {
      spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
      spa.sendv_prinfo.pr_policy = SCTP_PR_SCTP_RTX;
      spa.sendv_prinfo.pr_value = *reliability->maxRetransmits;
    } else if (reliability->maxPacketLifeTime) {
      spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
      spa.sendv_prinfo.pr_policy = SCTP_PR_SCTP_TTL;
      spa.sendv_prinfo.pr_value = uint32_t(reliability->maxPacketLifeTime->count());
    }
  }
  static const uint8_t zero = 0;
  if (size == 0) {
    // Empty messages travel as one byte under their own identifiers.
    data = &zero;
    size = 1;
    if (ppid == String) spa.sendv_sndinfo.snd_ppid = htonl(StringEmpty);
    if (ppid == Binary) spa.sendv_sndinfo.snd_ppid = htonl(BinaryEmpty);
  }
  const ssize_t n = usrsctp_sendv(sock_, data, size, nullptr, 0, &spa, sizeof spa, SCTP_SENDV_SPA, 0);
  if (n >= 0) return 1;
  // 1 means accepted, 0 means try again later and -1 means failed; send() and flush() rely on
  // these three values.
  return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
}

void SctpTransport::resetStream(uint16_t stream) {
  if (!sock_ || !connected_) return;
  // The structure ends in a variable-length list, so room for one stream id is added.
  const size_t len = sizeof(sctp_reset_streams) + sizeof(uint16_t);
  std::vector<uint8_t> buf(len);
  auto* srs = reinterpret_cast<sctp_reset_streams*>(buf.data());
  srs->srs_flags = SCTP_STREAM_RESET_OUTGOING;
  srs->srs_number_streams = 1;
  srs->srs_stream_list[0] = stream;
  usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_RESET_STREAMS, srs, socklen_t(len));
}

}  // namespace brv::rtc
