// The way back's store: the background check of its parts (the rest of
// the store is in wayback_store.cpp).
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <algorithm>

#include "app/wayback/part_index.h"
#include "app/wayback/wayback_store.h"

namespace brv {

bool WaybackStore::queueForCheck(const std::vector<std::string>& parts) {
  const auto now = std::chrono::steady_clock::now();
  bool any = false;
  // Pushed last, taken first: the newest state's parts before those queued
  // for older ones.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    const std::string& hash = *it;
    if (!stamps_.contains(hash) || harmed_.contains(hash) || queued_.contains(hash)) continue;
    const auto hashed = hashedAt_.find(hash);
    if (hashed != hashedAt_.end() && now - hashed->second < checkEvery_) continue;
    unvouched_.push_back(hash);
    queued_.insert(hash);
    any = true;
  }
  return any;
}

void WaybackStore::wakeChecker() {
  {
    std::lock_guard lock(checkLock_);
    woken_ = true;
  }
  checkWake_.notify_all();
}

void WaybackStore::setRewriter(
    std::function<std::optional<QByteArray>(const std::string& hash)> rewriter) {
  std::lock_guard lock(lock_);
  rewriter_ = std::move(rewriter);
}

void WaybackStore::rewriteFromMemory(const std::string& hash) {
  std::function<std::optional<QByteArray>(const std::string&)> rewriter;
  {
    std::lock_guard lock(lock_);
    rewriter = rewriter_;
  }
  if (!rewriter) return;
  const std::optional<QByteArray> bytes = rewriter(hash);
  if (!bytes ||
      QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex().toStdString() != hash)
    return;
  const Writing writing(*this);
  QString why;
  if (put(*bytes, &why).empty())
    qWarning("Way back: the part %s could not be written again: %s", hash.substr(0, 12).c_str(),
             qPrintable(why));
}

std::size_t WaybackStore::checkParts(std::chrono::milliseconds budget, bool onlyQueued) {
  const auto until = std::chrono::steady_clock::now() + budget;
  std::size_t found = 0;
  std::size_t looked = 0;
  std::vector<std::string> damaged;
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
        queued_.erase(next);
        if (stamps_.contains(next) && !harmed_.contains(next)) hash = std::move(next);
      }
      if (hash.empty()) {
        if (onlyQueued) break;
        auto it = stamps_.upper_bound(checkedUpTo_);
        if (it == stamps_.end()) it = stamps_.begin();
        checkedUpTo_ = it->first;
        hash = it->first;
      }
      stamp = stamps_[hash];
      path = partPath(hash);
    }
    ++looked;
    // Read through one descriptor, stamped by it: what is judged is the
    // file that was read, not whatever the name leads to before or after
    // (a part removed and written again meanwhile, under the inode the
    // first file left free and a time of the same tick, shows the stamp it
    // had while the read found no file), and a read that failed (no
    // descriptor left, an interrupted or failing disk) is no change.
    using Found = PartFileRead::Found;
    const PartFileRead read = readPartFile(path, hash, &stopping_);
    if (stopping_) break;
    {
      std::lock_guard lock(lock_);
      const auto now = stamps_.find(hash);
      const std::optional<DiskStamp> after = diskStampOf(path);
      // A writer that put the part again meanwhile wrote it anew, and a
      // read that failed tells nothing of the bytes (the next round reads
      // it again). Bytes that differ are the part's only while its name
      // still leads to the file read; a file missing, only while it still
      // is, as the stamp of the part says no one removed it.
      const bool judged = now != stamps_.end() && now->second == stamp && !harmed_.contains(hash);
      if (judged && read.found == Found::Missing && !after) {
        noteHarm(hash, Harm::Missing);
        damaged.push_back(hash);
        ++found;
      } else if (judged && read.found == Found::Differs && after == read.stamp) {
        noteHarm(hash, Harm::Changed);
        damaged.push_back(hash);
        ++found;
      } else if (judged && read.found == Found::Whole && after == read.stamp) {
        noteHashed(hash);
        if (read.stamp != stamp) {
          // Whole under another time or inode (touched, copied):
          // vouched for as it is now.
          now->second = read.stamp;
          queueIndex(hash, read.stamp);
        }
      }
    }
    flushIndex();
    if (std::chrono::steady_clock::now() >= until) break;
  }
  // What the show in memory still holds is written again at once: the
  // states that name it read whole again without waiting for the next
  // state that names it.
  for (const std::string& hash : damaged)
    if (!stopping_) rewriteFromMemory(hash);
  return found;
}

void WaybackStore::checkInBackground(std::chrono::milliseconds every,
                                     std::chrono::milliseconds budget) {
  std::lock_guard lock(checkLock_);
  if (checker_.joinable() || stopping_) return;
  {
    std::lock_guard state(lock_);
    checkEvery_ = every;
  }
  checker_ = std::thread([this, every, budget] {
    pthread_setname_np(pthread_self(), "wayback-check");
    // Behind the program's own work: it only reads what is kept.
    const auto tid = static_cast<id_t>(::gettid());
    ::setpriority(PRIO_PROCESS, tid, std::min(::getpriority(PRIO_PROCESS, tid) + 10, 19));
    using Clock = std::chrono::steady_clock;
    // Within `budget` per `every`, the rounds and the parts commits queued
    // together; a part begun is hashed whole, and what a share ran over is
    // taken off the next.
    Clock::duration spent{};
    Clock::time_point windowStart = Clock::now();
    // At once only for parts the open could not vouch for: a start is
    // busy enough.
    bool unvouched = false;
    {
      std::lock_guard state(lock_);
      unvouched = !unvouched_.empty();
    }
    Clock::time_point nextRound = unvouched ? Clock::now() : Clock::now() + every;
    std::unique_lock wait(checkLock_);
    while (!stopping_) {
      checkWake_.wait_until(wait, nextRound,
                            [&] { return stopping_.load() || (woken_ && spent < budget); });
      if (stopping_) break;
      const Clock::time_point now = Clock::now();
      if (now - windowStart >= every) {
        spent = std::max(spent - Clock::duration(budget), Clock::duration{});
        windowStart = now;
      }
      const bool round = now >= nextRound;
      woken_ = false;
      wait.unlock();
      if (spent < budget) {
        const Clock::time_point started = Clock::now();
        checkParts(std::chrono::duration_cast<std::chrono::milliseconds>(budget - spent), !round);
        spent += Clock::now() - started;
      }
      wait.lock();
      if (round) nextRound = Clock::now() + every;
    }
  });
}

}  // namespace brv
