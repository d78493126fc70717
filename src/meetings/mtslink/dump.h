// BRV_MTSLINK_DUMP: a folder that receives the media descriptions of the
// session ("offer.sdp", "answer.sdp", "target"), owner-readable only. They
// carry the session's credentials, so a warning says so while it is on.
#pragma once

#include <string>

namespace brv::mtslink {

bool dumpEnabled();
void dumpFile(const char* name, const std::string& text);

}  // namespace brv::mtslink
