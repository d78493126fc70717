// Descriptions of received SCTE 104 messages (single and multiple
// operation forms) as JSON with a one-line summary. Pure.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brv::sdi {

nlohmann::json describeScte104(const std::vector<uint8_t>& data);
// "splice_request", ..., or "op 0x0005" for ids without a name.
std::string scte104OpName(uint16_t opId);

}  // namespace brv::sdi
