// The way back's store sharing its folder with the other processes that
// keep states in it: the instances of one data folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <set>

#include "app/wayback_store.h"

namespace brv {

namespace {

const char* const kWritersLock = "/writers.lock";

int openLock(const QString& path) {
  return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

std::optional<std::int64_t> fileSize(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

WaybackStore::~WaybackStore() {
  stopChecking();
  if (writersLock_ >= 0) ::close(writersLock_);
}

std::optional<WaybackStore::ManifestSeen> WaybackStore::manifestSeen(const QString& name) const {
  struct stat info {};
  if (::stat(QFile::encodeName(statesFolder() + "/" + name + ".json").constData(), &info) != 0)
    return std::nullopt;
  ManifestSeen seen;
  seen.inode = static_cast<std::uint64_t>(info.st_ino);
  seen.size = static_cast<std::int64_t>(info.st_size);
  seen.modifiedNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return seen;
}

void WaybackStore::rereadOtherWriters() {
  // Each manifest is written whole under its name (a new file renamed in
  // place), so one that another process wrote or replaced has a new file
  // number; the others are not read again.
  std::set<QString> onDisk;
  for (const QString& file : QDir(statesFolder()).entryList({"*.json"}, QDir::Files)) {
    const QString name = file.chopped(5);
    const std::optional<ManifestSeen> now = manifestSeen(name);
    if (!now || now->size == 0) continue;  // a name taken for a state still being written
    onDisk.insert(name);
    if (const auto it = seen_.find(name); it != seen_.end() && it->second == *now) continue;
    seen_[name] = *now;
    std::optional<State> read = stateOfManifest(name, statesFolder() + "/" + file, now->size);
    if (!read) continue;
    State fresh = std::move(*read);
    for (const std::string& p : fresh.parts) {
      ++partRefs_[p];
      if (!partBytes_.contains(p))
        if (const std::optional<std::int64_t> size = fileSize(partPath(p))) partBytes_[p] = *size;
    }
    for (const std::string& item : fresh.secrets) ++secretRefs_[item];
    // The state another process replaced: what it named counts no more.
    const auto same = std::find_if(states_.begin(), states_.end(),
                                   [&name](const State& s) { return s.name == name; });
    if (same != states_.end()) {
      for (const std::string& p : same->parts)
        if (const auto r = partRefs_.find(p); r != partRefs_.end() && --r->second == 0)
          partRefs_.erase(r);
      for (const std::string& item : same->secrets)
        if (const auto r = secretRefs_.find(item); r != secretRefs_.end() && --r->second == 0)
          secretRefs_.erase(r);
      states_.erase(same);
    }
    const auto at = std::upper_bound(
        states_.begin(), states_.end(), fresh,
        [](const State& a, const State& b) { return waybackNameBefore(a.name, b.name); });
    states_.insert(at, std::move(fresh));
  }
  // The states another process gave up.
  for (auto it = states_.begin(); it != states_.end();) {
    if (onDisk.contains(it->name)) {
      ++it;
      continue;
    }
    for (const std::string& p : it->parts)
      if (const auto r = partRefs_.find(p); r != partRefs_.end() && --r->second == 0)
        partRefs_.erase(r);
    for (const std::string& item : it->secrets)
      if (const auto r = secretRefs_.find(item); r != secretRefs_.end() && --r->second == 0)
        secretRefs_.erase(r);
    seen_.erase(it->name);
    it = states_.erase(it);
  }
}

void WaybackStore::removeParts(const std::vector<std::string>& hashes) {
  if (hashes.empty()) return;
  // Alone among the writers of every process, or not at all: a process
  // between its parts and its manifest may name any part it found here.
  const int lock = openLock(folder_ + kWritersLock);
  if (lock < 0) return;
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    return;
  }
  rereadOtherWriters();
  for (const std::string& hash : hashes) {
    if (partRefs_.contains(hash)) continue;
    QFile::remove(partPath(hash));
    partBytes_.erase(hash);
    forgetPart(hash);
  }
  ::close(lock);  // lets the lock go
}

void WaybackStore::holdWriters(bool hold) {
  if (writersLock_ < 0) writersLock_ = openLock(folder_ + kWritersLock);
  if (writersLock_ < 0) return;
  // A removal holds the lock alone for as long as it removes files.
  while (::flock(writersLock_, hold ? LOCK_SH : LOCK_UN) != 0 && errno == EINTR) {
  }
}

}  // namespace brv
