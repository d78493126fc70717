/*
 * Holds the hook in one static slot; readers must test it before calling.
 */
#include "app/registries/replay_channels.h"

namespace brv {

std::function<std::optional<ReplayChannelView>()>& ReplayChannels::current() {
  static std::function<std::optional<ReplayChannelView>()> hook;
  return hook;
}

}  // namespace brv
