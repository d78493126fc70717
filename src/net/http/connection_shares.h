// The HTTP server's connections by share: a peer address, and on loopback
// one program (see net/peer_process.h). A share holds at most so many
// connections; when every worker is taken, the share holding the most ends
// its oldest connection that waits for a request, so a few peers holding
// idle or trickling connections never shut out a newcomer; when none of
// its connections waits for a request, the one of them that began waiting
// for a heavy call's turn last gives its wait up (answered busy), so a
// connection waiting for a turn counts against its own share only. Any
// thread.
//
// A connection is named by a number unique while it is counted: the HTTP
// server's is its socket descriptor, which makeRoom shuts down; a server
// that ends its connections itself names them as it likes and asks
// takeOldestWaiting which one to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brv::net::http {

class ConnectionShares {
 public:
  // Counts the connection `fd` against `share`; false (nothing counted)
  // when the share already holds `maxPerShare`.
  bool enter(int fd, const std::string& share, int maxPerShare);
  // Before the connection's descriptor is closed.
  void leave(int fd);
  // Whether the connection waits for its next request (or the head of it).
  void setWaiting(int fd, bool waiting);
  // While the connection's request waits for a heavy call's turn: `giveUp`
  // is set when the connection is to give its wait up for a newcomer (null:
  // it waits no more).
  void setWaitingForTurn(int fd, std::shared_ptr<std::atomic<bool>> giveUp);
  // Ends the reading and writing of the oldest waiting connection of the
  // share holding the most, when that share holds more than one, or else
  // has that share's last connection to wait for a turn give it up; true
  // when one was ended or told to.
  bool makeRoom();
  // The connection makeRoom would end for a newcomer: the oldest waiting
  // connection of the share holding the most, when that share holds more
  // than one; -1 when there is none. It counts as waiting no more; the
  // caller ends it, and it leaves when it is gone.
  int takeOldestWaiting();
  int count(const std::string& share);

 private:
  // The share holding the most, when it holds more than one; else null.
  const std::string* largestShareLocked() const;
  int takeOldestWaitingLocked();

  struct Entry {
    std::string share;
    bool waiting = true;
    std::uint64_t order = 0;
    std::shared_ptr<std::atomic<bool>> giveUp;  // while it waits for a turn
    std::uint64_t turnOrder = 0;
  };
  std::mutex mutex_;
  std::map<int, Entry> entries_;
  std::map<std::string, int> counts_;
  std::uint64_t next_ = 0;
};

// The share of the connection `fd`: its peer's address, with the program
// holding it for a loopback peer (its process id in `process`, 0 when none
// is told).
std::string shareOfSocket(int fd, long long* process = nullptr);

}  // namespace brv::net::http
