// The way back's store: the background check of its parts (the rest of
// the store is in store.cpp).
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "app/wayback/store.h"

namespace brv {

std::size_t WaybackStore::checkParts(std::chrono::milliseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  std::size_t found = 0;
  std::size_t looked = 0;
  while (!stopping_) {
    std::string hash;
    DiskStamp stamp;
    QString path;
    {
      std::lock_guard lock(lock_);
      // One round of the parts at most in one call.
      if (looked >= stamps_.size()) break;
      while (!unvouched_.empty() && hash.empty()) {
        std::string next = std::move(unvouched_.back());
        unvouched_.pop_back();
        if (stamps_.contains(next) && !harmed_.contains(next)) hash = std::move(next);
      }
      if (hash.empty()) {
        auto it = stamps_.upper_bound(checkedUpTo_);
        if (it == stamps_.end()) it = stamps_.begin();
        checkedUpTo_ = it->first;
        hash = it->first;
      }
      stamp = stamps_[hash];
      path = partPath(hash);
    }
    ++looked;
    const std::optional<DiskStamp> before = diskStampOf(path);
    const bool whole = before && fileHashIs(path, hash, &stopping_);
    if (stopping_) break;
    {
      std::lock_guard lock(lock_);
      const auto now = stamps_.find(hash);
      const std::optional<DiskStamp> after = diskStampOf(path);
      // A writer that put the part again meanwhile wrote it anew, and a
      // file that changed while it was read was not read whole: what was
      // hashed is not what is there.
      if (now != stamps_.end() && now->second == stamp && !harmed_.contains(hash) &&
          before == after) {
        if (!whole) {
          noteHarm(hash, after ? Harm::Changed : Harm::Missing);
          ++found;
        } else if (*after != stamp) {
          // Whole under another time or inode (touched, copied): vouched
          // for as it is now.
          now->second = *after;
          index_.append(hash, *after);
        }
      }
    }
    if (std::chrono::steady_clock::now() >= until) break;
  }
  return found;
}

void WaybackStore::checkInBackground(std::chrono::milliseconds every,
                                     std::chrono::milliseconds budget) {
  std::lock_guard lock(checkLock_);
  if (checker_.joinable() || stopping_) return;
  checker_ = std::thread([this, every, budget] {
    pthread_setname_np(pthread_self(), "wayback-check");
    // Behind the program's own work: it only reads what is kept.
    const auto tid = static_cast<id_t>(::gettid());
    ::setpriority(PRIO_PROCESS, tid, std::min(::getpriority(PRIO_PROCESS, tid) + 10, 19));
    // A part begun is hashed whole: what a round ran over its share is
    // taken off the next ones.
    std::chrono::steady_clock::duration owed{};
    std::unique_lock wait(checkLock_);
    // At once only for parts the open could not vouch for: a start is
    // busy enough.
    bool unvouched = false;
    {
      std::lock_guard lock(lock_);
      unvouched = !unvouched_.empty();
    }
    if (!unvouched) checkWake_.wait_for(wait, every, [this] { return stopping_.load(); });
    while (!stopping_) {
      wait.unlock();
      if (owed < budget) {
        const auto started = std::chrono::steady_clock::now();
        const auto share = std::chrono::duration_cast<std::chrono::milliseconds>(budget - owed);
        checkParts(share);
        owed = std::max(owed + (std::chrono::steady_clock::now() - started) - budget,
                        std::chrono::steady_clock::duration{});
      } else {
        owed -= budget;
      }
      wait.lock();
      checkWake_.wait_for(wait, every, [this] { return stopping_.load(); });
    }
  });
}

}  // namespace brv
