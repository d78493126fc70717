// Ancillary packets as the 10-bit words of SMPTE ST 291 on a video line:
// data flag, DID, SDID, data count, user data and checksum, with the
// parity bits. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdi/codec/anc.h"

namespace brv::sdi {

// One packet; at most 255 user data words are written.
std::vector<uint16_t> ancWords(const Anc& packet);

struct AncWordsRead {
  std::vector<Anc> packets;
  uint64_t badParity = 0;    // DID, SDID or data count with wrong parity bits
  uint64_t badCount = 0;     // a data count past the words of the line
  uint64_t badChecksum = 0;
  uint64_t refused() const { return badParity + badCount + badChecksum; }
};

// Every packet of a line's words; damaged ones are counted and left out.
AncWordsRead readAncWords(const std::vector<uint16_t>& words, uint32_t line, uint8_t stream);

}  // namespace brv::sdi
