/*
 * Keeps two maps in step under one mutex: the entries by connection number, and a count for each
 * share that has connections. A connection goes through enter, then setWaiting and
 * setWaitingForTurn as its state changes, then leave; the last three do nothing for a number that
 * is not entered. One counter, next_, stamps both arrivals and waits for a turn, so a lower stamp
 * is older. The functions ending in Locked expect the caller to hold the mutex, which cannot be
 * locked twice by one thread.
 */
#include "net/http/connection_shares.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QHostAddress>
#include <QString>

#include "net/peer_process.h"

namespace brv::net::http {

bool ConnectionShares::enter(int fd, const std::string& share, int maxPerShare) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Looking the share up creates a zero count for a new one, so a refusal under a limit of zero or
  // less has to erase it again.
  int& held = counts_[share];
  if (held >= maxPerShare) {
    if (held == 0) counts_.erase(share);
    return false;
  }
  ++held;
  Entry& entry = entries_[fd];
  entry = Entry{};
  entry.share = share;
  entry.order = ++next_;
  return true;
}

void ConnectionShares::leave(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(fd);
  if (it == entries_.end()) return;
  // The count goes down before the entry is erased, because the share's name is read from that
  // entry.
  if (--counts_[it->second.share] <= 0) counts_.erase(it->second.share);
  entries_.erase(it);
}

void ConnectionShares::setWaiting(int fd, bool waiting) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(fd);
  if (it != entries_.end()) it->second.waiting = waiting;
}

void ConnectionShares::setWaitingForTurn(int fd, std::shared_ptr<std::atomic<bool>> giveUp) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(fd);
  if (it == entries_.end()) return;
  it->second.giveUp = std::move(giveUp);
  it->second.turnOrder = ++next_;
}

const std::string* ConnectionShares::largestShareLocked() const {
  const std::string* most = nullptr;
  // Starting at 1 leaves out shares with a single connection, and the strict comparison keeps the
  // first name on a tie: counts a=1, b=3, c=3 give b. The result points to a key of counts_, so it
  // holds only under the mutex.
  int mostCount = 1;
  for (const auto& [share, n] : counts_)
    if (n > mostCount) {
      most = &share;
      mostCount = n;
    }
  return most;
}

int ConnectionShares::takeOldestWaitingLocked() {
  const std::string* most = largestShareLocked();
  if (!most) return -1;
  int victim = -1;
  std::uint64_t order = 0;
  for (const auto& [key, entry] : entries_)
    if (entry.share == *most && entry.waiting && (victim < 0 || entry.order < order)) {
      victim = key;
      order = entry.order;
    }
  // With the flag cleared, the next call picks another connection while this one is still ending;
  // its count stays until leave.
  if (victim >= 0) entries_[victim].waiting = false;
  return victim;
}

int ConnectionShares::takeOldestWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return takeOldestWaitingLocked();
}

bool ConnectionShares::makeRoom() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int victim = takeOldestWaitingLocked();
  if (victim >= 0) {
    // The descriptor stays open until its worker leaves, so it is still
    // this connection's.
    ::shutdown(victim, SHUT_RDWR);
    return true;
  }
  // None of the biggest share's connections waits for a request: the last
  // of them to wait for a turn gives it up, answers busy and ends its
  // connection.
  const std::string* most = largestShareLocked();
  if (!most) return false;
  Entry* waiter = nullptr;
  for (auto& [fd, entry] : entries_)
    if (entry.share == *most && entry.giveUp && (!waiter || entry.turnOrder > waiter->turnOrder))
      waiter = &entry;
  if (!waiter) return false;
  // The release store pairs with the acquire load in the wait of HttpServer::serveApi. Dropping
  // the pointer makes a further call choose the next waiter.
  waiter->giveUp->store(true, std::memory_order_release);
  waiter->giveUp.reset();
  return true;
}

int ConnectionShares::count(const std::string& share) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = counts_.find(share);
  return it == counts_.end() ? 0 : it->second;
}

std::string shareOfSocket(int fd, long long* process) {
  if (process) *process = 0;
  sockaddr_in peer{}, local{};
  socklen_t length = sizeof peer;
  // A peer that cannot be read or is not IPv4 gets the empty share and process 0.
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      peer.sin_family != AF_INET)
    return {};
  length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  const QString address = QString::fromLatin1(text);
  // QHostAddress takes an IPv4 number in host byte order, hence ntohl.
  const qint64 pid =
      QHostAddress(address).isLoopback()
          ? localPeerProcess({QHostAddress(ntohl(peer.sin_addr.s_addr)), ntohs(peer.sin_port),
                              QHostAddress(ntohl(local.sin_addr.s_addr)), ntohs(local.sin_port)})
          : 0;
  if (process) *process = pid;
  return shareKey(address, pid).toStdString();
}

}  // namespace brv::net::http
