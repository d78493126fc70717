// The OMT sources visible to this process, polled once a second by one
// discovery thread that starts with the first request for the list.
#pragma once

#include <string>
#include <vector>

namespace brv::omt {

// Stops and joins the thread when it runs; a later request starts it again.
void stopDiscovery();
// Waits (at most `ms`) until the running discovery has polled once; false
// when it is not running or the time ran out.
bool waitForFirstPoll(int ms);

}  // namespace brv::omt

namespace brv {
// The addresses found by the last poll, sorted case-insensitively; starts
// discovery. Empty while the library is not loaded.
std::vector<std::string> omtSources();
}  // namespace brv
