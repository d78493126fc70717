/*
 * Keeps a list of network sources fresh on one background thread and answers lookups from that
 * list. The thread replaces the whole list after each wait, and readers copy what they need under
 * the same mutex. Starting is idempotent, and stopping joins the thread but leaves the last list
 * readable.
 */
#include "outputs/netvideo/ndi/ndi_discovery.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "outputs/netvideo/ndi/ndi_loader.h"

namespace brv::ndi {

namespace {

struct Discovery {
  std::mutex mutex;
  std::vector<FoundSource> list;
  std::thread thread;
  std::atomic<bool> stop{false};
  bool running = false;
  bool listed = false;  // one pass finished since the start
  std::condition_variable passed;
};

Discovery& discovery() {
  static auto* d = new Discovery;  // never destroyed: threads may outlive statics
  return *d;
}

void discover(const Lib* lib) {
  Discovery& d = discovery();
  find_create_t settings;
  settings.show_local_sources = true;
  find_instance_t finder = lib->find_create_v2(&settings);
  if (!finder) return;
  while (!d.stop) {
    // The wait is bounded so that the loop looks at the stop flag about twice a second even when
    // no source changes.
    lib->find_wait_for_sources(finder, 500);
    std::uint32_t count = 0;
    const source_t* found = lib->find_get_current_sources(finder, &count);
    std::vector<FoundSource> fresh;
    for (std::uint32_t i = 0; found && i < count; ++i)
      if (found[i].p_ndi_name)
        fresh.push_back({found[i].p_ndi_name, found[i].p_url_address ? found[i].p_url_address : ""});
    // The fresh list is built before the lock is taken, so readers wait only for the swap.
    std::lock_guard lock(d.mutex);
    d.list = std::move(fresh);
    d.listed = true;
    d.passed.notify_all();
  }
  lib->find_destroy(finder);
}

}  // namespace

void startDiscovery() {
  const Lib* l = lib();
  if (!l) return;
  Discovery& d = discovery();
  std::lock_guard lock(d.mutex);
  if (d.running) return;
  d.running = true;
  // An old list may still be there after a restart; clearing this makes waitForFirstPass wait for
  // a new pass.
  d.listed = false;
  d.thread = std::thread(discover, l);
}

void stopDiscovery() {
  Discovery& d = discovery();
  std::thread thread;
  {
    std::lock_guard lock(d.mutex);
    if (!d.running) return;
    d.running = false;
    // The thread is taken out under the lock but joined outside it, because discover needs the
    // mutex to finish its pass.
    thread = std::move(d.thread);
  }
  d.stop = true;
  if (thread.joinable()) thread.join();
  // Cleared only after the join, otherwise the old thread could miss the request; a later start
  // needs it false.
  d.stop = false;
}

bool waitForFirstPass(int ms) {
  Discovery& d = discovery();
  std::unique_lock lock(d.mutex);
  if (!d.running) return false;
  return d.passed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return d.listed; });
}

std::string urlOf(const std::string& name) {
  Discovery& d = discovery();
  std::lock_guard lock(d.mutex);
  for (const FoundSource& s : d.list)
    if (s.name == name) return s.url;
  return {};
}

}  // namespace brv::ndi

namespace brv {

std::vector<std::string> ndiSources() {
  // Called before the lock below, since it takes the same mutex, which is not recursive.
  ndi::startDiscovery();
  std::vector<std::string> names;
  {
    ndi::Discovery& d = ndi::discovery();
    std::lock_guard lock(d.mutex);
    for (const ndi::FoundSource& s : d.list) names.push_back(s.name);
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
  return names;
}

}  // namespace brv
