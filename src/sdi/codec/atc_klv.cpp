/*
 * Turns timecode and KLV packet bytes into JSON with separate fields and a one-line summary under
 * "text". The timecode reader picks fixed nibbles and bits out of 16 bytes, while the KLV reader
 * walks from key to key by declared length.
 */
#include "sdi/codec/atc_klv.h"

#include <cstdio>

#include "sdi/codec/anc_kinds.h"

namespace brv::sdi {

nlohmann::json describeAtc(const std::vector<uint8_t>& d) {
  if (d.size() < 16) return nullptr;
  // Time digits are in the high nibbles of the even bytes, and the masks strip flag bits from the
  // tens. Bytes 14 and 12 of 0x20 and 0x30 give 23 hours.
  const int hours = ((d[14] >> 4) & 3) * 10 + (d[12] >> 4);
  const int minutes = ((d[10] >> 4) & 7) * 10 + (d[8] >> 4);
  const int seconds = ((d[6] >> 4) & 7) * 10 + (d[4] >> 4);
  const int frames = ((d[2] >> 4) & 3) * 10 + (d[0] >> 4);
  char tc[32];
  std::snprintf(tc, sizeof tc, "%02d:%02d:%02d%c%02d", hours, minutes, seconds,
                (d[2] & 0x40) ? ';' : ':', frames);
  char ub[16];
  std::snprintf(ub, sizeof ub, "%02X %02X %02X %02X", (d[15] & 0xF0) | (d[13] >> 4),
                (d[11] & 0xF0) | (d[9] >> 4), (d[7] & 0xF0) | (d[5] >> 4),
                (d[3] & 0xF0) | (d[1] >> 4));
  // Bit 3 of each byte carries one bit of two further values, lowest first: bytes 0 to 7 form
  // dbb1, bytes 8 to 15 dbb2. Set in byte 1 alone, it makes dbb1 2, which is VITC2.
  int dbb1 = 0, dbb2 = 0;
  for (int i = 0; i < 8; ++i) {
    dbb1 |= ((d[static_cast<size_t>(i)] >> 3) & 1) << i;
    dbb2 |= ((d[static_cast<size_t>(8 + i)] >> 3) & 1) << i;
  }
  std::string kind;
  switch (dbb1) {
    case 0x00: kind = "LTC"; break;
    case 0x01: kind = "VITC1"; break;
    case 0x02: kind = "VITC2"; break;
    case 0x06: kind = "local LTC"; break;
    case 0x07: kind = "local VITC"; break;
    default: kind = "type 0x" + hexByte(static_cast<uint8_t>(dbb1)); break;
  }
  return {{"format", "ATC"},        {"timecode", tc}, {"kind", kind},
          {"userBits", ub},         {"dbb1", dbb1},   {"dbb2", dbb2},
          {"text", "ATC " + kind + " " + tc + ", user bits " + ub}};
}

nlohmann::json describeKlv(const std::vector<uint8_t>& d) {
  nlohmann::json items = nlohmann::json::array();
  const size_t n = d.size();
  size_t s = 0;
  while (s + 17 <= n) {
    if (!(d[s] == 0x06 && d[s + 1] == 0x0E && d[s + 2] == 0x2B && d[s + 3] == 0x34)) {
      ++s;
      continue;
    }
    const std::vector<uint8_t> key(d.begin() + static_cast<long>(s),
                                   d.begin() + static_cast<long>(s + 16));
    const uint8_t b = d[s + 16];
    size_t v = s + 17;
    uint64_t length = 0;
    if (b < 0x80) {
      length = b;
    } else {
      // In the long form the low seven bits count the length bytes that follow, high byte first:
      // 0x82 0x01 0x00 means 256.
      const int bytes = b & 0x7F;
      if (bytes > 8) break;  // a length that no 64-bit count holds
      for (int i = 0; i < bytes && v < n; ++i) length = length * 256 + d[v++];
    }
    const bool uas = key[4] == 0x02 && key[5] == 0x0B && key[6] == 0x01 && key[7] == 0x01 &&
                     key[8] == 0x0E;
    // Added before the bounds check, so an item whose value is cut short is still listed with its
    // declared length.
    items.push_back({{"key", hex(key, 256)},
                     {"length", length},
                     {"name", uas ? "MISB ST 0601 UAS datalink" : ""}});
    // The next key must start at or before n - 17.
    if (n < 17 || length > n - 17 || v > n - 17 - length) break;
    s = v + length;
  }
  std::string text = "KLV: " + std::to_string(items.size()) + " item(s)";
  if (!items.empty()) text += ", first key " + items[0]["key"].get<std::string>();
  return {{"format", "KLV"}, {"items", items}, {"text", text}};
}

}  // namespace brv::sdi
