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
// its checks); otherwise the answer to give it, which names the floor.
QString remoteWriteRoomRefusal(const QString& path);

// The free space, in bytes, remote callers' writes leave (0: no floor),
// and the reason a write below it is refused, which names it.
std::uint64_t remoteFreeSpaceFloor();
QString remoteFloorReason();

// The bounds of a bundle's media as it is opened: a remote caller's open
// leaves the floor free as well (and is refused with its reason).
bundle::BundleLimits bundleLimitsFor(bool remoteCaller);

}  // namespace brv
