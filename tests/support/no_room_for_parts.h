// A disk that has no room left for the way back's parts while a small file
// still fits: while a NoRoomForParts lives (or until it is lifted), every
// part the store writes fails with ENOSPC, and the few bytes of its write
// probe are written as ever.
#pragma once

#include <QFileInfo>
#include <QString>
#include <cerrno>

#include "app/wayback/wayback_store_files.h"

namespace brv::test {

class NoRoomForParts {
 public:
  NoRoomForParts() {
    setStoreFileFault([](StoreFileStep step, const QString& path) {
      return step == StoreFileStep::Write && path.contains(QLatin1String("/wayback/parts/")) &&
                     !QFileInfo(path).fileName().startsWith(QLatin1String(".probe"))
                 ? ENOSPC
                 : 0;
    });
  }
  ~NoRoomForParts() { lift(); }
  NoRoomForParts(const NoRoomForParts&) = delete;
  NoRoomForParts& operator=(const NoRoomForParts&) = delete;

  // Room again.
  void lift() { setStoreFileFault({}); }
};

}  // namespace brv::test
