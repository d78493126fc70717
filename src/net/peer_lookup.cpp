/*
 * Callers queue jobs under the mutex, and one worker thread takes the whole queue at a time,
 * resolves it in a single call and runs the callbacks.
 */
#include "net/peer_lookup.h"

#include <vector>

namespace brv::net {

PeerLookup::PeerLookup() : thread_([this] { run(); }) {}

PeerLookup::~PeerLookup() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void PeerLookup::find(LoopbackConnection connection, Done done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({connection, std::move(done)});
  }
  wake_.notify_one();
}

void PeerLookup::run() {
  for (;;) {
    std::deque<Job> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      // Taking the queue by swap leaves the mutex free during the slow look and the callbacks, so
      // find() never waits for them and a callback may itself call find().
      batch.swap(jobs_);
    }
    std::vector<LoopbackConnection> connections;
    connections.reserve(batch.size());
    for (const Job& job : batch) connections.push_back(job.connection);
    const std::vector<qint64> pids = localPeerProcesses(connections);
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(pids[i]);
  }
}

}  // namespace brv::net
