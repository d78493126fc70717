#include "sdi/codec/hamming.h"

#include <array>
#include <bit>

namespace brv::sdi {

namespace {

constexpr uint8_t kHam84[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

// Bit positions (0-based, in transmission order) of the 18 data bits.
constexpr int kDataBits[18] = {2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22};

const std::array<int8_t, 256>& unham84Table() {
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int v = 0; v < 16; ++v) {
      t[kHam84[v]] = static_cast<int8_t>(v);
      for (int b = 0; b < 8; ++b) t[kHam84[v] ^ (1 << b)] = static_cast<int8_t>(v);
    }
    return t;
  }();
  return table;
}

// The bits each of the five checks covers: positions (1-based, 1 to 23)
// whose index has bit k set.
constexpr std::array<uint32_t, 5> kCheckMasks = [] {
  std::array<uint32_t, 5> masks{};
  for (int k = 0; k < 5; ++k)
    for (int pos = 1; pos <= 23; ++pos)
      if (pos & (1 << k)) masks[k] |= 1u << (pos - 1);
  return masks;
}();

// Bit k of the result set when check k has even parity, that is, fails.
int failingChecks(uint32_t word) {
  int failing = 0;
  for (int k = 0; k < 5; ++k)
    if (std::popcount(word & kCheckMasks[k]) % 2 == 0) failing |= 1 << k;
  return failing;
}

uint32_t dataOf(uint32_t word) {
  uint32_t value = 0;
  for (int i = 0; i < 18; ++i) value |= ((word >> kDataBits[i]) & 1u) << i;
  return value;
}

}  // namespace

uint8_t ham84(int value) { return kHam84[value & 15]; }

int unham84(uint8_t byte) { return unham84Table()[byte]; }

uint8_t oddParity(uint8_t byte) {
  byte &= 0x7F;
  return static_cast<uint8_t>(std::popcount(static_cast<unsigned>(byte)) % 2 == 0 ? byte | 0x80
                                                                                    : byte);
}

uint32_t ham2418(uint32_t value) {
  uint32_t word = 0;
  for (int i = 0; i < 18; ++i) word |= ((value >> i) & 1u) << kDataBits[i];
  // Each failing check is mended by setting its protection bit.
  const int failing = failingChecks(word);
  for (int k = 0; k < 5; ++k)
    if (failing & (1 << k)) word |= 1u << ((1 << k) - 1);
  if (std::popcount(word) % 2 == 0) word |= 1u << 23;
  return word;
}

int32_t unham2418(const uint8_t* bytes) {
  uint32_t word = bytes[0] | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16;
  const int failing = failingChecks(word);
  const bool overallFails = std::popcount(word) % 2 == 0;
  if (failing == 0) return static_cast<int32_t>(dataOf(word));
  if (!overallFails || failing > 23) return -1;
  word ^= 1u << (failing - 1);
  return static_cast<int32_t>(dataOf(word));
}

}  // namespace brv::sdi
