/*
 * Turns the settings, the wall clock, the run clocks and captured input timecodes into one frame
 * count, and that count into text. houseFrames picks the source by tcMode; Free Run and Record Run
 * add elapsed time to the start text's frame count, using run clocks that rejam and noteRecording
 * move. One process-wide RunClocks sits behind runClockMutex, and since sharedRunClocks takes no
 * lock itself, its callers hold that mutex first.
 */
#include "sdi/data/house_clock.h"

#include <cmath>

#include "sdi/data/capture_log.h"
#include "sdi/data/clock.h"
#include "sdi/data/records.h"

namespace brv::sdidata {

namespace {

RunClocks& sharedRunClocks() {
  static RunClocks c;
  return c;
}

// Frames per second of real time at a nominal rate: N/1.001 at the
// fractional rates (23.976, 29.97, 47.95, 59.94), drop-frame labels or not,
// so counted frames never drift from the frames the outputs send.
double countingRate(int nominal, double fps) {
  const double fractional = nominal * 1000.0 / 1001.0;
  // At 29.97 the fractional rate 29.97003 is nearer than 30 and wins; at 25 the fractional 24.975
  // loses and 25 is used.
  return std::fabs(fps - fractional) < std::fabs(fps - nominal) ? fractional : nominal;
}

}  // namespace

std::mutex& runClockMutex() {
  static std::mutex m;
  return m;
}

RunClocks runClocks() {
  std::lock_guard lock(runClockMutex());
  return sharedRunClocks();
}

void rejam() {
  const double now = nowMs();
  std::lock_guard lock(runClockMutex());
  RunClocks& c = sharedRunClocks();
  c.freeRunAnchorMs = now;
  c.recordRunMs = 0;
  // A recording in progress restarts from zero here; while stopped, the -1 mark must stay, or
  // elapsed time would start to grow.
  if (c.recordRunStartMs >= 0) c.recordRunStartMs = now;
  c.jamCount += 1;
}

void noteRecording(bool recording) {
  const double now = nowMs();
  std::lock_guard lock(runClockMutex());
  RunClocks& c = sharedRunClocks();
  // Only a change of state acts, so repeated calls with true keep the first start time. A 10 s
  // recording adds 10000 to recordRunMs when it stops.
  if (recording && c.recordRunStartMs < 0) {
    c.recordRunStartMs = now;
  } else if (!recording && c.recordRunStartMs >= 0) {
    c.recordRunMs += now - c.recordRunStartMs;
    c.recordRunStartMs = -1;
  }
}

void resetRunClocks() {
  std::lock_guard lock(runClockMutex());
  sharedRunClocks() = RunClocks{};
}

bool recentInputTimecode(const std::string& inputKey, sdi::Timecode& timecode, double& ageMs,
                         double& inputFps) {
  bool has = false;
  withInput(inputKey, [&](const InputLog& log) {
    if (log.timecodes.empty()) return;
    timecode = log.timecodes.front().timecode;
    ageMs = nowMs() - log.timecodesMs;
    inputFps = log.fps;
    has = true;
  });
  return has && ageMs < 2000 && timecode.valid;
}

bool houseFrames(const SdiSettings& s, int64_t& frames, double fps) {
  const int n = sdi::nominalRate(fps);
  const bool drop = s.dropFrame && sdi::dropRate(fps);
  const double rate = countingRate(n, fps);
  if (s.tcMode == "Off") return false;
  if (s.tcMode == "Time of Day (UTC)" || s.tcMode == "Time of Day") {
    const double ms = wallMsOfDay(s.tcMode == "Time of Day (UTC)");
    frames = sdi::toFrames(sdi::timeOfDay(ms, drop ? fps : n), n);
    return true;
  }
  // The start text rarely changes: each thread keeps its last reading.
  thread_local std::string lastText;
  thread_local sdi::Timecode lastStart;
  if (lastText != s.tcStart || (lastText.empty() && !lastStart.valid)) {
    lastText = s.tcStart;
    lastStart = sdi::Timecode::parse(s.tcStart);
  }
  sdi::Timecode start = lastStart;
  start.dropFrame = drop;
  const int64_t base = start.valid ? sdi::toFrames(start, n) : 0;
  if (s.tcMode == "Free Run") {
    const double now = nowMs();
    std::lock_guard lock(runClockMutex());
    RunClocks& c = sharedRunClocks();
    // Zero means no anchor yet: Free Run begins at tcStart on the first call that needs it.
    if (c.freeRunAnchorMs == 0) c.freeRunAnchorMs = now;
    frames = base + static_cast<int64_t>(std::floor(rate * (now - c.freeRunAnchorMs) / 1000.0));
    return true;
  }
  if (s.tcMode == "Record Run") {
    const double now = nowMs();
    std::lock_guard lock(runClockMutex());
    const RunClocks& c = sharedRunClocks();
    const double elapsed = c.recordRunMs + (c.recordRunStartMs >= 0 ? now - c.recordRunStartMs : 0);
    frames = base + static_cast<int64_t>(std::floor(rate * elapsed / 1000.0));
    return true;
  }
  const std::string key = s.tcMode == "Input" ? s.tcInput : onAir().program;
  if (key.empty()) return false;
  sdi::Timecode tc;
  double age = 0, inputFps = 0;
  if (!recentInputTimecode(key, tc, age, inputFps)) return false;
  const int m = inputFps > 0 ? sdi::nominalRate(inputFps) : n;
  const double q = tc.dropFrame ? m * 1000.0 / 1001.0 : m;
  // An input at 25 showing 01:00:00:00, captured 40 ms ago, gives 90000 / 25 + 0.04 = 3600.04 s,
  // so 90001 at a rate of 25. The tiny addend keeps floor from losing a frame when the product
  // lands just under a whole number.
  frames = static_cast<int64_t>(
      std::floor((static_cast<double>(sdi::toFrames(tc, m)) / q + age / 1000.0) * rate + 0.000001));
  return true;
}

std::string houseTimecode(double fps) {
  const SdiSettings s = currentSettings();
  int64_t frames = 0;
  if (!houseFrames(s, frames, fps)) return {};
  return sdi::fromFrames(frames, sdi::nominalRate(fps), s.dropFrame && sdi::dropRate(fps)).str();
}

}  // namespace brv::sdidata
