// The meter levels the frame loop reads from the mixer once per frame.
#pragma once

#include <array>
#include <map>
#include <string>

namespace brv {

// Meter levels, linear, left and right.
using MeterPair = std::array<float, 2>;

struct MeterLevels {
  std::map<std::string, MeterPair> inputs;  // by input key
  MeterPair master{0, 0};
  std::map<char, MeterPair> buses;  // by bus letter
  MeterPair headphones{0, 0};
};

}  // namespace brv
