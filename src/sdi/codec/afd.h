// AFD and bar data (SMPTE ST 2016-3) user data and the names of the codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brv::sdi {

std::vector<uint8_t> buildAfd(int code, bool wide, int barFlags, int bar1, int bar2);
std::string afdName(int code);

}  // namespace brv::sdi
