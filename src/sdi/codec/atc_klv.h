// Descriptions of ancillary timecode (SMPTE ST 12-2) and KLV metadata
// packets. Pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace brv::sdi {

// Null for fewer than 16 bytes.
nlohmann::json describeAtc(const std::vector<uint8_t>& data);
// Items by universal label and declared length; a BER length of more than
// eight bytes is refused and ends the walk.
nlohmann::json describeKlv(const std::vector<uint8_t>& data);

}  // namespace brv::sdi
