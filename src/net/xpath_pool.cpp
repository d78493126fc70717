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
    for (int i = 0; i < kXPathThreads; ++i)
      std::thread([this] {
        // Queries yield to the threads that serve, draw and mix.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kQueryNice);
        run();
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
    condition_.notify_one();
  }

 private:
  struct Peer {
    std::deque<std::function<void()>> jobs;
    bool running = false;
    bool queued = false;  // in turns_
  };

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      condition_.wait(lock, [this] { return !turns_.empty(); });
      const std::string peer = std::move(turns_.front());
      turns_.pop_front();
      Peer& p = peers_[peer];
      p.queued = false;
      p.running = true;
      std::function<void()> job = std::move(p.jobs.front());
      p.jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      Peer& after = peers_[peer];
      after.running = false;
      if (after.jobs.empty()) {
        peers_.erase(peer);
      } else {
        // Back of the line: every other waiting peer goes first.
        after.queued = true;
        turns_.push_back(peer);
        condition_.notify_one();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  std::map<std::string, Peer> peers_;
  std::deque<std::string> turns_;
};

}  // namespace

void runQuery(const std::string& peer, std::function<void()> job) {
  // Never destroyed: its threads wait for work until the process ends.
  static QueryPool* pool = new QueryPool;
  pool->submit(peer, std::move(job));
}

}  // namespace brv::net
