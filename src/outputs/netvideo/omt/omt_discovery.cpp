/*
 * Keeps a shared list of source addresses fresh from a background thread and hands out copies of
 * it. omtSources starts the thread under the mutex, poll replaces the list and signals pollDone,
 * and stopDiscovery ends the thread so that a later request can start another.
 */
#include "outputs/netvideo/omt/omt_discovery.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "outputs/netvideo/omt/omt_loader.h"

namespace brv::omt {

namespace {

struct Discovery {
  std::mutex mutex;
  std::vector<std::string> list;
  std::thread thread;
  std::atomic<bool> stop{false};
  bool running = false;
  bool polled = false;  // one poll finished since the start
  std::condition_variable pollDone;
};

Discovery& discovery() {
  static auto* d = new Discovery;  // never destroyed: the thread may outlive statics
  return *d;
}

void poll(const Lib* lib) {
  Discovery& d = discovery();
  while (!d.stop) {
    std::int32_t count = 0;
    const char** found = lib->discovery_getaddresses(&count);
    std::vector<std::string> fresh;
    for (std::int32_t i = 0; found && i < count; ++i)
      if (found[i]) fresh.emplace_back(found[i]);
    std::stable_sort(fresh.begin(), fresh.end(), [](const std::string& a, const std::string& b) {
      return QString::compare(QString::fromUtf8(a.c_str()), QString::fromUtf8(b.c_str()), Qt::CaseInsensitive) < 0;
    });
    {
      // The library call and the sort run before the lock is taken, so readers wait only for the
      // swap.
      std::lock_guard lock(d.mutex);
      d.list = std::move(fresh);
      d.polled = true;
    }
    d.pollDone.notify_all();
    // Slept in ten slices of 100 ms, so a stop request is noticed within one slice.
    for (int i = 0; i < 10 && !d.stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

void stopDiscovery() {
  Discovery& d = discovery();
  std::thread thread;
  {
    std::lock_guard lock(d.mutex);
    if (!d.running) return;
    d.running = false;
    // Moved out here and joined after the lock is released; poll takes the same mutex, so joining
    // under it could deadlock.
    thread = std::move(d.thread);
  }
  d.stop = true;
  if (thread.joinable()) thread.join();
  d.stop = false;
}

bool waitForFirstPoll(int ms) {
  Discovery& d = discovery();
  std::unique_lock lock(d.mutex);
  if (!d.running) return false;
  return d.pollDone.wait_for(lock, std::chrono::milliseconds(ms), [&] { return d.polled; });
}

}  // namespace brv::omt

namespace brv {

std::vector<std::string> omtSources() {
  const omt::Lib* lib = omt::lib();
  if (!lib) return {};
  omt::Discovery& d = omt::discovery();
  std::lock_guard lock(d.mutex);
  if (!d.running) {
    d.running = true;
    d.polled = false;
    d.thread = std::thread(omt::poll, lib);
  }
  // Returned without waiting: the first call can give an empty list, and after a restart the
  // previous run's list stays until the next poll.
  return d.list;
}

}  // namespace brv
