/*
 * Shares one UDP socket per bind address and port among several listeners. `acquire` hands out the
 * live mux from a process-wide registry or binds a new one, whose reader thread receives datagrams
 * and passes each to the listener that `routeLocked` finds. Routing goes by ICE ufrag, transaction
 * id or sender address, from maps that the claim calls fill and `release` empties. `mutex_` guards
 * those maps and stays held during delivery.
 */
#include "udp_mux.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>

#include "logger.h"
#include "stun.h"

namespace brv::rtc {
namespace {

std::mutex& muxRegistryMutex() {
  static std::mutex m;
  return m;
}
// Weak pointers, so the registry does not keep a socket open after its last user has gone.
std::map<std::string, std::weak_ptr<UdpMux>>& muxRegistry() {
  static std::map<std::string, std::weak_ptr<UdpMux>> r;
  return r;
}

// A bound socket, or -1 with errno set.
int bindSocket(const std::optional<std::string>& bindAddress, uint16_t port, int& family) {
  std::optional<Endpoint> local;
  if (bindAddress && !bindAddress->empty()) {
    local = Endpoint::parse(*bindAddress, port);
    if (!local) {
      errno = EINVAL;
      return -1;
    }
  }
  auto attempt = [&](int f) {
    const int fd = ::socket(f, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_storage a{};
    unsigned size = 0;
    if (local) {
      size = local->toSockaddr(f, a);
    } else if (f == AF_INET6) {
      int off = 0;
      // With this off, the IPv6 socket takes IPv4 traffic as well.
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
      auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
      a6->sin6_family = AF_INET6;
      a6->sin6_addr = in6addr_any;
      a6->sin6_port = htons(port);
      size = sizeof(sockaddr_in6);
    } else {
      auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
      a4->sin_family = AF_INET;
      a4->sin_addr.s_addr = htonl(INADDR_ANY);
      a4->sin_port = htons(port);
      size = sizeof(sockaddr_in);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), size) != 0) {
      // `close` may overwrite errno, and the callers decide by the error of `bind`.
      const int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    // Asks for 4 MiB each way; the results are ignored because the socket also works with smaller
    // buffers.
    int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    family = f;
    return fd;
  };
  if (local) return attempt(local->v6 ? AF_INET6 : AF_INET);
  // One dual-stack socket; a machine without IPv6 gets an IPv4 one.
  const int fd = attempt(AF_INET6);
  // A port in use is reported at once instead of falling back to IPv4, so that `acquire` can wait
  // and try for the dual-stack socket again.
  if (fd >= 0 || errno == EADDRINUSE) return fd;
  return attempt(AF_INET);
}

}  // namespace

std::shared_ptr<UdpMux> UdpMux::acquire(const std::optional<std::string>& bindAddress, uint16_t port) {
  // With port 0 the system would pick a port, and the registry key would not name it.
  if (port == 0) throw std::invalid_argument("a shared UDP socket needs a port");
  const std::string key = bindAddress.value_or("") + "|" + std::to_string(port);
  // The last user's socket may still be closing: wait a moment for it.
  for (int attempt = 0;; ++attempt) {
    {
      // Held over both lookup and bind, so two callers cannot each bind a socket for the same key.
      std::lock_guard lock(muxRegistryMutex());
      auto& slot = muxRegistry()[key];
      if (auto live = slot.lock()) return live;
      int family = 0;
      const int fd = bindSocket(bindAddress, port, family);
      if (fd >= 0) {
        std::shared_ptr<UdpMux> mux(new UdpMux(fd, family, port, bindAddress, key));
        slot = mux;
        return mux;
      }
      const int error = errno;
      // Only a port in use is worth waiting for: 50 pauses of 10 ms, about half a second, then the
      // next failure throws.
      if (error != EADDRINUSE || attempt >= 50)
        throw std::runtime_error("UDP port " + std::to_string(port) + " could not be bound: " + std::strerror(error));
    }
    // Sleeps without the registry lock, which the closing mux needs in its destructor to free the
    // port.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool UdpMux::held(uint16_t port) {
  std::lock_guard lock(muxRegistryMutex());
  // The bar keeps whole numbers apart: "|80" does not match a key ending in "|8080".
  const std::string suffix = "|" + std::to_string(port);
  for (const auto& [key, mux] : muxRegistry())
    if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        !mux.expired())
      return true;
  return false;
}

UdpMux::UdpMux(int fd, int family, uint16_t port, std::optional<std::string> bindAddress, std::string key)
    : fd_(fd), family_(family), port_(port), bindAddress_(std::move(bindAddress)), registryKey_(std::move(key)) {
  // Without the pipe the reader still stops, but only when its 200 ms poll runs out.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  reader_ = std::thread([this] { run(); });
}

UdpMux::~UdpMux() {
  stop_ = true;
  if (wake_[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(wake_[1], &c, 1);
  }
  // The reader must have ended before the descriptors are closed, or it could poll a number that
  // has since been reused.
  if (reader_.joinable()) reader_.join();
  std::lock_guard lock(muxRegistryMutex());
  ::close(fd_);
  for (int& w : wake_)
    if (w >= 0) ::close(w);
  auto it = muxRegistry().find(registryKey_);
  // Erased only when expired, so a live mux under the same key would keep its entry.
  if (it != muxRegistry().end() && it->second.expired()) muxRegistry().erase(it);
}

void UdpMux::run() {
  // Larger than any UDP payload, so no datagram is cut.
  std::vector<uint8_t> buffer(65536);
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  const nfds_t count = wake_[0] >= 0 ? 2 : 1;
  while (!stop_) {
    // A timeout or an interrupted poll just leads back to the check of `stop_`.
    if (::poll(fds, count, 200) <= 0) continue;
    if (count == 2 && (fds[1].revents & POLLIN)) break;
    if (!(fds[0].revents & POLLIN)) continue;
    // Everything queued, then back to poll.
    for (;;) {
      sockaddr_storage from{};
      socklen_t fromSize = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromSize);
      // Normally means the queue is empty, as MSG_DONTWAIT does not block.
      if (n < 0) break;
      ++received_;
      const auto sender = Endpoint::fromSockaddr(reinterpret_cast<sockaddr*>(&from));
      if (!sender || n == 0) {
        ++dropped_;
        continue;
      }
      // Held through `muxDatagram`, so `release` on another thread waits for a running delivery,
      // and the listener gets no more once it returns.
      std::lock_guard lock(mutex_);
      if (Listener* l = routeLocked(*sender, buffer.data(), size_t(n))) {
        ++routed_;
        l->muxDatagram(*sender, buffer.data(), size_t(n));
      } else {
        ++dropped_;
      }
    }
  }
}

UdpMux::Listener* UdpMux::route(const Endpoint& from, const uint8_t* data, size_t size) const {
  std::lock_guard lock(mutex_);
  return routeLocked(from, data, size);
}

UdpMux::Listener* UdpMux::routeLocked(const Endpoint& from, const uint8_t* data, size_t size) const {
  if (stun::looks(data, size)) {
    const uint16_t type = uint16_t(data[0] << 8 | data[1]);
    if (stun::isRequest(type)) {
      const auto user = stun::username(data, size);
      // A request without a readable or known ufrag is dropped and not tried by address, so it
      // cannot reach a listener it does not name.
      if (!user) return nullptr;
      // The part before the colon is the receiver's ufrag: "abcd:wxyz" looks up "abcd". Without a
      // colon the whole name is used.
      auto it = ufrags_.find(user->substr(0, user->find(':')));
      return it == ufrags_.end() ? nullptr : it->second;
    }
    if (stun::isResponse(type)) {
      auto it = transactions_.find(stun::transactionId(data));
      if (it != transactions_.end()) return it->second;
    }
  }
  // Reached by everything that is not STUN, by indications and by responses whose transaction
  // nobody claimed.
  auto it = addresses_.find(from.key());
  return it == addresses_.end() ? nullptr : it->second;
}

void UdpMux::claimUfrag(const std::string& ufrag, Listener* listener) {
  std::lock_guard lock(mutex_);
  // A listener holds one ufrag at a time, so its earlier one goes first.
  for (auto it = ufrags_.begin(); it != ufrags_.end();) it = it->second == listener ? ufrags_.erase(it) : ++it;
  // `emplace` does not overwrite: the first listener keeps a contested ufrag, and the second is
  // left without one.
  auto [it, added] = ufrags_.emplace(ufrag, listener);
  if (!added && it->second != listener) log(LogLevel::Warning, "ICE ufrag " + ufrag + " is already in use on the shared port");
}

void UdpMux::claimAddress(const Endpoint& from, Listener* listener) {
  std::lock_guard lock(mutex_);
  // Unlike a ufrag, an address passes to whoever claimed it last.
  addresses_[from.key()] = listener;
}

void UdpMux::claimTransaction(const std::string& transactionId, Listener* listener) {
  std::lock_guard lock(mutex_);
  transactions_[transactionId] = listener;
}

void UdpMux::releaseTransaction(const std::string& transactionId) {
  std::lock_guard lock(mutex_);
  transactions_.erase(transactionId);
}

void UdpMux::release(Listener* listener) {
  std::lock_guard lock(mutex_);
  // The maps hold raw pointers, so a listener has to be released before it is destroyed.
  for (auto* map : {&ufrags_, &addresses_, &transactions_})
    for (auto it = map->begin(); it != map->end();) it = it->second == listener ? map->erase(it) : ++it;
}

bool UdpMux::sendTo(const Endpoint& to, const uint8_t* data, size_t size) {
  sockaddr_storage a;
  const unsigned n = to.toSockaddr(family_, a);
  // A size of zero means the address has no form for this socket's family.
  if (!n) return false;
  return ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&a), n) == ssize_t(size);
}

// The three are read one after another, so a datagram in progress may be in `received_` but not
// yet in the other two.
UdpMux::Counters UdpMux::counters() const { return {received_.load(), routed_.load(), dropped_.load()}; }

}  // namespace brv::rtc
