// One participant of a Teams meeting as the roster and the control plane
// describe it.
#pragma once

#include <cstdint>
#include <string>

namespace brv::teams {

struct Peer {
  std::string id;
  std::string name;
  bool audio = false;
  bool video = false;
  bool sharing = false;
  bool speaking = false;
  std::int32_t videoSource = -1;
  std::int32_t shareSource = -1;
  std::int32_t audioSource = -1;
};

}  // namespace brv::teams
