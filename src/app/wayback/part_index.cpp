/*
 * Turns a file's stat into a stamp, checks a file's bytes against a SHA-256, and keeps hash and
 * stamp pairs as lines of text. Both the stat by path and the hashing read build their stamps in
 * one helper, so the two can be compared field by field. The index reads back what its append and
 * rewrite wrote, since both format a line the same way.
 */
#include "app/wayback/part_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QFile>
#include <cerrno>

#include "app/wayback/wayback_store_files.h"

namespace brv {

namespace {

// Seconds and nanoseconds become one count: 12 s and 5 ns give 12000000005.
DiskStamp stampOf(const struct stat& st) {
  DiskStamp stamp;
  stamp.bytes = static_cast<std::int64_t>(st.st_size);
  stamp.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return stamp;
}

}  // namespace

std::optional<DiskStamp> diskStampOf(const QString& path) {
  struct stat st {};
  // A link is no part: its stamp is not taken through it.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return stampOf(st);
}

PartFileRead readPartFile(const QString& path, const std::string& hash,
                          const std::atomic<bool>* stop) {
  using Found = PartFileRead::Found;
  PartFileRead out;
  const QByteArray name = QFile::encodeName(path);
  int fd = -1;
  // A fault given here skips the open and is sorted below as an errno of open would be.
  int err = storeFileFaultAt(StoreFileStep::Hash, path);
  // O_NOFOLLOW makes a link as the last name fail with ELOOP, which counts as Missing below. After
  // EINTR err is still 0, so the open is tried again.
  while (err == 0 && (fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
    if (errno == EINTR) continue;
    err = errno;
  }
  if (fd < 0) {
    // A link or no file of that name: no part there. Anything else (no
    // descriptor left, an interrupted or failing disk) tells nothing.
    out.found = err == ENOENT || err == ELOOP || err == ENOTDIR ? Found::Missing : Found::Unread;
    return out;
  }
  const auto done = [fd, &out](Found found) {
    ::close(fd);
    out.found = found;
    return out;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return done(Found::Unread);
  // A directory opens read-only without an error, so the type is checked on the descriptor.
  if (!S_ISREG(st.st_mode)) return done(Found::Missing);
  // Taken before the first read, so that the comparison after the last one covers the whole of the
  // hashing.
  out.stamp = stampOf(st);
  QCryptographicHash digest(QCryptographicHash::Sha256);
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (;;) {
    if (stop && stop->load()) return done(Found::Unread);
    const ssize_t n = ::read(fd, block.data(), static_cast<size_t>(block.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done(Found::Unread);
    if (n == 0) break;
    // A read may return less than a block; only its n bytes are hashed, as the rest of the buffer
    // is stale or uninitialized.
    digest.addData(QByteArrayView(block.constData(), n));
  }
  // Changed while it was read: what was hashed is neither before nor after.
  if (::fstat(fd, &st) != 0 || stampOf(st) != out.stamp) return done(Found::Unread);
  return done(digest.result().toHex().toStdString() == hash ? Found::Whole : Found::Differs);
}

bool fileHashIs(const QString& path, const std::string& hash, const std::atomic<bool>* stop) {
  // False also covers Missing and Unread, so it does not prove that the bytes differ.
  return readPartFile(path, hash, stop).found == PartFileRead::Found::Whole;
}

namespace {

QByteArray lineOf(const std::string& hash, const DiskStamp& stamp) {
  QByteArray line = QByteArray::fromStdString(hash) + ' ' + QByteArray::number(stamp.bytes) + ' ' +
                    QByteArray::number(stamp.mtimeNs) + ' ' + QByteArray::number(stamp.inode);
  // An unknown change time is left out, not written as -1: read() takes four fields as unknown but
  // drops a line whose fifth is negative.
  if (stamp.ctimeNs >= 0) line += ' ' + QByteArray::number(stamp.ctimeNs);
  return line + '\n';
}

}  // namespace

std::map<std::string, DiskStamp> WaybackPartIndex::read() const {
  std::map<std::string, DiskStamp> stamps;
  const std::optional<QByteArray> read = readStoreFile(path_);
  // An index that cannot be read gives the same empty map as one without lines.
  if (!read) return stamps;
  const QByteArray& all = *read;
  // Only lines that end: a kill during an append leaves a torn last line.
  qsizetype at = 0;
  for (qsizetype end = all.indexOf('\n'); end >= 0; at = end + 1, end = all.indexOf('\n', at)) {
    const QList<QByteArray> fields = all.mid(at, end - at).split(' ');
    if ((fields.size() != 4 && fields.size() != 5) || fields[0].size() != 64) continue;
    // The last starts true because a line of four fields has no change time to parse.
    bool ok[4] = {false, false, false, true};
    DiskStamp stamp;
    stamp.bytes = fields[1].toLongLong(&ok[0]);
    stamp.mtimeNs = fields[2].toLongLong(&ok[1]);
    stamp.inode = fields[3].toULongLong(&ok[2]);
    if (fields.size() == 5) {
      stamp.ctimeNs = fields[4].toLongLong(&ok[3]);
      ok[3] = ok[3] && stamp.ctimeNs >= 0;
    }
    if (ok[0] && ok[1] && ok[2] && ok[3] && stamp.bytes > 0)
      stamps[fields[0].toStdString()] = stamp;
  }
  return stamps;
}

void WaybackPartIndex::append(const std::string& hash, const DiskStamp& stamp) {
  // One write of one line: appends of several writers do not interleave.
  if (appendStoreFile(path_, lineOf(hash, stamp))) ++appended_;
}

void WaybackPartIndex::rewrite(const std::map<std::string, DiskStamp>& stamps) {
  QByteArray all;
  // Only a first guess at the length; the array grows when lines are longer.
  all.reserve(static_cast<qsizetype>(stamps.size()) * 100);
  for (const auto& [hash, stamp] : stamps) all += lineOf(hash, stamp);
  writeStoreFile(path_, all);
  appended_ = 0;
}

}  // namespace brv
