// The test hook "sdiFeed": an input receives simulated frames carrying
// RP188 timecode for a while, as if a DeckLink card delivered them.
#pragma once

#include <string>

namespace brv::sdidata {

// The hook's answer to one argument ("feeding", "stopped", "bad json", ...).
std::string sdiFeed(const std::string& argument);
// Ends every feed.
void stopAllFeeds();

}  // namespace brv::sdidata
