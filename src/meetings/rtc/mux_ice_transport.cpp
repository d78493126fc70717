/*
 * Runs ICE for one peer connection on a UDP port shared through the mux. Datagrams from the mux
 * are queued under queueMutex_, and the worker thread in run() takes them in batches, sorts STUN
 * from payload and drives gathering, checks and time-outs on a 20 ms tick. ICE state sits under
 * mutex_; the steps that run with it held collect callbacks in an Events list, which run() calls
 * after unlocking. Checks go out once the remote password is known, and send() writes to the
 * selected endpoint.
 */
#include "mux_ice_transport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <random>

#include "logger.h"
#include "random_text.h"
#include "stun.h"

namespace brv::rtc {
namespace {

constexpr int64_t kCheckFastUs = 50'000;     // the first checks of a candidate
constexpr int64_t kCheckSlowUs = 200'000;    // later ones
constexpr int kFastChecks = 10;
constexpr int64_t kFailUs = 30'000'000;      // no path found by then
constexpr int64_t kSilenceUs = 30'000'000;   // a connected path quiet this long
constexpr int64_t kKeepaliveUs = 2'500'000;
constexpr int64_t kPendingUs = 10'000'000;
constexpr int64_t kGatherUs = 3'000'000;     // STUN servers' answers awaited

int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint32_t candidatePriority(int typePreference, int index) {
  // The ICE priority formula for component 1, whose last byte is 256 - 1 = 255. Type preference
  // 126 with index 0 gives 2130706431, and index 1 gives 2130706175, so earlier addresses rank
  // higher and the type outweighs the index.
  return uint32_t(typePreference) << 24 | uint32_t(65535 - index) << 8 | 255u;
}

Candidate candidateOf(int foundation, uint32_t priority, const Endpoint& at, const std::string& type,
                      const std::optional<Endpoint>& related = std::nullopt) {
  std::string text = "candidate:" + std::to_string(foundation) + " 1 UDP " + std::to_string(priority) + " " +
                     at.ip() + " " + std::to_string(at.port) + " typ " + type;
  if (related) text += " raddr " + related->ip() + " rport " + std::to_string(related->port);
  return Candidate(text);
}

// The machine's addresses ICE offers: up, not loopback, no IPv6
// link-local ones.
std::vector<Endpoint> interfaceAddresses(uint16_t port, int family) {
  std::vector<Endpoint> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // getifaddrs may list an interface without an address, so the pointer is tested before its
    // family is read.
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const int f = i->ifa_addr->sa_family;
    // IPv4 is taken for either family; IPv6 addresses count only when the socket itself is IPv6.
    if (f != AF_INET && !(f == AF_INET6 && family == AF_INET6)) continue;
    auto e = Endpoint::fromSockaddr(i->ifa_addr);
    // The mask tests for fe80::/10: the second byte's top two bits must be 10, so fe80 to febf are
    // skipped.
    if (!e || (e->v6 && e->address[0] == 0xFE && (e->address[1] & 0xC0) == 0x80)) continue;
    e->port = port;
    bool seen = false;
    for (const auto& o : out) seen = seen || o == *e;
    if (!seen) out.push_back(*e);
  }
  freeifaddrs(list);
  return out;
}

std::optional<Endpoint> resolveEndpoint(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  // The first address found is the one used; a failed lookup gives nullopt.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return std::nullopt;
  auto e = Endpoint::fromSockaddr(res->ai_addr);
  freeaddrinfo(res);
  return e;
}

}  // namespace

MuxIceTransport::MuxIceTransport(const Configuration& config, Callbacks callbacks, std::optional<std::string> ufrag,
                                 std::optional<std::string> pwd)
    : config_(config), callbacks_(std::move(callbacks)) {
  mux_ = UdpMux::acquire(config_.bindAddress && !config_.bindAddress->empty() ? config_.bindAddress : std::nullopt,
                         config_.portRangeBegin);
  std::random_device rd;
  tiebreaker_ = uint64_t(rd()) << 32 | rd();
  // The credentials are taken as a pair. If one of them is absent, both are random.
  ufrag_ = ufrag && pwd ? *ufrag : randomText(4);
  pwd_ = ufrag && pwd ? *pwd : randomText(24);
  mux_->claimUfrag(ufrag_, this);
  // Started last, because run() uses the mux and the credentials set up above.
  thread_ = std::thread([this] { run(); });
}

