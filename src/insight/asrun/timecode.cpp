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
    n += d * (nominal == 60 ? 36 : 18);
    if (m > drop) n += drop * ((m - drop) / (base * 60 - drop));
    separator = ';';
  }
  char text[1024];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld",
                static_cast<long long>(n / (base * 3600)),
                static_cast<long long>((n / (base * 60)) % 60),
                static_cast<long long>((n / base) % 60), separator,
                static_cast<long long>(n % base));
  return text;
}

}  // namespace brv::asrun
