// The house timecode: from the wall clock, a free-running or
// record-running counter, or the timecode captured on an input; and the
// run clocks behind the counting modes, under their own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "sdi/codec/timecode.h"
#include "sdi/data/settings.h"

namespace brv::sdidata {

struct RunClocks {
  uint64_t jamCount = 0;
  double freeRunAnchorMs = 0;
  double recordRunMs = 0;
  double recordRunStartMs = -1;
};

std::mutex& runClockMutex();
RunClocks runClocks();
// Free Run and Record Run start again from tcStart.
void rejam();
// Keeps Record Run in step with the production's recording state.
void noteRecording(bool recording);
// Back to the start state (tests).
void resetRunClocks();

// The house timecode as a frame count at the nominal rate of fps; false
// when there is none.
bool houseFrames(const SdiSettings& settings, int64_t& frames, double fps);
// Its text, empty when there is none.
std::string houseTimecode(double fps);

// The input's first captured timecode, its age and the input's rate; true
// when it is younger than 2000 ms and valid. The out-values are written
// whenever the input has a timecode at all.
bool recentInputTimecode(const std::string& inputKey, sdi::Timecode& timecode, double& ageMs,
                         double& inputFps);

}  // namespace brv::sdidata
