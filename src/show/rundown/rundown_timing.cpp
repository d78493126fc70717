// The rundown's timing queries: planned, elapsed and remaining times, the
// show's time to the end and whether it runs over, and each segment's status.
#include <algorithm>

#include "show/rundown/rundown.h"

namespace brv::show {

// With a segment on air this is the row after it, or -1 at the last one, which next() takes as the
// cue to finish. A started show with no segment on air falls back to the first row without played
// time.
int Rundown::nextIndex() const {
  const int n = static_cast<int>(data.segments.size());
  if (n == 0 || finished) return -1;
  const int k = currentIndex();
  if (k >= 0) return k + 1 < n ? k + 1 : -1;
  if (!started) return 0;
  for (int i = 0; i < n; ++i)
    if (!playedMs.count(data.segments[i].id)) return i;
  return -1;
}

double Rundown::plannedMs(int index) const {
  if (index < 0 || index >= static_cast<int>(data.segments.size())) return 0;
  const Segment& s = data.segments[index];
  double ms = s.duration * 1000.0;
  // The id test first keeps this constant-time for every other segment.
  if (!currentId.empty() && s.id == currentId && index == currentIndex()) ms += extraMs;
  // A negative duration means open-ended and must not shorten the sums it enters, so it counts as
  // 0.
  return std::max(ms, 0.0);
}

double Rundown::plannedTotal() const {
  // Summed once for each revision of the data: the displays ask for it on
  // every tick.
  PlannedAt& at = plannedAt_;
  // The cached sum holds while the data revision and the row count are unchanged. Added time is
  // left out of it, which is why that time shows up in overUnder().
  if (at.valid && at.revision == dataRevision_ && at.rows == data.segments.size()) return at.total;
  double total = 0;
  for (const Segment& s : data.segments) total += s.duration * 1000.0;
  at = {dataRevision_, data.segments.size(), total, true};
  return total;
}

double Rundown::segmentElapsed() const {
  if (!started || currentIndex() < 0) return 0;
  return static_cast<double>(ref() - segmentStartMs);
}

double Rundown::remaining() const {
  const int k = currentIndex();
  if (k < 0) return 0;
  // An open segment reports 0 rather than a growing overrun. Added time makes it timed, and then
  // the result goes negative once that has run out.
  if (data.segments[k].duration <= 0 && extraMs <= 0) return 0;
  return plannedMs(k) - segmentElapsed();
}

double Rundown::showElapsed() const {
  return started ? static_cast<double>(ref() - showStartMs) : 0;
}

double Rundown::timeToEnd() const {
  if (finished) return 0;
  if (!started) return plannedTotal();
  const int n = static_cast<int>(data.segments.size());
  const int k = currentIndex();
  double total = 0;
  if (k >= 0) {
    // An overrun counts as nothing left; a negative value here would wrongly shorten the segments
    // still to come.
    total = std::max(remaining(), 0.0);
    for (int j = k + 1; j < n; ++j) total += plannedMs(j);
    return total;
  }
  // With no segment on air, only the rows that have not been played are still to come.
  for (int j = 0; j < n; ++j)
    if (!playedMs.count(data.segments[j].id)) total += plannedMs(j);
  return total;
}

double Rundown::overUnder() const {
  if (!started) return 0;
  // Time left plus time used, against the plan. With two 60 s segments and 70 s spent in the
  // first, 60000 + 70000 - 120000 gives 10000 ms over; at 30 s in, 90000 + 30000 - 120000 gives 0.
  return timeToEnd() + static_cast<double>(ref() - showStartMs) - plannedTotal();
}

QDateTime Rundown::projectedEnd() const {
  if (finished && finishedAt.isValid()) return finishedAt;
  // Until the show is finished the end is projected from the current time, so it slips while a
  // segment overruns.
  return wallNow().addMSecs(static_cast<qint64>(timeToEnd()));
}

double Rundown::actual(int index) const {
  if (index < 0 || index >= static_cast<int>(data.segments.size())) return -1;
  const bool onAir = !currentId.empty() && data.segments[index].id == currentId &&
                     index == currentIndex() && !finished;
  const auto it = playedMs.find(data.segments[index].id);
  // playedMs holds the finished runs; the run on air is added on top. A segment that had 20 s
  // earlier and is back on air for 5 s gives 25000. One that was never on air gives -1.
  if (it != playedMs.end()) return it->second + (onAir ? segmentElapsed() : 0);
  return onAir ? segmentElapsed() : -1;
}

QDateTime Rundown::startTime(int index) const {
  const int n = static_cast<int>(data.segments.size());
  if (index < 0 || index >= n) return {};
  const int c = currentIndex();
  const auto it = startedAt.find(data.segments[index].id);
  // A recorded start counts only up to the row on air. After a step back, the rows behind the
  // current one will run again, so their starts are projected instead.
  if (it != startedAt.end() && (finished || c < 0 || index <= c)) return it->second;
  const QDateTime t = wallNow();
  double offset = 0;
  if (started) {
    if (finished) return {};
    if (c < 0) {
      for (int j = 0; j < index; ++j)
        if (!playedMs.count(data.segments[j].id)) offset += plannedMs(j);
    } else {
      // A row before the one on air without a recorded start was passed over, so it has no start
      // to show.
      if (index < c) return {};
      offset = std::max(remaining(), 0.0);
      for (int j = c + 1; j < index; ++j) offset += plannedMs(j);
    }
  } else {
    for (int j = 0; j < index; ++j) offset += plannedMs(j);
  }
  return t.addMSecs(static_cast<qint64>(offset));
}

int Rundown::status(int index) const {
  if (index < 0 || index >= static_cast<int>(data.segments.size())) return kPending;
  const bool current = !currentId.empty() && data.segments[index].id == currentId;
  // The index is compared too, since the id alone would also match another row that carries the
  // same one.
  if (current && index == currentIndex() && !finished) return kOnAir;
  // Tested before the played time, so a segment about to run again reads as next, not done.
  if (index == nextIndex()) return kNext;
  if (playedMs.count(data.segments[index].id)) return kDone;
  return kPending;
}

// One pass with a running offset, where calling startTime for each row would add up the preceding
// rows again every time. Rows without a start hold -1. The branches must stay in step with
// startTime.
std::vector<qint64> Rundown::startTimesMs() const {
  const int n = static_cast<int>(data.segments.size());
  std::vector<qint64> out(static_cast<std::size_t>(n), -1);
  if (n == 0) return out;
  const int c = currentIndex();
  const qint64 now = wallNow().toMSecsSinceEpoch();
  // The projected start of each segment, as startTime gives it.
  double offset = 0;
  // With a segment on air, the rows after it start when its remaining time is up; in the other
  // cases the sum begins at 0.
  if (started && !finished && c >= 0) offset = std::max(remaining(), 0.0);
  for (int i = 0; i < n; ++i) {
    const Segment& s = data.segments[i];
    const auto it = startedAt.find(s.id);
    const bool played = playedMs.count(s.id) != 0;
    if (it != startedAt.end() && (finished || c < 0 || i <= c)) {
      out[i] = it->second.toMSecsSinceEpoch();
    } else if (!started) {
      out[i] = now + static_cast<qint64>(offset);
    } else if (finished) {
      out[i] = -1;
    } else if (c < 0) {
      out[i] = now + static_cast<qint64>(offset);
    } else if (i < c) {
      out[i] = -1;
    } else {
      out[i] = now + static_cast<qint64>(offset);
    }
    // What the segments before the next one add to its projected start.
    if (!started)
      offset += plannedMs(i);
    else if (c < 0 && !played)
      offset += plannedMs(i);
    else if (c >= 0 && i > c)
      offset += plannedMs(i);
  }
  return out;
}

std::vector<int> Rundown::statuses() const {
  const int n = static_cast<int>(data.segments.size());
  // The same order of tests as in status(): on air, next, played, else pending. The current and
  // next rows are looked up once for all rows.
  const int c = finished ? -1 : currentIndex();
  const int next = nextIndex();
  std::vector<int> out(static_cast<std::size_t>(n), kPending);
  for (int i = 0; i < n; ++i) {
    if (i == c)
      out[i] = kOnAir;
    else if (i == next)
      out[i] = kNext;
    else if (playedMs.count(data.segments[i].id))
      out[i] = kDone;
  }
  return out;
}

}  // namespace brv::show
