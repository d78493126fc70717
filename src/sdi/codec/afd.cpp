/*
 * Packs an AFD code and two bar values into eight user data bytes and names the codes for display.
 */
#include "sdi/codec/afd.h"

namespace brv::sdi {

std::vector<uint8_t> buildAfd(int code, bool wide, int barFlags, int bar1, int bar2) {
  // The code sits in bits 3 to 6 and the wide flag in bit 2, so code 8 with wide set gives 0x44.
  // Bar values follow high byte first.
  return {static_cast<uint8_t>((code & 0x0F) << 3 | (wide ? 0x04 : 0)),
          0,
          0,
          static_cast<uint8_t>((barFlags & 0x0F) << 4),
          static_cast<uint8_t>((bar1 >> 8) & 0xFF),
          static_cast<uint8_t>(bar1 & 0xFF),
          static_cast<uint8_t>((bar2 >> 8) & 0xFF),
          static_cast<uint8_t>(bar2 & 0xFF)};
}

std::string afdName(int code) {
  switch (code) {
    case 2: return "box 16:9 (top)";
    case 3: return "box 14:9 (top)";
    case 4: return "box > 16:9 (centre)";
    case 8: return "full frame";
    case 9: return "4:3 (centre)";
    case 10: return "16:9 (centre)";
    case 11: return "14:9 (centre)";
    case 13: return "4:3 (with 14:9 centre)";
    case 14: return "16:9 (with 14:9 centre)";
    case 15: return "16:9 (with 4:3 centre)";
    default: return "reserved";
  }
}

}  // namespace brv::sdi
