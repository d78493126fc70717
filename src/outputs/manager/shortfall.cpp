/*
 * Turns the counts and running times of an ended output into a sentence to show, or an empty
 * string when there is nothing to tell. Two functions judge pictures, the others one destination
 * by the time it took nothing. No state is kept between calls; overOutputRun has to come before
 * deliveryShortfall for the time ahead of the first try to count.
 */
#include "outputs/manager/shortfall.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "outputs/record/file_names.h"

namespace brv::out {

namespace {

// Whole pictures only: 1500 ms at 25 fps gives 37. An unknown rate or time gives 0.
double picturesOfTime(double ranMs, double fps) {
  return fps > 0 && ranMs > 0 ? std::floor(ranMs * fps / 1000.0) : 0;
}

std::string count(std::int64_t n) { return std::to_string(n); }

}  // namespace

std::string pictureShortfall(const PictureCount& c) {
  if (c.written <= 0) {
    if (c.given <= 0)
      return "no picture was written in " + fmtDuration(c.ranMs) + ": none reached it";
    return "no picture was written in " + fmtDuration(c.ranMs) + " of the " + count(c.given) +
           " it was given: the encoder did not keep up";
  }
  // Pictures beyond the output's rate are left out by design.
  const double held = std::min(static_cast<double>(c.given), picturesOfTime(c.ranMs, c.fps));
  // With 300 pictures held at 60 fps, 149 written is a failure and 150 is not.
  if (held < c.fps || static_cast<double>(c.written) * 2 >= held) return {};
  return "only " + count(c.written) + " of the " + count(c.given) + " pictures it was given in " +
         fmtDuration(c.ranMs) + " were written: the encoder did not keep up";
}

std::string showLag(const PictureCount& c, double showFps) {
  // The lower rate counts when both are known; when one is 0, the other is used.
  const double rate =
      showFps > 0 && c.fps > 0 ? std::min(showFps, c.fps) : std::max(showFps, c.fps);
  const double expected = picturesOfTime(c.ranMs, rate);
  if (c.given <= 0 || c.ranMs < 1000 || static_cast<double>(c.given) * 2 >= expected) return {};
  char perSecond[32];
  std::snprintf(perSecond, sizeof perSecond, "%.1f",
                static_cast<double>(c.given) * 1000.0 / c.ranMs);
  char nominal[32];
  // Rounded to two decimals, so 59.94006 shows as 59.94 and 30 as plain 30.
  std::snprintf(nominal, sizeof nominal, "%g", std::round(rate * 100) / 100);
  return "the show made only " + count(c.given) + " pictures in " + fmtDuration(c.ranMs) + " (" +
         perSecond + " a second of its " + nominal + "); " + count(c.written) +
         " of them were written, each held until the next";
}

Delivery overOutputRun(Delivery d, double outputRanMs) {
  if (outputRanMs > d.ranMs) {
    d.undeliveredMs += outputRanMs - d.ranMs;
    d.ranMs = outputRanMs;
  }
  return d;
}

bool neverReached(const Delivery& d) { return !d.reached && !d.refusal.empty(); }

std::string deliveryShortfall(const Delivery& d) {
  if (neverReached(d))
    return std::string(d.network ? "it reached no one: " : "its file was never opened: ") +
           d.refusal;
  constexpr double kLeastMs = 10'000;
  // Exactly half still passes: 10 s of 20 s returns empty, 11 s of 20 s is reported.
  if (d.undeliveredMs < kLeastMs || d.undeliveredMs * 2 <= d.ranMs) return {};
  return std::string(d.network ? "it reached no one for " : "its file did not grow for ") +
         fmtDuration(d.undeliveredMs) + " of its " + fmtDuration(d.ranMs);
}

std::string noCaller(const Delivery& d) {
  if (!d.listens || d.reached || !d.refusal.empty()) return {};
  return "no caller reached it in " + fmtDuration(d.ranMs);
}

}  // namespace brv::out
