// SCTE 104 splice and time-signal requests as the user data of one SMPTE
// ST 2010 ancillary packet. Pure.
#pragma once

#include <cstdint>
#include <vector>

namespace brv::sdi {

struct Splice {
  int32_t type = 0;  // splice_insert_type; 0 sends splice_null
  uint32_t eventId = 0;
  uint16_t programId = 0;
  uint16_t preRoll = 4000;      // ms
  uint16_t breakDuration = 0;   // tenths of a second
  uint8_t availNum = 0;
  uint8_t availsExpected = 0;
  uint8_t autoReturn = 1;
};

std::vector<uint8_t> buildScte104(const Splice& splice, uint8_t messageNumber);
// A negative segmentation type sends the time signal alone.
std::vector<uint8_t> buildScte104TimeSignal(uint16_t preRoll, uint8_t messageNumber,
                                            int segmentationType, uint32_t eventId,
                                            uint32_t duration);

}  // namespace brv::sdi
