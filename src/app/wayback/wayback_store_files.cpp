#include "app/wayback/wayback_store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace brv {

namespace {

struct Fault {
  std::mutex lock;
  std::function<int(StoreFileStep, const QString&)> fault;
};

Fault& fault() {
  static Fault f;
  return f;
}

int faultAt(StoreFileStep step, const QString& path) {
  Fault& f = fault();
  std::function<int(StoreFileStep, const QString&)> at;
  {
    std::lock_guard lock(f.lock);
    at = f.fault;
  }
  // Asked outside the lock: a fault that holds a write (a slow disk) holds
  // that write alone.
  return at ? at(step, path) : 0;
}

bool fail(StoreFileError* error, const char* doing, const QString& path, int err) {
  if (error) {
    error->cause = errnoWords(err);
    error->what =
        QStringLiteral("unable to %1 %2: %3").arg(QLatin1String(doing), path, error->cause);
  }
  return false;
}

// The number of this process's last new file.
std::atomic<unsigned long long>& newFiles() {
  static std::atomic<unsigned long long> count{0};
  return count;
}

// A name beside `path` that no other write of any process takes, and that
// is no manifest's or part's name.
QByteArray newNameBeside(const QString& path) {
  const QFileInfo info(path);
  return QFile::encodeName(info.path() + "/." + info.fileName() + "." +
                           QString::number(::getpid()) + "-" + QString::number(++newFiles()) +
                           ".new");
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* at = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += n;
    left -= n;
  }
  return true;
}

}  // namespace

std::optional<StoreNewFile> storeNewFileOf(const QString& fileName) {
  static const QRegularExpression named("^\\.(.+)\\.([1-9][0-9]{0,17})-([1-9][0-9]{0,17})\\.new$");
  const QRegularExpressionMatch match = named.match(fileName);
  if (!match.hasMatch()) return std::nullopt;
  return StoreNewFile{match.captured(1), match.captured(2).toLongLong(),
                      match.captured(3).toULongLong()};
}

bool storeWriterGone(long long pid, unsigned long long number) {
  if (pid == ::getpid()) return number > newFiles();
  // EPERM: a process of another user runs under that number.
  return pid > 0 && static_cast<pid_t>(pid) == pid && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
         errno == ESRCH;
}

QString errnoWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::atomic<std::uint64_t>& faultsSet() {
  static std::atomic<std::uint64_t> count{0};
  return count;
}

void setStoreFileFault(std::function<int(StoreFileStep, const QString&)> fn) {
  Fault& f = fault();
  std::lock_guard lock(f.lock);
  f.fault = std::move(fn);
  ++faultsSet();
}

std::uint64_t storeFileFaultsSet() { return faultsSet().load(); }

int storeFileFaultAt(StoreFileStep step, const QString& path) { return faultAt(step, path); }

bool isStoreFolder(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool makeStoreFolder(const QString& path, StoreFileError* error) {
  const QByteArray name = QFile::encodeName(path);
  if (!isStoreFolder(path)) {
    int err = faultAt(StoreFileStep::Write, path);
    if (err == 0 && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) err = errno;
    if (err != 0) return fail(error, "make the folder", path, err);
  }
  // A link of that name is not followed: the store works in no folder but
  // its own.
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A link to a folder is told as a link is for a file.
    const int err = errno;
    struct stat info {};
    const bool link = ::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode);
    return fail(error, "use the folder", path, link ? ELOOP : err);
  }
  // Owner-only; a read-only disk leaves it as it is.
  ::fchmod(fd, 0700);
  ::close(fd);
  return true;
}

bool writeStoreFile(const QString& path, const QByteArray& bytes, StoreFileError* error) {
  const QByteArray target = QFile::encodeName(path);
  if (const int err = faultAt(StoreFileStep::Write, path)) return fail(error, "write", path, err);
  // Created new, owner-only from its first byte: never a file that was
  // there, nor one a link leads to. A name an earlier process of the same
  // number left is passed over for the next.
  QByteArray fresh;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 8; ++tries) {
    fresh = newNameBeside(path);
    fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(error, "write", path, errno);
  if (!writeAll(fd, bytes)) {
    const int err = errno;
    ::close(fd);
    ::unlink(fresh.constData());
    return fail(error, "write", path, err);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(fresh.constData());
    return fail(error, "write", path, err);
  }
  struct stat was {};
  const bool link = ::lstat(target.constData(), &was) == 0 && S_ISLNK(was.st_mode);
  int err = faultAt(StoreFileStep::Rename, path);
  if (err == 0 && ::rename(fresh.constData(), target.constData()) != 0) err = errno;
  if (err != 0) {
    ::unlink(fresh.constData());
    return fail(error, "put in place", path, err);
  }
  // The rename replaced the link itself: what it led to is as it was.
  if (link)
    qWarning("Way back: %s was a link; the store's file took its place, what it led to is left",
             qPrintable(path));
  return true;
}

bool appendStoreFile(const QString& path, const QByteArray& bytes, StoreFileError* error) {
  if (const int err = faultAt(StoreFileStep::Write, path)) return fail(error, "write", path, err);
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(error, "write", path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(error, "write", path, EINVAL);
  }
  // One write of the whole: appends of several writers do not interleave.
  const bool ok = writeAll(fd, bytes);
  const int err = errno;
  ::close(fd);
  return ok || fail(error, "write", path, err);
}

std::optional<QByteArray> readStoreFile(const QString& path, StoreFileError* error, bool readBack) {
  if (readBack)
    if (const int err = faultAt(StoreFileStep::ReadBack, path)) {
      fail(error, "read back", path, err);
      return std::nullopt;
    }
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    fail(error, "read", path, errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fail(error, "read", path, EINVAL);
    return std::nullopt;
  }
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(info.st_size));
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      fail(error, "read", path, err);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(block, static_cast<qsizetype>(n));
  }
  ::close(fd);
  return bytes;
}

bool reserveStoreFile(const QString& path) {
  if (!isStoreFolder(QFileInfo(path).path())) return false;
  // Making the file is a write of the disk's.
  if (faultAt(StoreFileStep::Write, path) != 0) return false;
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool removeStoreFile(const QString& path) {
  if (faultAt(StoreFileStep::Remove, path) != 0) return false;
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(name.constData(), &info) != 0) return errno == ENOENT;
  if (!S_ISREG(info.st_mode)) {
    qWarning("Way back: %s is no file of the store's (a link or another kind) and is left",
             qPrintable(path));
    return false;
  }
  return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

}  // namespace brv
