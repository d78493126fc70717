// The JSON picture of one teleprompter that remote clients poll: the live
// scroll state in the runtime's line units (so a client can extrapolate the
// position between polls), the sections, a revision of the laid-out lines
// and, on request, the script as source lines with their spans and the look.
// GUI thread.
#pragma once

#include <string>

#include "state/json_map.h"

namespace brv::prompter {

// {} when no input has the key. Also brings the runtime in line with the
// input's params.
json prompterStateJson(const std::string& key, bool full);

}  // namespace brv::prompter
