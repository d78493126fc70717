// The source of an "MtsLink" input: the meeting kit's participant source on
// the MTS Link delivery table, showing what the service routes to its key.
#pragma once

#include "meetings/kit/participant_source.h"
#include "meetings/mtslink/delivery.h"

namespace brv::mtslink {

class MtsLinkSource : public meet::ParticipantSource {
 public:
  explicit MtsLinkSource(const InputState& input) : meet::ParticipantSource(input, delivery::table()) {}
};

}  // namespace brv::mtslink
