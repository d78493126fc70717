// The rundown's state document for web pages and remote clients: what is on
// air with its times, what comes next, the show's times and every segment's
// status. Computed afresh for each request; changes nothing.
#include <QTimeZone>
#include <cmath>

#include "show/rundown/rundown.h"
#include "show/rundown/rundown_texts.h"

namespace brv::show {

using nlohmann::json;

namespace {

// Takes a code from statuses(). A code with no case of its own, kPending included, reads
// "pending".
const char* statusName(int code) {
  switch (code) {
    case kDone: return "done";
    case kOnAir: return "onair";
    case kNext: return "next";
    default: return "pending";
  }
}

std::string str(const QString& s) { return s.toStdString(); }

}  // namespace

json Rundown::stateJson() const {
  const int count = static_cast<int>(data.segments.size());
  // A finished show has no current segment, and nextIndex() gives -1 as well, so both "current"
  // and "next" come out as JSON null.
  const int index = finished ? -1 : currentIndex();
  const int next = nextIndex();
  const QDateTime now = wallNow();
  const std::int64_t nowMs = now.toMSecsSinceEpoch();

  // Gives null for an index outside the list, so callers can pass -1 unchecked. The planned time
  // comes from plannedMs and so includes time added to the segment on air.
  const auto summary = [&](int i) -> json {
    if (i < 0 || i >= count) return nullptr;
    const Segment& s = data.segments[i];
    const double planned = plannedMs(i);
    return json{{"index", i},
                {"number", i + 1},
                {"name", s.name},
                {"notes", s.notes},
                {"colour", s.colour},
                {"planned", planned},
                {"plannedText", str(fmtDuration(planned, false))},
                {"input", str(inputLabel(s.input))},
                {"autoAdvance", s.autoAdvance},
                {"open", s.duration <= 0}};
  };

  json current = summary(index);
  if (current.is_object()) {
    const Segment& s = data.segments[index];
    const double elapsed = segmentElapsed();
    const double rem = remaining();
    // Replaces the summary's "open", which looks at the duration alone. Added time gives an
    // open-ended segment a length: with duration 0 and 30 s added it is planned at 30000 ms and
    // counts down like the rest.
    const bool open = s.duration <= 0 && extraMs <= 0;
    current["elapsed"] = elapsed;
    current["remaining"] = rem;
    current["extra"] = extraMs;
    current["open"] = open;
    current["elapsedText"] = str(fmtDuration(elapsed, false));
    // An open segment counts up, because remaining() is 0 for it throughout.
    current["remainingText"] = str(open ? fmtDuration(elapsed, false) : fmtCountdown(rem));
    // The bounds match remainingColour: 30000 ms is already a warning, and 0 is still one; only a
    // value below zero is over.
    current["state"] = open ? "open" : rem < 0 ? "over" : rem <= 30000 ? "warning" : "ok";
    // Worked back from the elapsed time, not from the recorded start. start() moves segmentStartMs
    // on by the length of a hold, so after one this lies later than the moment the segment went on
    // air.
    current["start"] = nowMs - static_cast<std::int64_t>(elapsed);
  }

  json segments = json::array();
  // Both lists are worked out once before the loop and hold one entry per segment in the same
  // order, so the row's index serves all three.
  const std::vector<qint64> starts = startTimesMs();
  const std::vector<int> codes = statuses();
  ClockTexts clock;
  for (int i = 0; i < count; ++i) {
    const Segment& s = data.segments[i];
    const double planned = plannedMs(i);
    // Member by member: much cheaper than an initialiser list, and the
    // document is built ten times a second by a page that follows the show.
    json o = json::object();
    o["number"] = i + 1;
    o["name"] = s.name;
    o["planned"] = planned;
    o["plannedText"] = str(fmtDuration(planned, false));
    o["status"] = statusName(codes[i]);
    o["actual"] = actual(i);
    o["colour"] = s.colour;
    // A negative start means the segment has neither a recorded nor a projected one; the page gets
    // an empty string.
    o["start"] = starts[i] < 0 ? std::string() : str(clock.text(starts[i]));
    o["notes"] = s.notes;
    segments.push_back(std::move(o));
  }

  const double elapsed = showElapsed();
  const double total = plannedTotal();
  const double over = overUnder();
  const QDateTime end = projectedEnd();
  json doc = json::object();
  doc["title"] = data.title;
  doc["now"] = nowMs;
  doc["tz"] = now.offsetFromUtc();
  doc["running"] = running;
  doc["started"] = started;
  doc["finished"] = finished;
  doc["count"] = count;
  doc["index"] = index;
  doc["current"] = std::move(current);
  doc["next"] = summary(next);
  doc["showElapsed"] = elapsed;
  doc["showElapsedText"] = str(fmtDuration(elapsed, false));
  doc["plannedTotal"] = total;
  doc["plannedTotalText"] = str(fmtDuration(total, false));
  doc["overUnder"] = over;
  doc["overUnderText"] = str(fmtDuration(over, true));
  doc["projectedEnd"] = end.toMSecsSinceEpoch();
  doc["projectedEndText"] = str(end.toString("HH:mm:ss"));
  doc["error"] = error.toStdString();
  doc["segments"] = std::move(segments);
  return doc;
}

}  // namespace brv::show
