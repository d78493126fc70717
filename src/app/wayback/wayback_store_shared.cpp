// The way back's store sharing its folder with the other processes that
// keep states in it: the instances of one data folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>

#include "app/wayback/tally.h"
#include "app/wayback/wayback_store.h"

namespace brv {

namespace {

const char* const kWritersLock = "/writers.lock";
// How often the end of a write that frees nothing reads the manifests
// other processes wrote again.
constexpr std::chrono::seconds kRereadEvery{1};

int openLock(const QString& path) {
  return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                0600);
}

// A file's number, size and modification time.
std::tuple<std::uint64_t, std::int64_t, std::int64_t> identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::optional<std::int64_t> fileSize(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace

WaybackStore::~WaybackStore() {
  stopChecking();
  if (writersLock_ >= 0) ::close(writersLock_);
  if (removerLock_ >= 0) ::close(removerLock_);
}

std::optional<WaybackStore::ManifestSeen> WaybackStore::manifestSeen(const QString& name) const {
  struct stat info {};
  if (::lstat(QFile::encodeName(statesFolder() + "/" + name + ".json").constData(), &info) != 0)
    return std::nullopt;
  ManifestSeen seen;
  std::tie(seen.inode, seen.size, seen.modifiedNs) = identityOf(info);
  return seen;
}

void WaybackStore::forgetNames(const State& state, std::vector<std::string>* unnamed) {
  for (const std::string& p : state.parts)
    if (const auto r = partRefs_.find(p); r != partRefs_.end() && --r->second == 0) {
      partRefs_.erase(r);
      unnamed_.insert(p);
      if (unnamed) unnamed->push_back(p);
    }
  for (const std::string& item : state.secrets)
    if (const auto r = secretRefs_.find(item); r != secretRefs_.end() && --r->second == 0)
      secretRefs_.erase(r);
}
std::optional<WaybackStore::Listing> WaybackStore::listManifests() const {
  // Each manifest is written whole under its name (a new file renamed in
  // place), so one that another process wrote or replaced has a new file
  // number; the others are not read again.
  // The folder is walked by its entries, each looked at once: a store of
  // a thousand states is listed in about a millisecond.
  // Its own folder only: a link in its place is not followed.
  const int folderFd = ::open(QFile::encodeName(statesFolder()).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd < 0) return std::nullopt;
  DIR* folder = ::fdopendir(folderFd);
  if (!folder) {
    ::close(folderFd);
    return std::nullopt;
  }
  Listing listing;
  while (const dirent* entry = ::readdir(folder)) {
    const std::size_t length = std::strlen(entry->d_name);
    if (length <= 5 || std::strcmp(entry->d_name + length - 5, ".json") != 0) continue;
    struct stat info {};
    // An empty one is a name taken for a state still being written.
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || info.st_size == 0)
      continue;
    ManifestSeen now;
    std::tie(now.inode, now.size, now.modifiedNs) = identityOf(info);
    listing.emplace_back(QFile::decodeName(entry->d_name).chopped(5), now);
  }
  ::closedir(folder);
  return listing;
}

void WaybackStore::rereadOtherWriters(std::vector<std::string>* unnamed,
                                      const std::optional<Listing>* listed) {
  const std::optional<Listing> now = listed ? std::optional<Listing>() : listManifests();
  const std::optional<Listing>& listing = listed ? *listed : now;
  if (!listing) return;
  std::set<QString> onDisk;
  for (const auto& [name, seenNow] : *listing) {
    // A state this store gave up whose manifest is on its way out.
    if (manifestsDue_.contains(name) || manifestsGoing_.contains(name)) continue;
    onDisk.insert(name);
    if (const auto it = seen_.find(name); it != seen_.end() && it->second == seenNow) continue;
    seen_[name] = seenNow;
    std::optional<State> read =
        stateOfManifest(name, statesFolder() + "/" + name + ".json", seenNow.size);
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
      forgetNames(*same, unnamed);
      states_.erase(same);
    }
    const auto at = std::upper_bound(
        states_.begin(), states_.end(), fresh,
        [](const State& a, const State& b) { return waybackNameBefore(a.name, b.name); });
    states_.insert(at, std::move(fresh));
    ++listing_;
  }
  // The states another process gave up; one kept since the folder was
  // listed is on disk still.
  for (auto it = states_.begin(); it != states_.end();) {
    if (onDisk.contains(it->name) || (listed && manifestSeen(it->name))) {
      ++it;
      continue;
    }
    forgetNames(*it, unnamed);
    seen_.erase(it->name);
    it = states_.erase(it);
    ++listing_;
  }
}

void WaybackStore::removeGone() {
  const std::lock_guard pass(removalLock_);
  // The manifests of the states given up go whoever else is at work: each
  // was this store's, and its state is no longer listed.
  std::vector<QString> manifests;
  {
    const std::lock_guard lock(lock_);
    for (const QString& name : manifestsDue_) {
      manifestsGoing_.insert(name);
      manifests.push_back(name);
    }
    manifestsDue_.clear();
  }
  for (const QString& name : manifests) removeStoreFile(statesFolder() + "/" + name + ".json");
  if (!manifests.empty()) {
    {
      const std::lock_guard lock(lock_);
      for (const QString& name : manifests) manifestsGoing_.erase(name);
    }
    manifestsGone_.notify_all();
  }
  // The parts go alone among the writers of every process, or not at all:
  // a process between its parts and its manifest may name any part it
  // found here. A Writing scope of this process that begins meanwhile
  // waits for the lock, so it finds the parts that go already gone.
  // With no part that may be named by no state and no state given up,
  // there is nothing to remove: the folder is read again for other
  // processes' states at most once a second, not at the end of every
  // write (a walk of every manifest).
  {
    const std::lock_guard lock(lock_);
    if (unnamed_.empty() && !givenUp_ && std::chrono::steady_clock::now() - reread_ < kRereadEvery)
      return;
  }
  if (removerLock_ < 0) removerLock_ = openLock(folder_ + kWritersLock);
  if (removerLock_ < 0 || ::flock(removerLock_, LOCK_EX | LOCK_NB) != 0) return;
  // Listed before the store's lock is taken: no writer of any process is
  // at work while the removal holds the writers' lock alone.
  const std::optional<Listing> listing = listManifests();
  std::vector<std::string> parts;
  {
    const std::lock_guard lock(lock_);
    rereadOtherWriters(nullptr, &listing);
    reread_ = std::chrono::steady_clock::now();
    givenUp_ = false;
    for (const std::string& hash : unnamed_)
      if (!partRefs_.contains(hash) && partBytes_.contains(hash)) parts.push_back(hash);
    unnamed_.clear();
    for (const std::string& hash : parts) {
      partBytes_.erase(hash);
      forgetPart(hash);
    }
    // Parts found missing that no state names any more.
    std::erase_if(harmed_, [this](const auto& h) {
      return !partRefs_.contains(h.first) && !partBytes_.contains(h.first);
    });
  }
  for (const std::string& hash : parts) removeStoreFile(partPath(hash));
  while (::flock(removerLock_, LOCK_UN) != 0 && errno == EINTR) {
  }
}

void WaybackStore::holdWriters(bool hold) {
  if (writersLock_ < 0) writersLock_ = openLock(folder_ + kWritersLock);
  if (writersLock_ < 0) return;
  // A removal holds the lock alone for as long as it removes files.
  while (::flock(writersLock_, hold ? LOCK_SH : LOCK_UN) != 0 && errno == EINTR) {
  }
}

}  // namespace brv
