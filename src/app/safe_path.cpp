#include "app/safe_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

#include "app/descriptor_file.h"
#include "app/operator_copies.h"
#include "app/paths.h"
#include "app/remote_address.h"
#include "app/remote_write.h"
#include "app/store.h"

namespace brv {

namespace {

QString kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (a named pipe), not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

PathCheck wrongKind(PathCheck check, mode_t mode) {
  check.refusal = kindOf(mode);
  check.wrongKind = true;
  return check;
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The checks both directions share: clean text, absolute for remote callers.
QString textRefusal(const QString& path, PathCaller caller) {
  if (!isCleanPathText(path)) return "the path is empty or holds control characters";
  if (caller == PathCaller::Remote && !QDir::isAbsolutePath(path))
    return "a remote caller must give an absolute path";
  return {};
}

}  // namespace

bool isCleanPathText(const QString& path) {
  if (path.isEmpty()) return false;
  for (const QChar c : path) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) return false;
  }
  return true;
}

PathCheck checkPathForReading(const QString& path, PathCaller caller) {
  PathCheck check{path, textRefusal(path, caller)};
  if (!check.ok()) return check;
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  // stat follows links: what counts is the file that would be opened.
  if (::stat(native.constData(), &st) != 0) {
    check.refusal = systemError();
    return check;
  }
  if (!S_ISREG(st.st_mode)) return wrongKind(check, st.st_mode);
  const QFileInfo info(path);
  if (info.isSymLink()) check.path = info.canonicalFilePath();
  return check;
}

PathCheck checkPathForWriting(const QString& path, PathCaller caller) {
  PathCheck check{path, textRefusal(path, caller)};
  if (!check.ok()) return check;
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return check;  // nothing there yet
  if (S_ISLNK(st.st_mode)) {
    if (caller == PathCaller::Remote) {
      check.refusal = "a remote caller never writes through a symbolic link";
      return check;
    }
    // A local save writes the file the link leads to, as editors do; that
    // must still be nothing or a regular file.
    if (::stat(native.constData(), &st) != 0) return check;
  }
  if (!S_ISREG(st.st_mode)) return wrongKind(check, st.st_mode);
  return check;
}

namespace {

// "too large", with the limit the file went over, so the operator knows
// what the file may be.
QString tooLargeReason(qint64 maxBytes) {
  constexpr qint64 kKiB = 1024, kMiB = kKiB * 1024;
  QString limit;
  if (maxBytes >= kMiB && maxBytes % kMiB == 0)
    limit = QStringLiteral("%1 MiB").arg(maxBytes / kMiB);
  else if (maxBytes >= kKiB && maxBytes % kKiB == 0)
    limit = QStringLiteral("%1 KiB").arg(maxBytes / kKiB);
  else
    limit = QStringLiteral("%1 bytes").arg(maxBytes);
  return QStringLiteral("too large (the limit is %1)").arg(limit);
}

}  // namespace

namespace {

// Reads the regular file open on `fd` whole, at most `maxBytes`, and closes
// it.
std::optional<QByteArray> readOpenFile(int fd, qint64 maxBytes, QString* reason) {
  const auto fail = [&](const QString& why) -> std::optional<QByteArray> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(kindOf(st.st_mode));
  }
  if (st.st_size > maxBytes) {
    ::close(fd);
    return fail(tooLargeReason(maxBytes));
  }
  DescriptorFile file;
  if (!file.openDescriptor(fd, QIODevice::ReadOnly)) return fail(file.errorString());
  // Bounded even when the file grows while it is read.
  QByteArray bytes = file.read(maxBytes + 1);
  if (bytes.size() > maxBytes) return fail(tooLargeReason(maxBytes));
  return bytes;
}

// The path of the file open on `fd` as the kernel resolved it: no link in
// it, whatever the name it was opened by has become since.
QString openedPath(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target - 1) return {};
  return QFile::decodeName(QByteArray(target, static_cast<int>(size)));
}

bool insideFolders(const QString& canonical, const QStringList& folders, bool orFolderItself);
// Whether the name `path` lies in `folders`, its last part taken as it
// stands (a link there not followed): where a caller may be told what is
// there.
bool nameInsideFolders(const QString& path, const QStringList& folders);
// The folders of a list that a remote caller's path can lie in: "/", the
// home folder, a folder holding it and the data folder are never used.
QStringList usedFolders(const QStringList& folders);

}  // namespace

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, QString* reason) {
  const PathCheck check = checkPathForReading(path, PathCaller::Local);
  if (!check.ok()) {
    if (reason) *reason = check.refusal;
    return std::nullopt;
  }
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = systemError();
    return std::nullopt;
  }
  return readOpenFile(fd, maxBytes, reason);
}

