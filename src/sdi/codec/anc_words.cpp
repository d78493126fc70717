/*
 * Converts packets to 10-bit words and back. Both directions use the same parity and checksum
 * helpers, so what ancWords writes passes the checks of readAncWords. The reader scans for the
 * data flag, then tests parity, length and checksum in that order before it copies anything.
 */
#include "sdi/codec/anc_words.h"

#include <bit>

namespace brv::sdi {

namespace {

// b8 makes b0-b8 even; b9 is the inverse of b8.
uint16_t withParity(uint8_t v) {
  // 0x61 has three one bits, so b8 is set and the word is 0x161; 0x60 has two and becomes 0x260.
  const uint16_t b8 = std::popcount(static_cast<unsigned>(v)) % 2 ? 0x100 : 0;
  return static_cast<uint16_t>(v | b8 | (b8 ? 0 : 0x200));
}

bool parityOk(uint16_t w) { return withParity(static_cast<uint8_t>(w & 0xFF)) == (w & 0x3FF); }

uint16_t checksum(const uint16_t* from, size_t n) {
  uint16_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint16_t>((sum + (from[i] & 0x1FF)) & 0x1FF);
  return static_cast<uint16_t>(sum | ((~sum & 0x100) << 1));
}

}  // namespace

std::vector<uint16_t> ancWords(const Anc& p) {
  const size_t n = p.data.size() > 255 ? 255 : p.data.size();
  std::vector<uint16_t> w = {0x000, 0x3FF, 0x3FF, withParity(p.did), withParity(p.sdid),
                             withParity(static_cast<uint8_t>(n))};
  for (size_t i = 0; i < n; ++i) w.push_back(withParity(p.data[i]));
  w.push_back(checksum(w.data() + 3, 3 + n));
  return w;
}

AncWordsRead readAncWords(const std::vector<uint16_t>& w, uint32_t line, uint8_t stream) {
  AncWordsRead out;
  size_t i = 0;
  while (i + 7 <= w.size()) {
    if (!(w[i] == 0x000 && w[i + 1] == 0x3FF && w[i + 2] == 0x3FF)) {
      ++i;
      continue;
    }
    const size_t dc = w[i + 5] & 0xFF;
    if (!parityOk(w[i + 3]) || !parityOk(w[i + 4]) || !parityOk(w[i + 5])) {
      ++out.badParity;
      i += 3;  // look for the next data flag
      continue;
    }
    // The checksum word at i + 6 + dc must exist too: a count of 2 needs nine words from the flag
    // on.
    if (i + 6 + dc >= w.size()) {
      ++out.badCount;
      break;  // nothing after it can be trusted
    }
    // The sum runs from the DID through the last data word, leaving out the flag.
    if ((checksum(w.data() + i + 3, 3 + dc) & 0x3FF) != (w[i + 6 + dc] & 0x3FF)) {
      ++out.badChecksum;
      i += 7 + dc;
      continue;
    }
    Anc a;
    a.did = static_cast<uint8_t>(w[i + 3] & 0xFF);
    a.sdid = static_cast<uint8_t>(w[i + 4] & 0xFF);
    a.line = line;
    a.stream = stream;
    for (size_t k = 0; k < dc; ++k) a.data.push_back(static_cast<uint8_t>(w[i + 6 + k] & 0xFF));
    out.packets.push_back(std::move(a));
    i += 7 + dc;
  }
  return out;
}

}  // namespace brv::sdi
