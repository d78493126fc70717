// The input types the sources folder provides itself, with what each can do.
#pragma once

#include <cstdint>
#include <vector>

namespace brv {

struct BuiltInType {
  enum Flag : std::uint32_t {
    Live = 1u << 0,      // a live signal that cannot be paused at its origin
    Playable = 1u << 1,  // has a position and a length, plays and pauses
    Items = 1u << 2,     // selectable items (list entries, slides)
    Audio = 1u << 3,     // reports and delivers sound
  };
  const char* name;
  std::uint32_t flags;
};

// Every built-in type name with its flags, in the order of the built-in rules.
const std::vector<BuiltInType>& builtInTypes();

}  // namespace brv
