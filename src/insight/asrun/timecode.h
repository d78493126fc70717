// Frame counts and SMPTE timecode text, drop-frame at 29.97 and 59.94.
#pragma once

#include <cstdint>
#include <string>

namespace brv::asrun {

// The rate timecodes use: `fps` when above 1, else 29.97.
double timecodeRate(double fps);
// max(ms, 0) frames at the rate, rounded half away from zero.
std::int64_t framesAt(double ms, double fps);
// "HH:MM:SS:FF" (";" before the frames in drop-frame mode); hours unwrapped.
std::string timecodeText(std::int64_t frames, double fps, bool dropFrame);

}  // namespace brv::asrun
