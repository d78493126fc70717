// Noticing that a file an input shows was written again while the input
// lives: its modification time and size, looked at every quarter second at
// most, and taken as changed once a new stamp has held for one look, so that
// a file still being written is read only when it is whole. A file that is
// gone is no change: what it showed stays until one comes back.
#pragma once

#include <QString>
#include <cstdint>

namespace brv {

struct FileStamp {
  std::int64_t modifiedMs = -1;  // -1: no such file
  std::int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

// The file's stamp now; the empty stamp when there is no such file.
FileStamp fileStampOf(const QString& path);

class SettledFileWatch {
 public:
  static constexpr double kLookMs = 250;

  // Watches `path`, taking its stamp now as the one shown.
  void watch(const QString& path);
  // The stamp of what is shown now (a reload read the file as it was then).
  void settle(FileStamp shown);
  // Looks at the file when `nowMs` (the caller's clock) is a look's interval
  // past the last look: true, once, when another stamp than the one shown
  // has been seen on two looks in a row. That stamp is then the one shown.
  bool changed(double nowMs);

  const QString& path() const { return path_; }

 private:
  QString path_;
  FileStamp shown_;
  FileStamp pending_;
  double nextLookMs_ = 0;
};

}  // namespace brv
