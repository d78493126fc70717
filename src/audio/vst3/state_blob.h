// The saved state of a plug-in as text: a tagged record of the component's
// and the controller's state ("BRV3", version 1, two length-prefixed parts,
// integers as unsigned 32-bit little-endian), in standard Base64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brv::vst {

using Bytes = std::vector<uint8_t>;

struct StateParts {
  Bytes component;
  std::optional<Bytes> controller;  // none when the record carries none
};

std::string encodeState(const Bytes& component, const Bytes& controller);

// The parts of a state text. Base64 is decoded leniently; bytes without
// the tag (or fewer than 16) are one component state. A tagged record whose
// component length runs past the end is invalid (none); a controller length
// that runs past the end drops only the controller state. Lengths are
// compared in 64 bits against the bytes that remain.
std::optional<StateParts> decodeState(const std::string& text);

}  // namespace brv::vst