MuxIceTransport::~MuxIceTransport() {
  stopping_ = true;
  mux_->release(this);
  {
    // Taking the lock between setting stopping_ and notifying means the worker either sees the
    // flag in its wait condition or is already waiting when the notification comes.
    std::lock_guard lock(queueMutex_);
    queue_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string MuxIceTransport::ufrag() const {
  std::lock_guard lock(mutex_);
  return ufrag_;
}

std::string MuxIceTransport::pwd() const {
  std::lock_guard lock(mutex_);
  return pwd_;
}

void MuxIceTransport::setControlling(bool controlling) {
  std::lock_guard lock(mutex_);
  controlling_ = controlling;
}

void MuxIceTransport::setLocalCredentials(const std::string& ufrag, const std::string& pwd) {
  // Once gathering has been requested the credentials are fixed, and later calls change nothing.
  if (gatherRequested_) return;
  std::lock_guard lock(mutex_);
  ufrag_ = ufrag;
  pwd_ = pwd;
  mux_->claimUfrag(ufrag_, this);
}

void MuxIceTransport::gather() {
  // The exchange lets just the first call through. The gathering itself happens on the worker
  // thread, which sees the flag at its next tick at the latest.
  if (gatherRequested_.exchange(true)) return;
  wake_.notify_all();
}

void MuxIceTransport::setRemoteCredentials(const std::string& ufrag, const std::string& pwd) {
  {
    std::lock_guard lock(mutex_);
    remoteUfrag_ = ufrag;
    remotePwd_ = pwd;
    const int64_t now = nowUs();
    // The 30 s limit for finding a path counts from here, so time spent waiting for the answer is
    // not charged to it.
    checkStartUs_ = now;
    // Addresses heard from before the answer get checked now.
    for (auto& r : remotes_) r.nextCheckUs = now;
  }
  wake_.notify_all();
}

bool MuxIceTransport::addRemoteCandidate(const Candidate& candidate) {
  if (!candidate.valid() || candidate.transport() != "UDP") return false;
  const auto at = Endpoint::parse(candidate.address(), candidate.port());
  if (!at || at->port == 0) return false;
  {
    std::lock_guard lock(mutex_);
    // An entry already learned from the peer's own request is reused: its check count and success
    // stay, while priority and type take the signalled values.
    Remote& r = remoteAt(*at);
    r.priority = candidate.priority();
    r.type = candidate.typeString();
    r.nextCheckUs = nowUs();
  }
  wake_.notify_all();
  return true;
}

bool MuxIceTransport::send(const uint8_t* data, size_t size) {
  if (stopping_) return false;
  std::optional<Endpoint> to;
  {
    std::lock_guard lock(mutex_);
    // The endpoint is copied so that the socket write happens without mutex_. With no path
    // selected the call returns false.
    to = selected_;
  }
  return to && mux_->sendTo(*to, data, size);
}

bool MuxIceTransport::selectedPair(Candidate& local, Candidate& remote) const {
  std::lock_guard lock(mutex_);
  if (!selected_ || (state_ != State::Connected && state_ != State::Completed)) return false;
  // The remote candidate is rebuilt from the table entry, with foundation 1, rather than kept from
  // the signalled text.
  for (const auto& r : remotes_)
    if (r.at == *selected_) remote = candidateOf(1, r.priority, r.at, r.type == "unknown" ? "host" : r.type);
  // The first host candidate of the selected path's address family stands for the local side, as
  // the path does not record which interface it uses.
  bool found = false;
  for (const auto& c : local_)
    if (!found && c.type() == Candidate::Type::Host) {
      const auto e = Endpoint::parse(c.address(), c.port());
      if (e && e->v6 == selected_->v6) {
        local = c;
        found = true;
      }
    }
  // With no host candidate of that family, an endpoint carrying just the family and the shared
  // port is reported.
  if (!found) {
    Endpoint any;
    any.v6 = selected_->v6;
    any.port = mux_->port();
    local = candidateOf(1, candidatePriority(126, 0), any, "host");
  }
  return local.valid() && remote.valid();
}

std::vector<Candidate> MuxIceTransport::localCandidates() const {
  std::lock_guard lock(mutex_);
  return local_;
}

void MuxIceTransport::muxDatagram(const Endpoint& from, const uint8_t* data, size_t size) {
  {
    // Runs on the mux's reader thread, so it copies the bytes and takes queueMutex_ alone; it
    // never waits for ICE work done under mutex_.
    std::lock_guard lock(queueMutex_);
    if (queue_.size() >= 4096) return;  // a stalled transport sheds load
    queue_.push_back({from, std::vector<uint8_t>(data, data + size)});
  }
  wake_.notify_one();
}

void MuxIceTransport::run() {
  int64_t nextTickUs = nowUs();
  std::deque<Datagram> batch;
  while (!stopping_) {
    {
      std::unique_lock lock(queueMutex_);
      // Clamped to zero when the tick is overdue, so the wait returns at once.
      const int64_t wait = std::max<int64_t>(0, nextTickUs - nowUs());
      wake_.wait_for(lock, std::chrono::microseconds(wait),
                     [&] { return stopping_ || !queue_.empty() || (gatherRequested_ && !gatherStarted_); });
      // The swap empties the queue in one step and keeps queueMutex_ free while the batch is
      // handled.
      batch.swap(queue_);
    }
    if (stopping_) break;
    const int64_t now = nowUs();
    Events events;
    for (auto& d : batch) {
      bool payload;
      {
        // Locked anew for each datagram, because the callbacks below may call methods such as
        // send(), which take this non-recursive mutex.
        std::lock_guard lock(mutex_);
        payload = handle(d, now, events);
      }
      // State changes are reported before the payload that caused them, so a listener hears of the
      // connection before it gets that datagram's data.
      for (auto& e : events) e();
      events.clear();
      if (payload && callbacks_.packet && !stopping_) callbacks_.packet(d.bytes.data(), d.bytes.size());
    }
    batch.clear();
    const bool tick = now >= nextTickUs;
    {
      std::lock_guard lock(mutex_);
      if (gatherRequested_ && !gatherStarted_) startGathering(now, events);
      if (tick) timers(now, events);
    }
    for (auto& e : events) e();
    if (tick && !stopping_) {
      if (callbacks_.tick) callbacks_.tick();
      // Counted from this pass and not from the planned time, so ticks missed during a long batch
      // are not made up.
      nextTickUs = now + 20'000;
    }
  }
}

bool MuxIceTransport::handle(const Datagram& d, int64_t now, Events& events) {
  const uint8_t* data = d.bytes.data();
  const size_t size = d.bytes.size();
  if (stun::looks(data, size)) {
    // The type is the first two bytes in network order: 01 01 gives 0x0101, a binding success.
    const uint16_t type = uint16_t(data[0] << 8 | data[1]);
    if (stun::isRequest(type))
      onRequest(d, now, events);
    else if (stun::isResponse(type))
      onResponse(d, now, events);
    else if (selected_ && d.from == *selected_)
      lastHeardUs_ = now;  // a keep-alive indication
    return false;
  }
  // Media and DTLS of the peer: any path it checked is fine.
  if (selected_ && d.from == *selected_) {
    lastHeardUs_ = now;
    // Payload on the selected path is enough to end a Disconnected state, without waiting for a
    // check.
    if (state_ == State::Disconnected) setState(State::Connected, events);
  } else if (!selected_) {
    selected_ = d.from;
  }
  return true;
}

void MuxIceTransport::onRequest(const Datagram& d, int64_t now, Events& events) {
  const auto m = stun::parse(d.bytes.data(), d.bytes.size());
  if (!m || m->type != stun::kBindingRequest || !m->username) return;
  const std::string& user = *m->username;
  // The user name is our fragment, a colon, then the peer's. Comparing the colon too rules out
  // longer fragments: with "abcd", "abcd:wxyz" passes and "abcde:wxyz" does not.
  if (user.compare(0, ufrag_.size() + 1, ufrag_ + ":") != 0) return;
  if (!stun::integrityOk(d.bytes.data(), d.bytes.size(), *m, pwd_)) return;
  // Requests to us and our replies are keyed with our own password; checks we send, and their
  // answers, use the remote one.
  const auto reply = stun::Builder(stun::kBindingSuccess, m->transactionId).addXorAddress(d.from).finish(pwd_);
  mux_->sendTo(d.from, reply.data(), reply.size());
  mux_->claimAddress(d.from, this);

  // An address not signalled before enters the table here as peer-reflexive.
  Remote& r = remoteAt(d.from);
  // The priority in the request counts for peer-reflexive entries; a signalled candidate keeps its
  // own.
  if (m->priority && r.type == "prflx") r.priority = *m->priority;
  if (!r.succeeded && !remotePwd_.empty()) r.nextCheckUs = now;  // a triggered check
  if (selected_ && d.from == *selected_) lastHeardUs_ = now;
  // The controlling peer nominates a path it has checked: it holds both ways.
  if (!controlling_ && m->useCandidate && (!selected_ || *selected_ != d.from || state_ == State::New ||
                                           state_ == State::Checking || state_ == State::Disconnected)) {
    // Set before select(), which counts the next keep-alive from this time.
    lastHeardUs_ = now;
    select(d.from, events);
  }
}

void MuxIceTransport::onResponse(const Datagram& d, int64_t now, Events& events) {
  const auto m = stun::parse(d.bytes.data(), d.bytes.size());
  if (!m) return;
  auto it = pending_.find(m->transactionId);
  // An answer to a transaction that has expired or was already answered ends here.
  if (it == pending_.end()) return;
  const Pending p = it->second;
  if (p.server) {
    pending_.erase(it);
    mux_->releaseTransaction(m->transactionId);
    if (m->type == stun::kBindingSuccess && m->mapped) {
      // A mapped address equal to a local candidate means no address translation in between, so it
      // adds no new candidate.
      bool known = false;
      for (const auto& c : local_) known = known || (c.address() == m->mapped->ip() && c.port() == m->mapped->port);
      if (!known) {
        // The related address is the first local candidate of the same family, or a bare family
        // and port if there is none.
        Endpoint base;
        base.v6 = m->mapped->v6;
        base.port = mux_->port();
        for (const auto& c : local_)
          if (const auto e = Endpoint::parse(c.address(), c.port()); e && e->v6 == base.v6) {
            base = *e;
            break;
          }
        // Type preference 100 ranks these below host candidates. With one host candidate present,
        // this one gets foundation 2, index 1 and priority 1694498559, against 2130706431 for the
        // host.
        Candidate c = candidateOf(int(local_.size()) + 1, candidatePriority(100, int(local_.size())), *m->mapped,
                                  "srflx", base);
        local_.push_back(c);
        events.push_back([this, c] {
          if (callbacks_.candidate) callbacks_.candidate(c);
        });
      }
    }
    // An error answer counts as well, so a server that refuses does not hold gathering up until
    // the deadline.
    if (--serversWaiting_ <= 0) endGathering(events);
    return;
  }
  if (d.from != p.to) return;  // answers come back on the path they checked
  if (m->type == stun::kBindingSuccess) {
    // On a failed integrity test the transaction stays pending, so a genuine answer arriving later
    // is still accepted.
    if (!stun::integrityOk(d.bytes.data(), d.bytes.size(), *m, remotePwd_)) return;
    pending_.erase(it);
    mux_->releaseTransaction(m->transactionId);
    mux_->claimAddress(d.from, this);
    Remote& r = remoteAt(d.from);
    r.succeeded = true;
    lastHeardUs_ = now;
    if (state_ == State::Disconnected && selected_ && *selected_ == d.from) setState(State::Connected, events);
    // Checks of the controlling side carry USE-CANDIDATE: the first path
    // that answers is the one.
    if (controlling_ && (!selected_ || state_ == State::New || state_ == State::Checking)) select(d.from, events);
  } else if (m->type == stun::kBindingError) {
    pending_.erase(it);
    mux_->releaseTransaction(m->transactionId);
    if (m->errorCode == 487) {  // both sides took one role: swap, check again
      controlling_ = !controlling_;
      remoteAt(d.from).nextCheckUs = now;
    }
  }
}

void MuxIceTransport::timers(int64_t now, Events& events) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    // Unanswered transactions are dropped after 10 s and handed back to the mux, which keeps the
    // table from growing with each lost check.
    if (now - it->second.sentUs > kPendingUs) {
      mux_->releaseTransaction(it->first);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // Servers that stay silent cannot hold gathering open past its deadline.
  if (gatherStarted_ && !gatherDone_ && now >= gatherDeadlineUs_) endGathering(events);
  // Before the remote credentials arrive no check can be signed, so just the expiry and gathering
  // steps above run.
  if (remotePwd_.empty()) return;
  const bool connected = state_ == State::Connected || state_ == State::Completed;
  if (!connected && state_ != State::Failed && !remotes_.empty() && state_ == State::New)
    setState(State::Checking, events);
  if (!connected && state_ != State::Failed) {
    // Controlled, a checked path is checked on until the peer nominates one.
    for (auto& r : remotes_)
      if (now >= r.nextCheckUs && now - checkStartUs_ < kFailUs && (!r.succeeded || !controlling_)) sendCheck(r, now);
    if (now - checkStartUs_ > kFailUs && (state_ == State::Checking || state_ == State::New))
      setState(State::Failed, events);
  } else if (selected_) {
    // A keep-alive is an ordinary check on the selected path, and its answer refreshes
    // lastHeardUs_. At one per 2.5 s, about twelve go unanswered before 30 s of silence lead to
    // Disconnected.
    if (now >= nextKeepaliveUs_) {
      for (auto& r : remotes_)
        if (r.at == *selected_) sendCheck(r, now);
      nextKeepaliveUs_ = now + kKeepaliveUs;
    }
    if (state_ != State::Disconnected && now - lastHeardUs_ > kSilenceUs) setState(State::Disconnected, events);
  }
}

void MuxIceTransport::startGathering(int64_t now, Events& events) {
  gatherStarted_ = true;
  std::vector<Endpoint> addresses;
  // A mux bound to one address offers that address alone; otherwise the interfaces are listed.
  if (const auto bind = mux_->bindAddress()) {
    if (auto e = Endpoint::parse(*bind, mux_->port())) addresses.push_back(*e);
  } else {
    addresses = interfaceAddresses(mux_->port(), mux_->family());
  }
  for (size_t i = 0; i < addresses.size(); ++i) {
    Candidate c = candidateOf(int(i) + 1, candidatePriority(126, int(i)), addresses[i], "host");
    local_.push_back(c);
    events.push_back([this, c] {
      if (callbacks_.candidate) callbacks_.candidate(c);
    });
  }
  if (config_.iceTransportPolicy == TransportPolicy::Relay)
    log(LogLevel::Warning, "relay-only ICE is not available on a shared UDP port");
  for (const auto& server : config_.iceServers) {
    if (server.type != IceServer::Type::Stun) {
      log(LogLevel::Warning, "TURN server " + server.hostname + " is not used on a shared UDP port");
      continue;
    }
    const auto at = resolveEndpoint(server.hostname, server.port);
    if (!at) {
      log(LogLevel::Warning, "ICE server " + server.hostname + " not resolved");
      continue;
    }
    // Asked after the lookup, so the rule judges the address the request would go to and not just
    // the host name.
    if (config_.refusedAddress && config_.refusedAddress(at->ip(), server.port)) {
      log(LogLevel::Warning, "ICE server " + server.hostname + " is refused");
      continue;
    }
    const std::string id = stun::newTransactionId();
    const auto request = stun::Builder(stun::kBindingRequest, id).finish("");
    pending_[id] = {*at, now, true};
    // Claimed before sending, since the answer can reach the mux's reader thread before sendTo()
    // returns.
    mux_->claimTransaction(id, this);
    if (mux_->sendTo(*at, request.data(), request.size())) ++serversWaiting_;
  }
  gatherDeadlineUs_ = now + kGatherUs;
  // With no request sent, gathering ends in this same pass; the host candidates are already in the
  // event list, so they are reported first.
  if (serversWaiting_ == 0) endGathering(events);
}

void MuxIceTransport::endGathering(Events& events) {
  // The last answer, the deadline and a gathering without servers all lead here; the flag lets
  // gatheringDone be reported once.
  if (gatherDone_) return;
  gatherDone_ = true;
  events.push_back([this] {
    if (callbacks_.gatheringDone) callbacks_.gatheringDone();
  });
}

void MuxIceTransport::sendCheck(Remote& r, int64_t now) {
  const std::string id = stun::newTransactionId();
  stun::Builder b(stun::kBindingRequest, id);
  // The peer's fragment comes first, the mirror image of what onRequest() expects from the peer.
  b.add(stun::kUsername, remoteUfrag_ + ":" + ufrag_);
  // The priority the peer should give our address if it learns it from this check: preference 110
  // lies between host (126) and server-reflexive (100).
  b.add32(stun::kPriority, candidatePriority(110, 0));
  if (controlling_) {
    b.add64(stun::kIceControlling, tiebreaker_);
    // The attribute has no value; its presence alone nominates the path.
    b.add(stun::kUseCandidate, nullptr, 0);
  } else {
    b.add64(stun::kIceControlled, tiebreaker_);
  }
  const auto request = b.finish(remotePwd_);
  pending_[id] = {r.at, now, false};
  mux_->claimTransaction(id, this);
  mux_->sendTo(r.at, request.data(), request.size());
  ++r.checks;
  // The count is raised first, so checks one to nine are followed by 50 ms and later ones by 200
  // ms. As timers run on the 20 ms tick, a 50 ms gap becomes about 60 ms.
  r.nextCheckUs = now + (r.checks < kFastChecks ? kCheckFastUs : kCheckSlowUs);
}

void MuxIceTransport::select(const Endpoint& at, Events& events) {
  selected_ = at;
  mux_->claimAddress(at, this);
  nextKeepaliveUs_ = lastHeardUs_ + kKeepaliveUs;
  if (state_ != State::Connected) {
    // Listeners see Checking before Connected even when the first path is chosen straight from
    // New.
    if (state_ == State::New) setState(State::Checking, events);
    setState(State::Connected, events);
  }
}

void MuxIceTransport::setState(State s, Events& events) {
  if (state_ == s) return;
  state_ = s;
  // Queued, not called, because mutex_ is held here. stopping_ is read when the event runs, so a
  // transport being destroyed reports no more states.
  events.push_back([this, s] {
    if (callbacks_.state && !stopping_) callbacks_.state(s);
  });
}

MuxIceTransport::Remote& MuxIceTransport::remoteAt(const Endpoint& at) {
  for (auto& r : remotes_)
    if (r.at == at) return r;
  Remote r;
  r.at = at;
  remotes_.push_back(r);
  // The reference lasts until another endpoint is added, as growing the vector may move its
  // entries.
  return remotes_.back();
}

}  // namespace brv::rtc
