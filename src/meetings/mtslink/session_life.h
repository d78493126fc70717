// The client's link between library threads and its own thread: callbacks
// of the WebRTC library hold it weakly and post through it while the client
// lives.
#pragma once

#include <QMetaObject>
#include <functional>
#include <mutex>

#include "meetings/mtslink/mtslink.h"

namespace brv::mtslink {

struct MtsLink::Life {
  std::mutex mutex;
  MtsLink* self = nullptr;
};

}  // namespace brv::mtslink
