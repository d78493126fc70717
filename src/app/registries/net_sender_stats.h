// The statistics of the running network output senders, which the network
// video modules publish for the statistics window. An empty slot answers
// no rows. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brv {

// One sender; -1 in a figure: the sender cannot tell.
struct NetSenderStats {
  std::string name;
  double mbps = -1;
  std::int64_t frames = -1;
  std::int64_t dropped = -1;
  std::int32_t connections = -1;
};

struct NetSenderStatsSlots {
  static std::function<std::vector<NetSenderStats>()>& ndi();
  static std::function<std::vector<NetSenderStats>()>& omt();
};

}  // namespace brv
