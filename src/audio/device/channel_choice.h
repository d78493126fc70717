// The operator's channel choice of a device ("1 + 2", "3", "All", empty) as
// the first device channel used and whether it is one channel or a pair.
#pragma once

#include <string>

namespace brv {

// "N + M" gives offset N - 1 (0 when N < 2), a pair; a single number N the
// same offset, mono; anything else the first two channels.
void parseChannelChoice(const std::string& choice, int& offset, bool& mono);

}  // namespace brv
