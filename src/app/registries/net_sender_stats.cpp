/*
 * Gives the two sender kinds separate static slots, so filling one leaves the other as it was;
 * each starts empty.
 */
#include "app/registries/net_sender_stats.h"

namespace brv {

std::function<std::vector<NetSenderStats>()>& NetSenderStatsSlots::ndi() {
  static std::function<std::vector<NetSenderStats>()> slot;
  return slot;
}

std::function<std::vector<NetSenderStats>()>& NetSenderStatsSlots::omt() {
  static std::function<std::vector<NetSenderStats>()> slot;
  return slot;
}

}  // namespace brv
