// What a remote caller's write leaves free on the disk it writes to. Each
// write is refused when it would leave less than the web settings'
// remoteFreeSpaceMB there (a bundle counted with the media it would hold),
// so that a controller saving bundles or exports in a loop cannot take the
// room the operator's recordings need.
//
// GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

#include "app/bundle/bundle_reader.h"

namespace brv {

// Empty when a remote caller may write `path` (an absolute path that passed
// its checks), `bytes` more besides what the path's name tells; otherwise
// the answer to give it, which names the floor.
QString remoteWriteRoomRefusal(const QString& path, std::uint64_t bytes = 0);

// Bytes accepted for writing on the disk of `path` that are not written
// yet: the floor counts them as taken. Made on the GUI thread where the
// write is accepted; may be released (destroyed) on the thread that writes,
// once the bytes are on the disk or the write failed.
class PendingWrite {
 public:
  PendingWrite(const QString& path, std::uint64_t bytes);
  ~PendingWrite();
  PendingWrite(const PendingWrite&) = delete;
  PendingWrite& operator=(const PendingWrite&) = delete;

 private:
  QString disk_;
  std::uint64_t bytes_;
};

// The bytes of the pending writes on the disk that holds `path`.
std::uint64_t pendingWriteBytes(const QString& path);

// The free bytes of the disk that holds a folder, empty when it cannot be
// told. Tests replace it with a disk of their own making; an empty probe
// restores the system's.
using FreeSpaceProbe = std::function<std::optional<std::int64_t>(const QString& folder)>;
void setFreeSpaceProbe(FreeSpaceProbe probe);

// The free bytes of the disk that holds `path` (judged by its nearest
// folder that is there), as the probe tells them; empty when they cannot
// be told. Any thread.
std::optional<std::int64_t> freeDiskBytes(const QString& path);

// The free space, in bytes, remote callers' writes leave (0: no floor),
// and the reason a write below it is refused, which names it.
std::uint64_t remoteFreeSpaceFloor();
QString remoteFloorReason();

// The bounds of a bundle's media as it is opened: a remote caller's open,
// or one that a remote caller's edits make (an operator's macro it plays),
// leaves the floor free as well (and is refused with its reason).
bundle::BundleLimits bundleLimitsFor(bool remoteCaller);

}  // namespace brv
