// What the way back's store knows it wrote of each part: the file's size,
// modification time, inode and change time as they were right after the
// write, as git's index keeps them. A part whose file still shows the same
// four is taken for the bytes written (a stat, no read); any other is read
// and hashed before it is trusted. The change time is the kernel's own: a
// write in place that puts the size and modification time back still
// moves it, so such a change is never trusted by a stat. The index lives beside the parts ("index"
// in the store's folder), one line per part written, appended as parts are written and written
// whole again when the store opens: it only tells the store what to read first, so a line lost or
// torn by a kill costs a hash, never a wrong answer.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace brv {

struct DiskStamp {
  std::int64_t bytes = 0;
  std::int64_t mtimeNs = 0;
  std::uint64_t inode = 0;
  // -1: not known (a line an earlier build wrote, without it).
  std::int64_t ctimeNs = -1;
  bool operator==(const DiskStamp&) const = default;
  // The same but for the change time, which `*this` does not know.
  bool sameButUnknownChange(const DiskStamp& disk) const {
    return ctimeNs < 0 && bytes == disk.bytes && mtimeNs == disk.mtimeNs && inode == disk.inode;
  }
};

// The stamp of the file `path` now; nullopt when it is not a regular file.
std::optional<DiskStamp> diskStampOf(const QString& path);

// What a read of the file `path` found of the bytes whose SHA-256 is
// `hash` (lower-case hex). The file is read through one descriptor and
// stamped by it, so that what was hashed is the file `stamp` tells of
// whatever the name leads to meanwhile (a part removed and written again,
// under an inode the first one left free). A read that fails (an error, a
// file that changed while it was read, `stop` set between blocks of a
// megabyte) says nothing of the bytes: it is Unread, never Differs.
struct PartFileRead {
  enum class Found { Whole, Differs, Missing, Unread } found = Found::Unread;
  DiskStamp stamp;  // the file's as it was read, for Whole and Differs
};
PartFileRead readPartFile(const QString& path, const std::string& hash,
                          const std::atomic<bool>* stop = nullptr);
// Whether the file `path` holds bytes whose SHA-256 is `hash` (readPartFile
// found them whole).
bool fileHashIs(const QString& path, const std::string& hash,
                const std::atomic<bool>* stop = nullptr);

class WaybackPartIndex {
 public:
  explicit WaybackPartIndex(QString path) : path_(std::move(path)) {}

  // The stamps the file holds, the last line of each part winning; lines
  // that do not read whole are passed over, and lines of earlier builds
  // (no change time) read with the change time not known.
  std::map<std::string, DiskStamp> read() const;
  // Adds the stamp of one part written.
  void append(const std::string& hash, const DiskStamp& stamp);
  // Writes `stamps` as the whole index.
  void rewrite(const std::map<std::string, DiskStamp>& stamps);
  // Lines appended since the last rewrite.
  std::size_t appended() const { return appended_; }

 private:
  QString path_;
  std::size_t appended_ = 0;
};

}  // namespace brv