int openRemoteFileForReading(const QString& path, const QStringList& folders, QString* reason) {
  const auto fail = [&](const QString& why) {
    if (reason) *reason = why;
    return -1;
  };
  if (const QString refusal = textRefusal(path, PathCaller::Remote); !refusal.isEmpty())
    return fail(refusal);
  if (QDir::cleanPath(path) != path)
    return fail("a remote caller's path has no \".\" or \"..\" parts");
  // Without blocking: a FIFO put in the file's place opens at once and is
  // refused below.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(systemError());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (!nameInsideFolders(path, folders))
      return fail("the file named (" + path + ") is outside the folders a remote caller may use (" +
                  usedFolders(folders).join(", ") + ")");
    return fail(kindOf(st.st_mode));
  }
  const QString opened = openedPath(fd);
  if (opened.isEmpty() || !insideFolders(opened, folders, false)) {
    ::close(fd);
    return fail("the file opened (" + (opened.isEmpty() ? path : opened) +
                ") is outside the folders a remote caller may use (" +
                usedFolders(folders).join(", ") + ")");
  }
  return fd;
}

int openRemoteFolderForWriting(const QString& folder, const QStringList& folders, QString* reason) {
  const auto fail = [&](const QString& why) {
    if (reason) *reason = why;
    return -1;
  };
  if (const QString refusal = textRefusal(folder, PathCaller::Remote); !refusal.isEmpty())
    return fail(refusal);
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(systemError());
  const QString opened = openedPath(fd);
  if (opened.isEmpty() || !insideFolders(opened, folders, true)) {
    ::close(fd);
    return fail("the folder opened (" + (opened.isEmpty() ? folder : opened) +
                ") is outside the folders a remote caller may write in (" +
                usedFolders(folders).join(", ") + ")");
  }
  return fd;
}

std::optional<QByteArray> readRemoteFile(const QString& path, const QStringList& folders,
                                         qint64 maxBytes, QString* reason) {
  const int fd = openRemoteFileForReading(path, folders, reason);
  if (fd < 0) return std::nullopt;
  return readOpenFile(fd, maxBytes, reason);
}

namespace {

// The canonical form of a file; for one not there yet, the canonical form
// of its nearest existing folder followed by the rest of the path (which a
// remote caller gives without "." or ".." parts). Empty for a dangling link.
QString canonicalOf(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  if (info.isSymLink()) return {};
  QString rest = info.fileName();
  QString folder = info.absolutePath();
  while (true) {
    const QFileInfo at(folder);
    if (at.exists()) {
      const QString root = at.canonicalFilePath();
      if (root.isEmpty()) return {};
      return root == "/" ? "/" + rest : root + "/" + rest;
    }
    if (at.isSymLink() || folder == "/" || folder.isEmpty()) return {};
    rest = at.fileName() + "/" + rest;
    folder = at.absolutePath();
  }
}

bool nameInsideFolders(const QString& path, const QStringList& folders) {
  const QFileInfo info(path);
  const QString folder = canonicalOf(info.absolutePath());
  if (folder.isEmpty() || info.fileName().isEmpty()) return false;
  return insideFolders(folder == "/" ? "/" + info.fileName() : folder + "/" + info.fileName(),
                       folders, false);
}

bool below(const QString& canonical, const QString& root) {
  return !root.isEmpty() && canonical.startsWith(root == "/" ? root : root + "/");
}

// A folder a remote caller may use need not exist yet (the recording folder
// is made by the first recording or snapshot): it is compared by the same
// canonical form as the paths below it.
QString canonicalFolder(const QString& folder) {
  return folder.isEmpty() ? QString() : canonicalOf(folder);
}

}  // namespace

QStringList remoteFoldersOf(const std::vector<std::string>& entries) {
  QStringList folders;
  for (const std::string& entry : entries) {
    const QString text = QString::fromStdString(entry).trimmed();
    QString folder;
    if (text == QLatin1String("Documents"))
      folder = Paths::documents();
    else if (text == QLatin1String("Videos"))
      folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    else if (text == QLatin1String("Pictures"))
      folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    else if (text == QLatin1String("Music"))
      folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    else if (text == QLatin1String("Recordings"))
      folder = QString::fromStdString(Store::get().settings.recording.folder);
    else if (text.startsWith(QLatin1String("~/")))
      folder = QDir::homePath() + text.mid(1);
    else if (QDir::isAbsolutePath(text) && isCleanPathText(text))
      folder = text;
    if (!folder.isEmpty()) folders << folder;
  }
  return folders;
}

QStringList remoteDefaultFolders() {
  return remoteFoldersOf(Store::get().settings.web.remoteFolders);
}

QString remotePresetsFolder() { return Paths::documents() + QStringLiteral("/Brivane"); }

QStringList remoteWriteFolders() { return {remotePresetsFolder()}; }

QStringList remoteMediaFolders() {
  return remoteDefaultFolders() + remoteFoldersOf(Store::get().settings.web.remoteMediaFolders);
}

void warnWhenDocumentsIsHome() {
  static bool warned = false;
  if (warned) return;
  const QString documents = canonicalFolder(Paths::documents());
  const QString home = canonicalFolder(QDir::homePath());
  if (documents.isEmpty() || documents != home) return;
  warned = true;
  qWarning(
      "Documents is the home folder (%s): remote callers open no file there; choose the "
      "folders they may use in Settings > Web Controller",
      qPrintable(home));
}

