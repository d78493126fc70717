/*
 * Reports a rewritten file by comparing its stamp with the one shown and the one seen at the
 * previous look.
 */
#include "sources/base/settled_file.h"

#include <QDateTime>
#include <QFileInfo>

namespace brv {

FileStamp fileStampOf(const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  if (!info.exists()) return {};
  return {info.lastModified().toMSecsSinceEpoch(), info.size()};
}

void SettledFileWatch::watch(const QString& path) {
  path_ = path;
  settle(fileStampOf(path));
}

void SettledFileWatch::settle(FileStamp shown) {
  shown_ = shown;
  pending_ = {};
}

bool SettledFileWatch::changed(double nowMs) {
  if (path_.isEmpty() || nowMs < nextLookMs_) return false;
  nextLookMs_ = nowMs + kLookMs;
  const FileStamp now = fileStampOf(path_);
  // A missing file also clears the pending stamp, so a file that returns must be seen twice again.
  if (now.modifiedMs < 0 || now == shown_) {
    pending_ = {};
    return false;
  }
  // A new stamp seen at 0 ms and again at 250 ms is reported at the second look.
  if (now != pending_) {
    // First sighting, or still being written.
    pending_ = now;
    return false;
  }
  settle(now);
  return true;
}

}  // namespace brv
