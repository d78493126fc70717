// The protection codes of World System Teletext: Hamming 8/4, Hamming
// 24/18 and the odd-parity byte. Pure.
#pragma once

#include <cstdint>

namespace brv::sdi {

uint8_t ham84(int value);
// 0 to 15, or -1 when the byte cannot be corrected.
int unham84(uint8_t byte);
uint8_t oddParity(uint8_t byte);
// 24-bit code word, the first transmitted byte in bits 0-7.
uint32_t ham2418(uint32_t value);
// The 18-bit value with one wrong bit corrected, or -1.
int32_t unham2418(const uint8_t* bytes);

}  // namespace brv::sdi