namespace {

// "/", the home folder or a folder holding it, and the data folder: never a
// folder a remote caller may use.
bool neverRemoteFolder(const QString& root, const QString& home, const QString& data) {
  if (root.isEmpty() || root == QLatin1String("/")) return true;
  if (!home.isEmpty() && (root == home || below(home, root))) return true;
  return !data.isEmpty() && root == data;
}

bool insideFolders(const QString& canonical, const QStringList& folders, bool orFolderItself) {
  const QString data = canonicalFolder(Paths::dataDir());
  const QString home = canonicalFolder(QDir::homePath());
  const bool inData = !data.isEmpty() && (canonical == data || below(canonical, data));
  for (const QString& folder : folders) {
    const QString root = canonicalFolder(folder);
    if (neverRemoteFolder(root, home, data)) continue;
    if (!below(canonical, root) && !(orFolderItself && canonical == root)) continue;
    // A folder that holds the data folder (or is it) opens none of its files.
    if (inData && !below(root, data)) continue;
    return true;
  }
  return false;
}

// A folder a remote caller names, as for reading: clean absolute text of an
// existing folder.
PathCheck checkFolderForReading(const QString& path) {
  PathCheck check{path, textRefusal(path, PathCaller::Remote)};
  if (!check.ok()) return check;
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) check.refusal = systemError();
  return check;
}

bool isFolder(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList usedFolders(const QStringList& folders) {
  const QString data = canonicalFolder(Paths::dataDir());
  const QString home = canonicalFolder(QDir::homePath());
  QStringList used;
  for (const QString& folder : folders)
    if (!neverRemoteFolder(canonicalFolder(folder), home, data)) used << folder;
  return used;
}

}  // namespace

QString remoteFolderEntryRefusal(const std::string& entry) {
  const QString text = QString::fromStdString(entry).trimmed();
  const QString quoted = "\"" + text + "\"";
  if (remoteFolderWords().contains(text)) return {};
  const QStringList folders = remoteFoldersOf({entry});
  if (folders.isEmpty())
    return quoted +
           " is not a folder: give an absolute folder, ~/ and a folder in the home folder, or " +
           remoteFolderWords().join(", ");
  const QString folder = folders.first();
  const QFileInfo info(folder);
  if (info.exists() && !info.isDir()) return quoted + " is a file, not a folder";
  if (neverRemoteFolder(canonicalFolder(folder), canonicalFolder(QDir::homePath()),
                        canonicalFolder(Paths::dataDir())))
    return quoted +
           " is never open to remote callers: /, the home folder, a folder holding it and the "
           "data folder would open every file of the user or of Brivane";
  return {};
}

QStringList remoteFolderWords() {
  return {"Documents", "Videos", "Pictures", "Music", "Recordings"};
}

bool insideRemoteFolders(const QString& path, const QStringList& folders) {
  const QString canonical = canonicalOf(path);
  return !canonical.isEmpty() && insideFolders(canonical, folders, false);
}

PathCheck checkRemotePath(const QString& path, PathAccess access, const QStringList& folders) {
  if (access == PathAccess::Address) return {path, remoteAddressRefusal(path)};
  const bool folder = access == PathAccess::ReadFolder && isCleanPathText(path) && isFolder(path);
  PathCheck check = folder                        ? checkFolderForReading(path)
                    : access == PathAccess::Write ? checkPathForWriting(path, PathCaller::Remote)
                                                  : checkPathForReading(path, PathCaller::Remote);
  // A FIFO or a device is told as what it is only where the caller may name
  // files; elsewhere it is outside, as anything there would be.
  if (check.wrongKind && (QDir::cleanPath(path) != path || !nameInsideFolders(path, folders))) {
    check.wrongKind = false;
    check.refusal =
        "outside the folders a remote caller may use (" + usedFolders(folders).join(", ") + ")";
  }
  if (!check.ok()) return check;
  // The copies kept of what remote callers wrote over are the operator's way
  // back: no remote caller writes one.
  if (access == PathAccess::Write && isOperatorCopyName(path)) {
    check.refusal = "a remote caller never writes over a copy kept for the operator (\".bak\")";
    return check;
  }
  // The kernel follows a link before the ".." after it, so a path is judged
  // only as it stands: "lnk/../x" is refused even where it cleans to a
  // place inside the folders.
  if (QDir::cleanPath(path) != path) {
    check.refusal = "a remote caller's path has no \".\" or \"..\" parts";
    return check;
  }
  const QString canonical = canonicalOf(check.path);
  if (canonical.isEmpty() || !insideFolders(canonical, folders, folder))
    check.refusal =
        "outside the folders a remote caller may use (" + usedFolders(folders).join(", ") + ")";
  return check;
}

bool absentInsideRemoteFolders(const QString& path, const QStringList& folders) {
  if (!isCleanPathText(path) || !path.startsWith('/') || QDir::cleanPath(path) != path)
    return false;
  const QFileInfo info(path);
  return !info.exists() && !info.isSymLink() && insideRemoteFolders(path, folders);
}

bool remoteMayRead(const QString& path, const QStringList& extraFolders) {
  return insideRemoteFolders(path, remoteDefaultFolders() + extraFolders);
}

}  // namespace brv
