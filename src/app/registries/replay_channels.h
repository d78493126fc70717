// What the instant replay channels show, for readers below the replay
// module (the XML state): a hook the replay module sets. Empty, or a hook
// answering nothing: no replay is running. GUI thread only.
#pragma once

#include <functional>
#include <optional>

namespace brv {

struct ReplayChannelView {
  double position[2] = {0, 0};  // ms since the epoch, channels A and B
  double speed[2] = {1, 1};
};

struct ReplayChannels {
  static std::function<std::optional<ReplayChannelView>()>& current();
};

}  // namespace brv
