// Caption distribution packets (the CEA-708 carriage of SMPTE ST 334-2):
// building and parsing, frame-rate codes and triples per frame. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sdi/codec/timecode.h"

namespace brv::sdi {

using CcTriple = std::array<uint8_t, 3>;

struct CdpInfo {
  bool valid = false;  // the bytes start with the CDP identifier
  int rateCode = 0;
  double fps = 0;  // 0 for codes outside 1 to 8
  uint16_t sequence = 0;
  bool hasTimecode = false;
  Timecode timecode;
  std::vector<CcTriple> cc;
  std::string error;  // "not a CDP", "unknown section XX", "checksum"
};

// The code whose rate lies within 0.02 of fps; 0 when none does.
int cdpRateCode(double fps);
// Caption triples per frame at a rate code; 20 for unknown codes.
int cdpCcCount(int code);
double cdpRateFps(int code);
// `timecode` may be null; a not-valid one counts as none. At most 31 triples.
std::vector<uint8_t> buildCdp(const std::vector<CcTriple>& triples, int rateCode,
                              uint16_t sequence, const Timecode* timecode);
CdpInfo parseCdp(const std::vector<uint8_t>& bytes);

}  // namespace brv::sdi
