/*
 * Makes folders and files for remote callers relative to an open directory descriptor, so renaming
 * a path meanwhile can't redirect the work. Both public functions get that descriptor from
 * openRemoteFolderForWriting, which judges the folder against `folders`, and then use only the *at
 * calls on single names. The descriptor is theirs to close on each way out.
 */
#include "app/remote_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

namespace brv {

namespace {

QString lastSystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// write() may take fewer bytes than asked, so the loop advances by what was taken; a call
// interrupted by a signal is repeated. Empty input succeeds without a write.
bool writeWholeBuffer(int fd, const QByteArray& bytes) {
  const char* at = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= n;
  }
  return true;
}

}  // namespace

bool makeRemoteFolder(const QString& folder, const QStringList& folders, QString* reason) {
  const auto fail = [&](const QString& why) {
    if (reason) *reason = why;
    return false;
  };
  // The nearest folder there, and the names to make below it.
  QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QStringList missing;
  // For /a/b/c where only /a exists, this ends with base "/a" and missing {"b", "c"}. A dangling
  // link doesn't count as existing, so isSymLink stops the climb there instead of treating its
  // name as free.
  for (QFileInfo at(base); !at.exists() && !at.isSymLink(); at = QFileInfo(base)) {
    if (at.fileName().isEmpty()) return fail("no folder there");
    missing.prepend(at.fileName());
    base = at.absolutePath();
  }
  int dir = openRemoteFolderForWriting(base, folders, reason);
  if (dir < 0) return false;
  for (const QString& name : missing) {
    const QByteArray entry = QFile::encodeName(name);
    // EEXIST is no failure: another process may have made the folder since the climb. The openat
    // below decides whether what stands there is a real folder.
    if (::mkdirat(dir, entry.constData(), 0777) != 0 && errno != EEXIST) {
      const QString why = lastSystemError();
      ::close(dir);
      return fail(why);
    }
    const int next =
        ::openat(dir, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The error text is taken before close(), which may overwrite errno.
    const QString why = next < 0 ? lastSystemError() : QString();
    ::close(dir);
    if (next < 0) return fail(name + ": " + why);
    dir = next;
  }
  ::close(dir);
  return true;
}

AtomicWriteResult writeRemoteFileAtomically(const QString& path, const QByteArray& bytes,
                                            const QStringList& folders, QString* reason,
                                            const AtomicWriteOptions& options) {
  const auto fail = [&](AtomicWriteResult result, const QString& why) {
    if (reason) *reason = why;
    return result;
  };
  const QFileInfo info(path);
  const QByteArray name = QFile::encodeName(info.fileName());
  // A path ending in "/" has an empty file name.
  if (name.isEmpty() || name == "." || name == "..")
    return fail(AtomicWriteResult::OpenFailed, "no file name");
  const int dir = openRemoteFolderForWriting(info.absolutePath(), folders, reason);
  if (dir < 0) return AtomicWriteResult::OpenFailed;
  // A name that stands for something other than a regular file or a link
  // (a folder, a FIFO) is not replaced.
  struct stat st {};
  if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISLNK(st.st_mode)) {
    ::close(dir);
    return fail(AtomicWriteResult::OpenFailed, "not a regular file");
  }
  const mode_t kept =
      ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
          ? (st.st_mode & 0777)
          : 0666;
  // The process umask still narrows this at creation: 0666 under umask 022 gives 0644.
  const mode_t mode = options.ownerOnly ? 0600 : kept;
  QByteArray temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary =
        "." + name + "." + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    fd = ::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode);
    // Only a name already taken is worth another random one; other errors would repeat.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const QString why = lastSystemError();
    ::close(dir);
    return fail(AtomicWriteResult::OpenFailed, why);
  }
  // Synced before the rename, so the name doesn't come to stand for data still unwritten after a
  // crash.
  const bool written = writeWholeBuffer(fd, bytes) && ::fsync(fd) == 0;
  const QString writeError = written ? QString() : lastSystemError();
  const bool closed = ::close(fd) == 0;
  // An empty writeError means close or renameat failed, so errno is read before the cleanup calls
  // can change it.
  if (!written || !closed || ::renameat(dir, temporary.constData(), dir, name.constData()) != 0) {
    const QString why = !writeError.isEmpty() ? writeError : lastSystemError();
    ::unlinkat(dir, temporary.constData(), 0);
    ::close(dir);
    return fail(AtomicWriteResult::CommitFailed, why);
  }
  ::close(dir);
  return AtomicWriteResult::Written;
}

}  // namespace brv
