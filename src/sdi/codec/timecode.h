// SMPTE ST 12-1 time addresses: printing, parsing, frame counts with and
// without drop-frame labels, time of day, BCD words and user bits. Pure.
#pragma once

#include <cstdint>
#include <string>

namespace brv::sdi {

struct Timecode {
  int32_t hours = 0;
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;  // parsing accepts up to 119
  bool dropFrame = false;
  bool fieldMark = false;
  bool colorFrame = false;
  bool valid = false;

  // hh:mm:ss:ff, or hh:mm:ss;ff with drop-frame labels.
  std::string str() const;
  // Not valid when the text is rejected.
  static Timecode parse(const std::string& text);
};

// Whole frames counted per second: 24, 25, 30, 48, 50 or 60.
int nominalRate(double fps);
// 29.97 or 59.94.
bool dropRate(double fps);
int64_t toFrames(const Timecode& tc, int nominal);
int64_t framesPerDay(int nominal, bool drop);
// Counts wrap into one day; a drop request is honoured at 30 and 60 only.
Timecode fromFrames(int64_t count, int nominal, bool drop);
// The label of the frame running `ms` after midnight at `fps`.
Timecode timeOfDay(double ms, double fps);
Timecode fromBcd(uint32_t word);
// "12 34 56 78", most significant byte first.
std::string userBitsText(uint32_t bits);

}  // namespace brv::sdi
