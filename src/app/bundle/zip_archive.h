// A thin owner of libzip archives: reading the entries of an existing archive
// and writing a new one. Keeps libzip out of the other headers.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

struct zip;
struct zip_source;

namespace brv::bundle {

struct ZipEntryInfo {
  std::string name;        // UTF-8 (names without the UTF-8 flag are converted from CP437)
  std::uint64_t size = 0;  // uncompressed size as the archive declares it
};

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // False when the file is missing, unreadable or not a zip archive.
  bool open(const QString& path, std::string* reason = nullptr);
  // The same over a file open for reading, whose descriptor the archive
  // takes (and closes), also when the open fails.
  bool openDescriptor(int fd, std::string* reason = nullptr);
  // The same over bytes in memory, which must outlive the open archive.
  bool openBytes(const char* data, std::size_t size, std::string* reason = nullptr);
  std::uint64_t entryCount() const;
  // False when the entry's name or size cannot be read.
  bool entryInfo(std::uint64_t index, ZipEntryInfo& info) const;

  // Hands the entry's uncompressed bytes to `sink` in chunks. Fails when the
  // data cannot be read or fails its checksum, when it grows past `maxBytes`
  // (whatever the archive declares), or when `sink` returns false.
  using Sink = std::function<bool(const char* data, std::size_t size)>;
  bool readEntry(std::uint64_t index, std::uint64_t maxBytes, const Sink& sink) const;

 private:
  zip* archive_ = nullptr;
};

class ZipWriter {
 public:
  ZipWriter() = default;
  // Discards an archive that was not committed; the target stays as it was.
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts a new, empty archive for `path`. Nothing is written before commit.
  bool create(const QString& path, std::string* reason = nullptr);
  // Adds the file at `sourcePath` without compression. The file is read
  // during commit.
  bool addFileStored(const std::string& name, const QString& sourcePath,
                     std::string* reason = nullptr);
  // Adds a block of bytes, deflated at `level` (1 fastest to 9 smallest).
  bool addDeflated(const std::string& name, std::string bytes, int level,
                   std::string* reason = nullptr);
  // Writes the entries in the order they were added to a temporary file
  // beside the target, which then takes the target's place (with the
  // target's permissions, when there was one). On failure the temporary file
  // is removed and the target is left as it was.
  bool commit(std::string* reason = nullptr);

  // Whether `fileName` (a name in the target's folder) is one a writer for
  // `target` works in: "<target>.brv-partial-<8 hex digits>", and the zip
  // library's own "<that>.<6 letters or digits>" beside it. A process that
  // dies before commit leaves them behind; nothing else has such a name.
  static bool isPartialName(const QString& target, const QString& fileName);
  // The start that every such name of `target` shares.
  static QString partialPrefix(const QString& target);

 private:
  // Adds an entry from a prepared source with the given compression method;
  // the source is freed when it cannot be added.
  bool addSource(const std::string& name, zip_source* source, int method, int level,
                 std::string* reason);

  zip* archive_ = nullptr;
  QString target_;
  QString partial_;                  // where the zip library writes the archive
  std::deque<std::string> buffers_;  // the added blocks, read during commit
};

}  // namespace brv::bundle
