// The temporary files a stop left in the way back's store. A whole file is
// written new beside its name and renamed over it (wayback_store_files.h), and a
// probe of the folders writes a small file of its own and removes it: a
// kill between the two steps leaves the new file, which nothing else ever
// reads or removes.
//
// Only the store's own are removed: plain files (a link or anything else
// of such a name is left and logged), by the names the store itself makes
// for its own files, in its own folders (opened without following a
// link). Another instance on the same data folder may be writing one:
// a file is removed once its writer is gone for certain (no process of
// that number, or this process and a number it never gave) and it has not
// changed for a minute, which leaves a writer of another process-number
// space sharing the folder the time a write takes; else once nothing has
// changed it for an hour, longer than any write of the store takes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>

#include "app/wayback/wayback_store.h"
#include "app/wayback/wayback_store_files.h"

namespace brv {

namespace {

constexpr std::time_t kGoneWriterSettleSeconds = 60;
constexpr std::time_t kAnyWriterSeconds = 60 * 60;

// The writer of a leftover: its process, and its new file's number (0 for
// a probe's file, which has none).
struct Writer {
  long long pid = 0;
  unsigned long long number = 0;
};

// A probe's file, as probeWrites names it: ".probe-<pid>".
std::optional<long long> probeWriter(const QString& file) {
  static const QRegularExpression named("^\\.probe-([1-9][0-9]{0,17})$");
  const QRegularExpressionMatch match = named.match(file);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toLongLong();
}

bool isHashIn(const QString& name, const QString& folder) {
  static const QRegularExpression hash("^[0-9a-f]{64}$");
  return name.startsWith(folder) && hash.match(name).hasMatch();
}

// Which names of one folder are the store's own temporary files.
using OwnName = std::function<std::optional<Writer>(const QString& file)>;

// A new file made for a name `target` accepts, or (where `probes`) a
// probe's file or a new file made for one.
OwnName newFilesFor(std::function<bool(const QString&)> target, bool probes) {
  return [target = std::move(target), probes](const QString& file) -> std::optional<Writer> {
    if (probes)
      if (const std::optional<long long> pid = probeWriter(file)) return Writer{*pid, 0};
    const std::optional<StoreNewFile> made = storeNewFileOf(file);
    if (!made) return std::nullopt;
    if (target(made->name) || (probes && probeWriter(made->name)))
      return Writer{made->pid, made->number};
    return std::nullopt;
  };
}

struct Sweep {
  std::time_t now = std::time(nullptr);
  int removed = 0;
  int failed = 0;
  int lastError = 0;
};

// Removes the leftovers of the folder open as `dirFd` (`path` for the log).
void sweep(int dirFd, const QString& path, const OwnName& own, Sweep& done) {
  const int listFd = ::dup(dirFd);
  if (listFd < 0) return;
  DIR* folder = ::fdopendir(listFd);
  if (!folder) {
    ::close(listFd);
    return;
  }
  // The copy shares its place in the listing with `dirFd`.
  ::rewinddir(folder);
  while (const dirent* entry = ::readdir(folder)) {
    // Every name the store gives a temporary file starts with a dot.
    if (entry->d_name[0] != '.') continue;
    const QString file = QFile::decodeName(entry->d_name);
    const std::optional<Writer> writer = own(file);
    if (!writer) continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode)) {
      qWarning("Way back: %s/%s is no file of the store's (a link or another kind) and is left",
               qPrintable(path), entry->d_name);
      continue;
    }
    const std::time_t age = done.now - info.st_mtim.tv_sec;
    const bool leftover =
        age >= kAnyWriterSeconds ||
        (age >= kGoneWriterSettleSeconds && storeWriterGone(writer->pid, writer->number));
    if (!leftover) continue;
    // Removes the name itself: a link put in its place since is no
    // further than this folder.
    if (::unlinkat(dirFd, entry->d_name, 0) == 0 || errno == ENOENT) {
      ++done.removed;
    } else {
      ++done.failed;
      done.lastError = errno;
    }
  }
  ::closedir(folder);
}

// The store's folder `name` within the folder open as `parentFd`, itself
// a folder (not a link); -1 when it is not.
int openFolderIn(int parentFd, const char* name) {
  return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

void WaybackStore::removeLeftovers() {
  const int top = ::open(QFile::encodeName(folder_).constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top < 0) return;
  Sweep done;
  sweep(top, folder_, newFilesFor([](const QString& name) { return name == "index"; }, false),
        done);
  if (const int states = openFolderIn(top, "states"); states >= 0) {
    sweep(states, statesFolder(), newFilesFor(ownManifestName, true), done);
    ::close(states);
  }
  if (const int parts = openFolderIn(top, "parts"); parts >= 0) {
    const QString partsPath = folder_ + "/parts";
    sweep(parts, partsPath, newFilesFor([](const QString&) { return false; }, true), done);
    // Each part's folder, named by the first two characters of the hashes
    // it holds.
    const int listFd = ::dup(parts);
    if (DIR* folder = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
      ::rewinddir(folder);
      static const QRegularExpression twoHex("^[0-9a-f]{2}$");
      while (const dirent* entry = ::readdir(folder)) {
        const QString sub = QFile::decodeName(entry->d_name);
        if (!twoHex.match(sub).hasMatch()) continue;
        const int fd = openFolderIn(parts, entry->d_name);
        if (fd < 0) continue;
        sweep(fd, partsPath + "/" + sub,
              newFilesFor([sub](const QString& name) { return isHashIn(name, sub); }, false), done);
        ::close(fd);
      }
      ::closedir(folder);
    } else if (listFd >= 0) {
      ::close(listFd);
    }
    ::close(parts);
  }
  ::close(top);
  if (done.removed > 0)
    qInfo("Way back: %d temporary files of writes a stop cut short were removed", done.removed);
  if (done.failed > 0)
    qWarning("Way back: %d temporary files of writes a stop cut short could not be removed: %s",
             done.failed, qPrintable(errnoWords(done.lastError)));
}

}  // namespace brv
