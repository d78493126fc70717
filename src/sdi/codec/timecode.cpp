/*
 * Converts between time addresses, running frame counts, milliseconds of the day and text. Counts
 * are real frames; with drop-frame, dropLabel first raises the count by the labels skipped so far,
 * and split then divides it into fields as if nothing were dropped. toFrames does the reverse by
 * subtracting the same labels. The functions keep no state, so a nominal rate and a drop flag have
 * to be passed consistently by the caller.
 */
#include "sdi/codec/timecode.h"

#include <cmath>
#include <cstdio>

namespace brv::sdi {

namespace {

bool dropsAt(int nominal) { return nominal == 30 || nominal == 60; }
// Labels left out at the start of a minute. It returns 2 for any rate but 60, so dropsAt or
// dropRate must have been consulted first.
int dropPerMinute(int nominal) { return nominal == 60 ? 4 : 2; }

// C++ keeps the sign of the dividend in %, hence the correction: a count of -1 becomes the last
// frame of the day.
int64_t reduce(int64_t count, int64_t day) {
  count %= day;
  if (count < 0) count += day;
  return count;
}

// Frame count (already within one day and relabelled) to fields.
Timecode split(int64_t count, int nominal, bool drop) {
  Timecode tc;
  const int64_t s = count / nominal;
  tc.frames = static_cast<int32_t>(count % nominal);
  tc.seconds = static_cast<int32_t>(s % 60);
  tc.minutes = static_cast<int32_t>((s / 60) % 60);
  tc.hours = static_cast<int32_t>((s / 3600) % 24);
  tc.dropFrame = drop;
  tc.valid = true;
  return tc;
}

// Real frame count to the count of labels, skipping the dropped labels.
Timecode dropLabel(int64_t count, int nominal) {
  const int d = dropPerMinute(nominal);
  // Nine of ten minutes drop labels, so ten minutes hold 18000 - 18 = 17982 frames at 30 and 36000
  // - 36 = 35964 at 60.
  const int64_t tenMinutes = int64_t(nominal) * 600 - 9 * d;
  count = reduce(count, tenMinutes * 144);
  const int64_t blocks = count / tenMinutes;
  const int64_t rest = count % tenMinutes;
  count += 9 * d * blocks;
  // The first minute of a block keeps all its labels, which is why d is taken off before dividing.
  // At 30, frame 1799 adds nothing and reads 00:00:59;29; frame 1800 gives 1798 / 1798 = 1,
  // becomes 1802 and reads 00:01:00;02.
  if (rest > d) count += d * ((rest - d) / (int64_t(nominal) * 60 - d));
  return split(count, nominal, true);
}

}  // namespace

std::string Timecode::str() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%c%02d", hours, minutes, seconds,
                dropFrame ? ';' : ':', frames);
  return buf;
}

Timecode Timecode::parse(const std::string& text) {
  // The whole text, blanks around it allowed: four groups of digits, the
  // last after ':' (or ';', '.', ',' for drop frame). "10:00:00:00x" or
  // "1: 2:3:4" is no timecode.
  std::size_t i = 0, end = text.size();
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                     text[end - 1] == '\n'))
    --end;
  int parts[4] = {0, 0, 0, 0};
  char sep = 0;
  for (int p = 0; p < 4; ++p) {
    if (p > 0) {
      if (i >= end) return {};
      const char c = text[i++];
      if (p < 3 ? c != ':' : (c != ':' && c != ';' && c != '.' && c != ',')) return {};
      if (p == 3) sep = c;
    }
    std::size_t digits = 0;
    // Four digits at most keep the sum far inside int; a fifth digit then fails as a wrong
    // separator or as trailing text.
    while (i < end && text[i] >= '0' && text[i] <= '9' && digits < 4)
      parts[p] = parts[p] * 10 + (text[i++] - '0'), ++digits;
    if (digits == 0) return {};
  }
  if (i != end) return {};
  const int h = parts[0], m = parts[1], s = parts[2], f = parts[3];
  // The rate is unknown here, so frames are checked against a fixed ceiling and not against the
  // frames of a second.
  if (h > 23 || m > 59 || s > 59 || f > 119) return {};
  Timecode tc;
  tc.hours = h;
  tc.minutes = m;
  tc.seconds = s;
  tc.frames = f;
  tc.dropFrame = sep != ':';
  tc.valid = true;
  return tc;
}

int nominalRate(double fps) {
  if (fps < 24.5) return 24;
  if (fps < 27.5) return 25;
  if (fps < 36) return 30;
  if (fps < 49) return 48;
  if (fps < 55) return 50;
  return 60;
}

bool dropRate(double fps) {
  // The tolerances are narrower than the distance to the whole rates, about 0.06 and 0.03, so
  // exactly 60 and 30 do not count as drop rates.
  return std::fabs(fps - 60000.0 / 1001.0) <= 0.02 || std::fabs(fps - 30000.0 / 1001.0) <= 0.01;
}

int64_t toFrames(const Timecode& tc, int nominal) {
  int64_t count =
      (int64_t(tc.hours) * 3600 + int64_t(tc.minutes) * 60 + tc.seconds) * nominal + tc.frames;
  if (tc.dropFrame && dropsAt(nominal)) {
    const int64_t m = int64_t(tc.hours) * 60 + tc.minutes;
    // Every minute but each tenth has dropped labels: 00:10:00;00 at 30 is 18000 - 2 * (10 - 1) =
    // 17982.
    count -= dropPerMinute(nominal) * (m - m / 10);
  }
  return count;
}

int64_t framesPerDay(int nominal, bool drop) {
  if (drop && dropsAt(nominal)) return (int64_t(nominal) * 600 - 9 * dropPerMinute(nominal)) * 144;
  return int64_t(nominal) * 86400;
}

Timecode fromFrames(int64_t count, int nominal, bool drop) {
  if (drop && dropsAt(nominal)) return dropLabel(count, nominal);
  return split(reduce(count, int64_t(nominal) * 86400), nominal, false);
}

Timecode timeOfDay(double ms, double fps) {
  if (!std::isfinite(ms)) ms = 0;
  const int n = nominalRate(fps);
  if (dropRate(fps)) {
    // The small addition keeps a product that lands a hair under a whole frame from being floored
    // to the frame before.
    const double count = std::floor(ms / 1000.0 * (n * 1000.0 / 1001.0) + 0.000001);
    return dropLabel(static_cast<int64_t>(count), n);
  }
  const double count = std::floor(ms * n / 1000.0 + 0.000001);
  return split(reduce(static_cast<int64_t>(count), int64_t(n) * 86400), n, false);
}

Timecode fromBcd(uint32_t word) {
  auto bcd = [](uint32_t byte) { return static_cast<int32_t>((byte >> 4) * 10 + (byte & 0x0F)); };
  Timecode tc;
  tc.hours = bcd((word >> 24) & 0xFF);
  tc.minutes = bcd((word >> 16) & 0xFF);
  tc.seconds = bcd((word >> 8) & 0xFF);
  tc.frames = bcd(word & 0xFF);
  tc.valid = true;
  return tc;
}

std::string userBitsText(uint32_t bits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X %02X %02X %02X", (bits >> 24) & 0xFF, (bits >> 16) & 0xFF,
                (bits >> 8) & 0xFF, bits & 0xFF);
  return buf;
}

}  // namespace brv::sdi
