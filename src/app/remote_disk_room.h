// What a remote caller's write leaves free on the disk it writes to. Each
// write is refused when it would leave less than the web settings'
// remoteFreeSpaceMB there (a bundle counted with the media it would hold),
// so that a controller saving bundles or exports in a loop cannot take the
// room the operator's recordings need.
//
// GUI thread only.
#pragma once

#include <QString>

namespace brv {

// Empty when a remote caller may write `path` (an absolute path that passed
// its checks); otherwise the answer to give it, which names the floor.
QString remoteWriteRoomRefusal(const QString& path);

}  // namespace brv
