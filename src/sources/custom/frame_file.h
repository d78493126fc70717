// The memory-mapped file a Custom input shares with its script: created
// new (never through a link, never over an existing file), mode 0600, in a
// folder of the user's own (mode 0700).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace brv::custom {

// "brivane-custom" in $XDG_RUNTIME_DIR (else the data folder), created
// with mode 0700; empty when it or its parent is a link or someone else's.
QString frameFolder();
// Removes frame files ("brivane-custom-*.shm") of that folder last changed
// more than `ageSeconds` ago.
void sweepFrameFiles(int ageSeconds);

class FrameFile {
 public:
  FrameFile() = default;
  FrameFile(const FrameFile&) = delete;
  FrameFile& operator=(const FrameFile&) = delete;
  ~FrameFile() { close(); }

  // Creates the file exclusively at `path`, sizes it, maps it and fills it
  // with zeros; false when any step fails (nothing is left behind then).
  bool create(const QString& path, std::size_t size);
  // Unmaps and closes; the file stays on disk (remove it separately).
  void close();
  // Closes and forgets the path.
  void forget() {
    close();
    path_.clear();
  }

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  const QString& path() const { return path_; }
  bool open() const { return data_ != nullptr; }
  // The file still holds every mapped byte: a file the other side cut
  // short would fault on access past its end.
  bool intact() const;

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;
  QString path_;
};

}  // namespace brv::custom
