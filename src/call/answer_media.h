// What the answer to a guest's offer keeps of each media section: the one
// format the call takes from it, without the simulcast, stream-id and
// grouping attributes a single plain stream does not use.
#pragma once

#include "meetings/rtc/description.h"

namespace brv::call {

// The H.264 format the call takes from a video section: among the formats
// with packetization mode 1 (the only one the return sender writes), the
// highest score of its profile (42e0 4, other 42 3, 4d 2, any other 1; no
// profile-level-id reads as 42001f), the first listed on equal scores; -1
// when there is none.
int chooseH264(const rtc::Description::Media& media);
// The first format of that name (case-insensitive), -1 when none.
int firstFormat(const rtc::Description::Media& media, const char* name);

// Leaves `payloadType` as the section's one format and removes the
// attributes that begin with "rid:", "simulcast:", "msid:" or "ssrc-group:".
// The format keeps its feedback: the call answers transport-wide congestion
// feedback itself.
void trimMedia(rtc::Description::Media& media, int payloadType);

}  // namespace brv::call
