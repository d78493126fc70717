// The schedule's stored form, event times and local dates.
#include <QLocale>
#include <cmath>
#include <limits>

#include "show/json_fields.h"
#include "show/schedule/scheduler.h"

namespace brv::show {

using nlohmann::json;

namespace {

void readDouble(const json& o, const char* key, double& out) {
  const auto it = o.find(key);
  if (it != o.end() && it->is_number()) {
    const double v = it->get<double>();
    if (std::isfinite(v)) out = v;
  }
}

SchedEvent eventFromJson(const json& o) {
  SchedEvent e;
  if (!o.is_object()) return e;
  readString(o, "id", e.id);
  readBool(o, "enabled", e.enabled);
  readString(o, "time", e.time);
  readString(o, "repeat", e.repeat);
  readString(o, "date", e.date);
  const auto days = o.find("days");
  if (days != o.end() && days->is_array()) {
    for (const json& d : *days) {
      if (!d.is_number()) continue;
      const double v = d.get<double>();
      if (std::isfinite(v) && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
        e.days.push_back(static_cast<int>(v));
    }
  }
  readString(o, "function", e.function);
  readString(o, "input", e.input);
  readString(o, "value", e.value);
  readString(o, "note", e.note);
  readDouble(o, "lastRun", e.lastRun);
  readDouble(o, "lastOccurrence", e.lastOccurrence);
  e.origin = CallOrigin::Remote;
  if (const auto origin = o.find("origin"); origin != o.end()) jsonConvert(*origin, e.origin);
  return e;
}

// The clock's offset from UTC in seconds at an instant, in the local zone.
int offsetAt(std::int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
}

}  // namespace

SchedulerData schedulerFromJson(const json& blob) {
  SchedulerData d;
  if (!blob.is_object()) return d;
  readBool(blob, "enabled", d.enabled);
  const auto events = blob.find("events");
  if (events != blob.end() && events->is_array()) {
    d.events.reserve(events->size());
    for (const json& e : *events) d.events.push_back(eventFromJson(e));
  }
  return d;
}

json toJson(const SchedulerData& data) {
  json events = json::array();
  for (const SchedEvent& e : data.events) {
    events.push_back(json{{"id", e.id},
                          {"enabled", e.enabled},
                          {"time", e.time},
                          {"repeat", e.repeat},
                          {"date", e.date},
                          {"days", e.days},
                          {"function", e.function},
                          {"input", e.input},
                          {"value", e.value},
                          {"note", e.note},
                          {"lastRun", e.lastRun},
                          {"lastOccurrence", e.lastOccurrence},
                          {"origin", std::string(e.origin.name())}});
  }
  return json{{"enabled", data.enabled}, {"events", std::move(events)}};
}

QTime parseEventTime(const QString& text) {
  const QString t = text.trimmed();
  for (const char* format : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
    const QTime time = QTime::fromString(t, QLatin1String(format));
    if (time.isValid()) return time;
  }
  return {};
}

std::int64_t localMs(const QDate& date, const QTime& time) {
  // The date and time read as UTC, less the offset that holds there. Around
  // a change of offset, the offsets of half a day before and after are the
  // candidates: of those that give back the same local time the earlier
  // instant wins (a repeated hour); when neither does (a gap), the offset
  // before the gap moves the time forward by the gap's length.
  const std::int64_t naive = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
  const int before = offsetAt(naive - 12 * 3600000LL);
  const int after = offsetAt(naive + 12 * 3600000LL);
  std::int64_t best = 0;
  bool found = false;
  for (int offset : {before, after}) {
    const std::int64_t at = naive - std::int64_t(offset) * 1000;
    if (offsetAt(at) == offset && (!found || at < best)) {
      best = at;
      found = true;
    }
  }
  return found ? best : naive - std::int64_t(before) * 1000;
}

QDate localDate(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date(); }

}  // namespace brv::show
