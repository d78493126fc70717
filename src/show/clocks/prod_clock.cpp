// Production clock settings and readings.
#include "show/clocks/prod_clock.h"

#include <QLocale>
#include <cmath>
#include <optional>

#include "app/module_ext.h"
#include "app/store.h"
#include "show/json_fields.h"
#include "state/production_state.h"

namespace brv::show {

using nlohmann::json;

namespace {

const char* kKey = "productionClocks";

// The second clock starts as "Time Remaining"; the first keeps the defaults of ProdClock.
ProdClock defaultClock(int index) {
  ProdClock c;
  if (index == 1) c.type = "Time Remaining";
  return c;
}


QString two(long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Counts the units in x, rounding up or down: 1001 ms in units of 1000 gives 2 up and 1 down. The
// small tolerance keeps a floating point error next to a whole number from shifting the result by
// one.
long long rounded(double x, double unit, bool up) {
  const double q = x / unit;
  return static_cast<long long>(up ? std::ceil(q - 1e-9) : std::floor(q + 1e-9));
}

}  // namespace

const QStringList& clockTypes() {
  static const QStringList list{"Clock", "Event", "Recording", "Streaming", "Time Remaining"};
  return list;
}
const QStringList& clockPrecisions() {
  static const QStringList list{"Minutes", "Seconds", "Fractions"};
  return list;
}
const QStringList& clockSizes() {
  static const QStringList list{"Normal", "Large", "Extra Large"};
  return list;
}

// The clock passed in supplies the values for members that are missing, and it comes back
// unchanged when the JSON is not an object.
ProdClock clockFromJson(const json& o, ProdClock c) {
  if (!o.is_object()) return c;
  readString(o, "type", c.type);
  const auto offset = o.find("offset");
  // A whole number out of range is dropped silently, a value such as 2.5 is dropped with a
  // warning, and null counts as absent. In each case the offset passed in stays.
  if (offset != o.end() && offset->is_number_integer()) {
    const long long v = offset->get<long long>();
    // The limit makes the cast to int lossless. At 1000000 hours the offset is 3600000000 seconds,
    // more than 32 bits hold, which is why readClock widens it before multiplying.
    if (v >= -1000000 && v <= 1000000) c.offset = static_cast<int>(v);
  } else if (offset != o.end() && !offset->is_null()) {
    qWarning("production clocks: an offset that is no whole number of hours is ignored");
  }
  readBool(o, "ampm", c.ampm);
  readString(o, "eventStart", c.eventStart);
  readString(o, "eventEnd", c.eventEnd);
  readBool(o, "inverted", c.inverted);
  readString(o, "precision", c.precision);
  readString(o, "label", c.label);
  return c;
}

json clockToJson(const ProdClock& c) {
  return json{{"type", c.type},           {"offset", c.offset},     {"ampm", c.ampm},
              {"eventStart", c.eventStart}, {"eventEnd", c.eventEnd}, {"inverted", c.inverted},
              {"precision", c.precision},   {"label", c.label}};
}

// Parses again when the settings blob differs from the last one seen. This keeps the feeder's four
// calls a second cheap, and a bad offset is warned about once per change instead of on each tick.
// The static cache has no lock, so calls must stay on one thread.
std::array<ProdClock, 2> loadClocks() {
  static std::optional<json> seen;
  static std::array<ProdClock, 2> cached{defaultClock(0), defaultClock(1)};
  const json blob = settingsExt(kKey);
  if (seen && *seen == blob) return cached;
  std::array<ProdClock, 2> clocks{defaultClock(0), defaultClock(1)};
  if (blob.is_object()) {
    const auto list = blob.find("clocks");
    // Position in the array decides the clock. A list with one entry leaves the second clock at
    // its default, and entries past the second are ignored.
    if (list != blob.end() && list->is_array() && !list->empty()) {
      clocks[0] = clockFromJson((*list)[0], clocks[0]);
      if (list->size() > 1) clocks[1] = clockFromJson((*list)[1], clocks[1]);
    }
  }
  seen = blob;
  cached = clocks;
  return clocks;
}

// setClocksSize stores whatever name it is given, so the check against the known sizes happens
// here on reading.
QString clocksSize() {
  const json blob = settingsExt(kKey);
  if (blob.is_object()) {
    const auto it = blob.find("size");
    if (it != blob.end() && it->is_string()) {
      const QString name = QString::fromStdString(it->get<std::string>());
      if (clockSizes().contains(name)) return name;
    }
  }
  return QStringLiteral("Normal");
}

// The callback edits a copy, and nothing is saved until it returns. Both clocks are written back
// because the array is replaced as a whole, while other members of the blob, such as the size, are
// kept. An index other than 0 or 1 returns without running the callback.
void editClock(int index, const std::function<void(ProdClock&)>& change) {
  if (index < 0 || index > 1) return;
  std::array<ProdClock, 2> clocks = loadClocks();
  change(clocks[index]);
  json blob = settingsExt(kKey);
  if (!blob.is_object()) blob = json::object();
  blob["clocks"] = json::array({clockToJson(clocks[0]), clockToJson(clocks[1])});
  setSettingsExt(kKey, blob);
}

void setClocksSize(const QString& size) {
  json blob = settingsExt(kKey);
  if (!blob.is_object()) blob = json::object();
  blob["size"] = size.toStdString();
  setSettingsExt(kKey, blob);
}

// The first format that fits wins, so "09:05" gives 09:05:00. Text that fits none, including an
// empty one, gives midnight and not an invalid time.
QTime parseClockTime(const std::string& text) {
  const QString t = QString::fromStdString(text);
  for (const char* format : {"HH:mm:ss", "H:mm:ss", "HH:mm", "H:mm"}) {
    const QTime time = QTime::fromString(t, QLatin1String(format));
    if (time.isValid()) return time;
  }
  return QTime(0, 0);
}

QString fmtClockSpan(double ms, const std::string& precision, bool roundUp) {
  // Negative, infinite and NaN spans all become zero, so the integer conversions below get a
  // usable number.
  const double x = std::isfinite(ms) ? std::max(ms, 0.0) : 0.0;
  if (precision == "Fractions") {
    // Works in tenths of a second. 3725450 ms rounded up is 37255 tenths, which reads 01:02:05.5;
    // rounded down it ends in .4.
    const long long f = rounded(x, 100, roundUp);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(two(f / 36000), two((f / 600) % 60), two((f / 10) % 60))
        .arg(f % 10);
  }
  if (precision == "Minutes") {
    // 90001 ms is 00:02 rounded up and 00:01 rounded down.
    const long long m = rounded(x, 60000, roundUp);
    return QStringLiteral("%1:%2").arg(two(m / 60), two(m % 60));
  }
  // Hours are not wrapped at 24, so a span of 100 hours reads 100:00:00.
  const long long s = rounded(x, 1000, roundUp);
  return QStringLiteral("%1:%2:%3").arg(two(s / 3600), two((s / 60) % 60), two(s % 60));
}

ClockReading readClock(const ProdClock& clock, const QDateTime& now) {
  return readClock(clock, now, Store::get().production);
}

// Takes the production state as an argument, so a reading depends on its parameters and not on the
// store. The clock's own label, in capitals, replaces the standard caption word.
ClockReading readClock(const ProdClock& c, const QDateTime& now, const ProductionState& production) {
  ClockReading r;
  const QString label = QString::fromStdString(c.label).toUpper();
  const auto base = [&](const char* fallback) {
    return label.isEmpty() ? QString::fromLatin1(fallback) : label;
  };

  if (c.type == "Event") {
    // Start and end are placed on the date of now, in its time spec, so the comparisons below use
    // the same basis.
    const QDateTime start(now.date(), parseClockTime(c.eventStart), now.timeSpec());
    QDateTime end(now.date(), parseClockTime(c.eventEnd), now.timeSpec());
    // An end at or before the start belongs to the next day: with 22:00 to 02:00, a reading at
    // 23:00 has 03:00:00 left. Equal times make an event of 24 hours.
    if (end <= start) end = end.addDays(1);
    const QString b = base("EVENT");
    if (now < start) {
      r.caption = b + QStringLiteral(" · STARTS IN");
      // Countdowns round up and the overrun rounds down, so zero is not shown early: 400 ms before
      // the start reads 00:00:01, and 400 ms past the end reads +00:00:00.
      r.text = fmtClockSpan(double(now.msecsTo(start)), c.precision, true);
      r.colour = QColor(QStringLiteral("#FF9F0A"));
    } else if (now < end) {
      r.caption = b + QStringLiteral(" · ENDS IN");
      r.text = fmtClockSpan(double(now.msecsTo(end)), c.precision, true);
      r.colour = QColor(QStringLiteral("#30D158"));
    } else {
      r.caption = b + QStringLiteral(" · OVER");
      r.text = QLatin1Char('+') + fmtClockSpan(double(end.msecsTo(now)), c.precision, false);
      r.colour = QColor(QStringLiteral("#FF453A"));
    }
    return r;
  }

  if (c.type == "Recording" || c.type == "Streaming") {
    const OutputStatus& s = production.outputStatus;
    const bool recording = c.type == "Recording";
    bool live = s.recording;
    if (!recording) {
      live = false;
      // One active stream is enough for the clock to count as live.
      for (bool on : s.streaming) live = live || on;
    }
    const double start = recording ? s.recordingStart : s.streamingStart;
    r.caption = base(recording ? "REC" : "STREAM");
    // Start times are milliseconds since the epoch. Without a live output or a start time above
    // zero, the span stays zero.
    const double span = live && start > 0 ? double(now.toMSecsSinceEpoch()) - start : 0;
    r.text = fmtClockSpan(span, c.precision, false);
    r.colour = QColor(QStringLiteral("#FF453A"));
    r.running = live;
    return r;
  }

  if (c.type == "Time Remaining") {
    const InputState* input = nullptr;
    if (production.active)
      for (const InputState& in : std::as_const(production.inputs))
        if (in.key == *production.active) input = &in;
    r.caption = base("REMAINING");
    if (input) r.caption += QStringLiteral(" · %1").arg(input->number);
    // A mark-out above zero takes the place of the duration. With a mark-out of 60000, a duration
    // of 90000 and a position of 45000, 15000 ms remain, which reads 00:00:15 in seconds.
    const double length = input ? (input->markOut > 0 ? input->markOut : input->duration) : 0;
    if (input && length > 0) {
      const double remaining = length - input->position;
      r.text = fmtClockSpan(remaining, c.precision, true);
      // The limits are inclusive: exactly 10000 ms is already red and exactly 30000 ms is orange.
      r.colour = QColor(remaining <= 10000   ? QStringLiteral("#FF453A")
                        : remaining <= 30000 ? QStringLiteral("#FF9F0A")
                                             : QStringLiteral("#FFFFFF"));
      // An input that is not running still counts as running here while time remains.
      r.running = input->state == "Running" || remaining > 0;
    } else {
      r.text = fmtClockSpan(0, c.precision, false);
      r.colour = QColor(QStringLiteral("#FFFFFF"));
      r.running = false;
    }
    return r;
  }

  // "Clock" and any other type.
  const QDateTime t = now.addSecs(static_cast<qint64>(c.offset) * 3600);
  // Just the time of day is kept, so an offset past midnight wraps: 23:30 with +2 hours reads
  // 01:30.
  const QTime time = t.time();
  // A fixed English locale keeps the digits and AM/PM the same whatever the system language is.
  const QLocale english(QLocale::English);
  if (c.precision == "Fractions") {
    // Tenths are cut, not rounded: 987 ms gives 9, so the tenth never carries into the seconds.
    const int tenth = time.msec() / 100;
    if (!c.ampm) {
      r.text = english.toString(time, QStringLiteral("HH:mm:ss")) + QStringLiteral(".%1").arg(tenth);
    } else {
      // Hours 0 and 12 both leave 0 here and are shown as 12, so 00:05:09.3 reads "12:05:09.3 AM".
      const int h = time.hour() % 12;
      r.text = QStringLiteral("%1:%2:%3%4 %5")
                   .arg(h == 0 ? 12 : h)
                   .arg(two(time.minute()), two(time.second()), QStringLiteral(".%1").arg(tenth),
                        time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }
  } else {
    const bool minutes = c.precision == "Minutes";
    // The AP marker is what turns "h" into a 12-hour value; the patterns without it use HH for 24
    // hours.
    const QString pattern = c.ampm ? (minutes ? QStringLiteral("h:mm AP") : QStringLiteral("h:mm:ss AP"))
                                   : (minutes ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss"));
    r.text = english.toString(time, pattern);
  }
  r.caption = base("CLOCK");
  // A negative offset brings its own minus sign, so the plus is added for positive ones: "+2h" and
  // "-3h".
  if (c.offset != 0)
    r.caption += QStringLiteral(" %1%2h").arg(c.offset > 0 ? QStringLiteral("+") : QString()).arg(c.offset);
  r.colour = QColor(QStringLiteral("#FFFFFF"));
  return r;
}

}  // namespace brv::show
