/*
 * Hands jobs to detached threads that pick a peer, not a job, from one line. A submitted job joins
 * its peer's own queue, and the peer's name stands in the line at most once and not while one of
 * its jobs runs. After a job the thread times it, marks or clears the peer as costly, and puts the
 * peer back in line if it has more. One mutex guards all this state and is not held while a job
 * runs.
 */
#include "net/xpath_pool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace brv::net {

namespace {

// The scheduling niceness of the query threads (a thread's own on Linux).
constexpr int kQueryNice = 10;

class QueryPool {
 public:
  QueryPool() {
    // The bound is inclusive: with kXPathThreads at 2, threads 0 and 1 serve every peer and thread
    // 2 is the cheap-only one.
    for (int i = 0; i <= kXPathThreads; ++i)
      std::thread([this, cheapOnly = i == kXPathThreads] {
        // Queries yield to the threads that serve, draw and mix.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kQueryNice);
        run(cheapOnly);
      }).detach();
  }

  void submit(const std::string& peer, std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Peer& p = peers_[peer];
      p.jobs.push_back(std::move(job));
      if (!p.running && !p.queued) {
        p.queued = true;
        turns_.push_back(peer);
      }
    }
    // A single wake-up could land on the cheap-only thread, which may pass over this peer and
    // sleep again, so all are woken.
    condition_.notify_all();
  }

 private:
  using Clock = std::chrono::steady_clock;

  struct Peer {
    std::deque<std::function<void()>> jobs;
    bool running = false;
    bool queued = false;  // in turns_
  };

  bool costly(const std::string& peer, Clock::time_point now) const {
    const auto it = costlyUntil_.find(peer);
    return it != costlyUntil_.end() && it->second > now;
  }

  // The first peer in line that this thread may serve.
  std::deque<std::string>::iterator next(bool cheapOnly) {
    const Clock::time_point now = Clock::now();
    for (auto it = turns_.begin(); it != turns_.end(); ++it)
      if (!cheapOnly || !costly(*it, now)) return it;
    return turns_.end();
  }

  void run(bool cheapOnly) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      std::deque<std::string>::iterator turn;
      // The iterator found by the predicate stays valid because the lock is held from there until
      // the erase.
      condition_.wait(lock, [&] { return (turn = next(cheapOnly)) != turns_.end(); });
      const std::string peer = std::move(*turn);
      turns_.erase(turn);
      Peer& p = peers_[peer];
      p.queued = false;
      p.running = true;
      // A peer in line has at least one job: submit adds the job before the turn, and a finished
      // peer is put back only with jobs left.
      std::function<void()> job = std::move(p.jobs.front());
      p.jobs.pop_front();
      lock.unlock();
      const Clock::time_point start = Clock::now();
      job();
      // Destroys what the job captured while the lock is still free, and inside the measured time.
      job = nullptr;
      const Clock::time_point end = Clock::now();
      lock.lock();
      if (end - start > kCostlyQuery) {
        if (costlyUntil_.size() >= 4096)
          std::erase_if(costlyUntil_, [&](const auto& e) { return e.second <= end; });
        costlyUntil_[peer] = end + kCostlyFor;
      } else {
        costlyUntil_.erase(peer);
      }
      // The entry is still there: no other thread can take or erase a peer that is running.
      Peer& after = peers_[peer];
      after.running = false;
      if (after.jobs.empty()) {
        peers_.erase(peer);
      } else {
        // Back of the line: every other waiting peer goes first.
        after.queued = true;
        turns_.push_back(peer);
        condition_.notify_all();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  std::map<std::string, Peer> peers_;
  std::deque<std::string> turns_;
  std::map<std::string, Clock::time_point> costlyUntil_;
};

}  // namespace

void runQuery(const std::string& peer, std::function<void()> job) {
  // Never destroyed: its threads wait for work until the process ends.
  static QueryPool* pool = new QueryPool;
  pool->submit(peer, std::move(job));
}

}  // namespace brv::net
