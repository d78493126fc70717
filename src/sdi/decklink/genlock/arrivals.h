// When each DeckLink input's last frame arrived, for the genlock view.
// Any thread.
#pragma once

#include <string>

namespace brv::decklink {

void noteArrival(const std::string& inputKey, double steadyMs);
// The last arrival of an input, 0 when none was noted.
double lastArrival(const std::string& inputKey);
void forgetArrivals(const std::string& inputKey);

}  // namespace brv::decklink
