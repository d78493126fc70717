// A tap's source name read once into what the mixer builds for it every
// block.
#pragma once

#include <string>
#include <vector>

namespace brv::audio {

struct TapPlan {
  enum class Kind { Headphones, Bus, MixMinus, Channel, Sum, Letters };
  Kind kind = Kind::Letters;
  int bus = 0;                    // Bus: 0 the master, 1 to 7 buses A to G
  int target = 0;                 // MixMinus: bus index, or -1 the headphones
  std::vector<std::string> keys;  // MixMinus: left out; Channel: one; Sum: added
  std::vector<int> pairs;         // Letters: a bus index per stereo pair
};

// "Headphones"; "Bus" + letter; "mm:k1,k2:T"; "ch:key"; "sum:k1,k2"; else
// the letters M and A to G, one stereo pair each ("Master" is "M").
TapPlan parseTapSource(const std::string& source);

}  // namespace brv::audio
