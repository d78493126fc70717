// Finds the programs holding loopback connections on a thread of its own,
// so that the server that asked goes on answering its clients meanwhile.
// What waits when a look starts is found in that one look through the
// processes (net/peer_process.h), however many connections wait.
#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "net/peer_process.h"

namespace brv::net {

class PeerLookup {
 public:
  // Runs on the lookup's thread with the process id (0 when not told).
  using Done = std::function<void(qint64 pid)>;

  PeerLookup();
  // Waits for the look under way; what still waits is dropped unanswered.
  ~PeerLookup();
  PeerLookup(const PeerLookup&) = delete;
  PeerLookup& operator=(const PeerLookup&) = delete;

  // Any thread.
  void find(LoopbackConnection connection, Done done);

 private:
  struct Job {
    LoopbackConnection connection;
    Done done;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace brv::net
