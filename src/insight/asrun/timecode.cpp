/*
 * Converts milliseconds to whole frame counts and frame counts to timecode text, with both steps
 * sending the rate through one fallback, so a count made at rate 0 is also formatted at 29.97.
 */
#include "insight/asrun/timecode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brv::asrun {

double timecodeRate(double fps) { return fps > 1 ? fps : 29.97; }

std::int64_t framesAt(double ms, double fps) {
  return static_cast<std::int64_t>(std::llround(std::max(ms, 0.0) * timecodeRate(fps) / 1000.0));
}

std::string timecodeText(std::int64_t n, double fps, bool dropFrame) {
  fps = timecodeRate(fps);
  const std::int64_t nominal = std::llround(fps);
  const std::int64_t base = std::max<std::int64_t>(nominal, 1);
  char separator = ':';
  if (dropFrame && (std::fabs(fps - 29.97) < 0.011 || std::fabs(fps - 59.94) < 0.011)) {
    const std::int64_t tenMinutes = std::llround(fps * 600);
    const std::int64_t d = n / tenMinutes;
    const std::int64_t m = n - d * tenMinutes;
    const std::int64_t drop = nominal == 60 ? 4 : 2;
    // Drop-frame skips labels, not frames: 18 per ten minutes at 29.97, none at each tenth minute.
    // Frame 1799 reads 00:00:59;29, frame 1800 becomes 1802 (00:01:00;02) and frame 17982 becomes
    // 18000 (00:10:00;00).
    n += d * (nominal == 60 ? 36 : 18);
    if (m > drop) n += drop * ((m - drop) / (base * 60 - drop));
    separator = ';';
  }
  const long long hours = n / (base * 3600);
  const long long fields[4] = {hours, (n / (base * 60)) % 60, (n / base) % 60, n % base};
  // The hand-written path below holds two digits per field, so 100 hours or a negative count must
  // go through snprintf.
  if (hours < 0 || hours > 99 || fields[3] > 99 || n < 0) {
    char text[1024];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", fields[0], fields[1],
                  fields[2], separator, fields[3]);
    return text;
  }
  // Two digits each: written by hand, as exports write millions of them.
  std::string text(11, ':');
  for (int i = 0; i < 4; ++i) {
    text[static_cast<std::size_t>(3 * i)] = static_cast<char>('0' + fields[i] / 10);
    text[static_cast<std::size_t>(3 * i + 1)] = static_cast<char>('0' + fields[i] % 10);
  }
  text[8] = separator;
  return text;
}

}  // namespace brv::asrun
