// The NDI sources visible to this process, kept by one discovery thread
// that starts with the first request for the list.
#pragma once

#include <string>
#include <vector>

namespace brv::ndi {

struct FoundSource {
  std::string name;  // UTF-8
  std::string url;   // empty when the finder gives none
};

// Starts the discovery thread once; nothing when the runtime is not loaded.
void startDiscovery();
// Stops the thread and waits for it; the last list stays.
void stopDiscovery();
// Waits (at most `ms`) until discovery has listed the network once; false
// when it is not running or the time ran out.
bool waitForFirstPass(int ms = 1500);
// The URL of the source named exactly `name`; empty when none.
std::string urlOf(const std::string& name);

}  // namespace brv::ndi

namespace brv {
// The names found so far, sorted case-insensitively; starts discovery.
std::vector<std::string> ndiSources();
}  // namespace brv
