// One ancillary packet as captured on an input or built for an output.
#pragma once

#include <cstdint>
#include <vector>

namespace brv::sdi {

struct Anc {
  uint8_t did = 0;
  uint8_t sdid = 0;
  uint32_t line = 0;
  uint8_t stream = 0;
  std::vector<uint8_t> data;  // user data words, low 8 bits each
};

}  // namespace brv::sdi
