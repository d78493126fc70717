/*
 * Packs caption triples and an optional timecode into a caption distribution packet and reads such
 * packets back. One table, indexed by rate code, links frame rates to triples per frame for both
 * the caption encoder and the packet fields. buildCdp writes header, timecode, captions and footer
 * in that order, then fills in length and checksum; parseCdp walks the sections and keeps what it
 * could read even when it reports an error.
 */
#include "sdi/codec/cdp.h"

#include <cmath>

#include "sdi/codec/anc_kinds.h"

namespace brv::sdi {

namespace {

struct Rate {
  double fps;
  int triples;
};
// Triples times rate comes to about 600 per second in every row from 1 on. Entry 0 serves unknown
// codes.
constexpr Rate kRates[9] = {{0, 20},  {24000.0 / 1001, 25}, {24, 25}, {25, 24},
                            {30000.0 / 1001, 20}, {30, 20}, {50, 12}, {60000.0 / 1001, 10},
                            {60, 10}};

// The mask keeps the tens digit clear of the flag bits above it: 29 with mask 3 gives 0x29.
uint8_t bcd(int value, int tensMask) {
  return static_cast<uint8_t>(((value / 10) & tensMask) << 4 | (value % 10));
}

}  // namespace

int cdpRateCode(double fps) {
  // The tolerance must stay below 0.024, the gap between 24000/1001 and 24, or 24 would match code
  // 1 first.
  for (int code = 1; code <= 8; ++code)
    if (std::fabs(kRates[code].fps - fps) <= 0.02) return code;
  return 0;
}

int cdpCcCount(int code) { return code >= 1 && code <= 8 ? kRates[code].triples : 20; }

double cdpRateFps(int code) { return code >= 1 && code <= 8 ? kRates[code].fps : 0; }

std::vector<uint8_t> buildCdp(const std::vector<CcTriple>& triples, int rateCode,
                              uint16_t sequence, const Timecode* timecode) {
  const bool withTc = timecode && timecode->valid;
  // Set when a valid triple carries CEA-708 data.
  bool service = false;
  for (const CcTriple& t : triples)
    if ((t[0] & 0x04) && (t[0] & 0x02)) service = true;
  // The count field has five bits. With 31 triples and a timecode the packet is 111 bytes, so the
  // one-byte length suffices.
  const size_t n = triples.size() > 31 ? 31 : triples.size();
  std::vector<uint8_t> out;
  out.reserve(16 + 3 * n);
  out.push_back(0x96);
  out.push_back(0x69);
  out.push_back(0);
  out.push_back(static_cast<uint8_t>((rateCode & 0x0F) << 4 | 0x0F));
  out.push_back(static_cast<uint8_t>((withTc ? 0x80 : 0) | 0x40 | (service ? 0x02 : 0) | 0x01));
  out.push_back(static_cast<uint8_t>(sequence >> 8));
  out.push_back(static_cast<uint8_t>(sequence & 0xFF));
  if (withTc) {
    out.push_back(0x71);
    out.push_back(static_cast<uint8_t>(0xC0 | bcd(timecode->hours, 3)));
    out.push_back(static_cast<uint8_t>(0x80 | bcd(timecode->minutes, 7)));
    out.push_back(static_cast<uint8_t>((timecode->fieldMark ? 0x80 : 0) | bcd(timecode->seconds, 7)));
    out.push_back(static_cast<uint8_t>((timecode->dropFrame ? 0x80 : 0) | bcd(timecode->frames, 3)));
  }
  out.push_back(0x72);
  out.push_back(static_cast<uint8_t>(0xE0 | n));
  for (size_t i = 0; i < n; ++i) out.insert(out.end(), triples[i].begin(), triples[i].end());
  out.push_back(0x74);
  out.push_back(static_cast<uint8_t>(sequence >> 8));
  out.push_back(static_cast<uint8_t>(sequence & 0xFF));
  out.push_back(0);
  // The length has to be in place before summing, since the checksum covers it: 20 triples without
  // timecode give 13 + 60 = 73.
  out[2] = static_cast<uint8_t>(out.size());
  unsigned sum = 0;
  for (uint8_t b : out) sum += b;
  // Makes all bytes add up to 0 modulo 256: a sum ending in 0x34 gives 0xCC. The outer mask turns
  // 256 into 0.
  out.back() = static_cast<uint8_t>((256 - (sum & 0xFF)) & 0xFF);
  return out;
}

// valid tells that the identifier matched, so it can be true together with an error. Sections are
// bounded by the bytes present, and a truncated one ends the walk with the earlier results kept.
CdpInfo parseCdp(const std::vector<uint8_t>& d) {
  CdpInfo info;
  if (d.size() < 7 || d[0] != 0x96 || d[1] != 0x69) {
    info.error = "not a CDP";
    return info;
  }
  info.rateCode = d[3] >> 4;
  info.fps = cdpRateFps(info.rateCode);
  info.sequence = static_cast<uint16_t>(d[5] << 8 | d[6]);
  const size_t length = d[2];
  const size_t end = d.size() < length ? d.size() : length;
  if (end >= 8) {
    size_t p = 7;
    while (p < end) {
      const uint8_t id = d[p];
      if (id == 0x71) {
        if (p + 5 > d.size()) break;
        Timecode& tc = info.timecode;
        // The masks strip the flag bits that buildCdp sets above the tens digits.
        tc.hours = ((d[p + 1] >> 4) & 3) * 10 + (d[p + 1] & 0x0F);
        tc.minutes = ((d[p + 2] >> 4) & 7) * 10 + (d[p + 2] & 0x0F);
        tc.seconds = ((d[p + 3] >> 4) & 7) * 10 + (d[p + 3] & 0x0F);
        tc.fieldMark = d[p + 3] & 0x80;
        tc.frames = ((d[p + 4] >> 4) & 3) * 10 + (d[p + 4] & 0x0F);
        tc.dropFrame = d[p + 4] & 0x80;
        tc.valid = true;
        info.hasTimecode = true;
        p += 5;
      } else if (id == 0x72) {
        if (p + 2 > d.size()) break;
        const int count = d[p + 1] & 0x1F;
        size_t q = p + 2;
        for (int i = 0; i < count && q + 3 <= d.size(); ++i, q += 3)
          info.cc.push_back({d[q], d[q + 1], d[q + 2]});
        p = q;
      } else if (id == 0x73) {
        if (p + 2 > d.size()) break;
        p += 2 + 7 * (d[p + 1] & 0x0F);
      } else if (id == 0x74) {
        break;
      } else if (id >= 0x75 && id <= 0xEF) {
        // Sections of these kinds give their own length, so they can be skipped unread.
        if (p + 2 > d.size()) break;
        p += 2 + d[p + 1];
      } else {
        info.error = "unknown section " + hexByte(id);
        break;
      }
    }
  }
  // A length of 0 or one beyond the data leaves the sum unchecked. A checksum error replaces an
  // unknown-section error.
  if (length != 0 && length <= d.size()) {
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i) sum += d[i];
    if (sum & 0xFF) info.error = "checksum";
  }
  info.valid = true;
  return info;
}

}  // namespace brv::sdi
