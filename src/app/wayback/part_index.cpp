#include "app/wayback/part_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QFile>

#include "app/descriptor_file.h"
#include "app/wayback/wayback_store_files.h"

namespace brv {

std::optional<DiskStamp> diskStampOf(const QString& path) {
  struct stat st {};
  // A link is no part: its stamp is not taken through it.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  DiskStamp stamp;
  stamp.bytes = static_cast<std::int64_t>(st.st_size);
  stamp.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  return stamp;
}

bool fileHashIs(const QString& path, const std::string& hash, const std::atomic<bool>* stop) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DescriptorFile file;
  if (!file.openDescriptor(fd, QIODevice::ReadOnly)) return false;
  QCryptographicHash digest(QCryptographicHash::Sha256);
  while (!file.atEnd()) {
    if (stop && stop->load()) return false;
    const QByteArray block = file.read(1 << 20);
    if (block.isEmpty()) return false;
    digest.addData(block);
  }
  return digest.result().toHex().toStdString() == hash;
}

namespace {

QByteArray lineOf(const std::string& hash, const DiskStamp& stamp) {
  QByteArray line = QByteArray::fromStdString(hash) + ' ' + QByteArray::number(stamp.bytes) + ' ' +
                    QByteArray::number(stamp.mtimeNs) + ' ' + QByteArray::number(stamp.inode);
  if (stamp.ctimeNs >= 0) line += ' ' + QByteArray::number(stamp.ctimeNs);
  return line + '\n';
}

}  // namespace

std::map<std::string, DiskStamp> WaybackPartIndex::read() const {
  std::map<std::string, DiskStamp> stamps;
  const std::optional<QByteArray> read = readStoreFile(path_);
  if (!read) return stamps;
  const QByteArray& all = *read;
  // Only lines that end: a kill during an append leaves a torn last line.
  qsizetype at = 0;
  for (qsizetype end = all.indexOf('\n'); end >= 0; at = end + 1, end = all.indexOf('\n', at)) {
    const QList<QByteArray> fields = all.mid(at, end - at).split(' ');
    if ((fields.size() != 4 && fields.size() != 5) || fields[0].size() != 64) continue;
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
  all.reserve(static_cast<qsizetype>(stamps.size()) * 100);
  for (const auto& [hash, stamp] : stamps) all += lineOf(hash, stamp);
  writeStoreFile(path_, all);
  appended_ = 0;
}

}  // namespace brv
