/*
 * Defines the vocabulary of the clock settings and the table of fields built from it. The lists
 * and the table are function-local statics, made on first use and then handed out by reference.
 * Small predicates over the params decide which fields are shown, so the visible set follows the
 * chosen mode, style and bar. clockDefaults() completes a set of params from the same table, and
 * the clock source reads its settings through it.
 */
#include "sources/generators/clock_schema.h"

#include <algorithm>

namespace brv::gen {

// These strings are stored in the params and compared literally by the predicates below and by the
// clock source. Changing the wording of one means changing each comparison, and saved params would
// still hold the old text.
const QStringList& clockModes() {
  static const QStringList list = {"Time of Day", "Countdown To", "Countdown", "Stopwatch",
                                   "Time Since"};
  return list;
}

const QStringList& clockStyles() {
  static const QStringList list = {"Digital", "Boxed",   "Lower Third",
                                   "Analog",  "Minimal", "Progress Ring"};
  return list;
}

// Only the two "Count Negative" choices let a running countdown go on below zero. With the other
// three the source stops it and holds the value at 0.
const QStringList& clockEnds() {
  static const QStringList list = {"Stop at Zero", "Count Negative", "Blink",
                                   "Count Negative + Blink", "Hide"};
  return list;
}

const QStringList& clockZones() {
  // Builds the zone names from offsets in minutes, so whole and broken hours share one format. The
  // lambda runs once, when the list is first asked for.
  static const QStringList list = [] {
    std::vector<int> offsets;
    // Whole hours from -12 to +14. Zero is left out because "UTC" already heads the list.
    for (int h = -12; h <= 14; ++h)
      if (h != 0) offsets.push_back(h * 60);
    // The offsets that are not whole hours: -570 is -09:30, 345 is +05:45 and 765 is +12:45.
    for (int m : {-570, -210, 210, 270, 330, 345, 390, 525, 570, 630, 765}) offsets.push_back(m);
    // Sorting puts the broken hours between the whole ones, so +05:30 and +05:45 land between
    // +05:00 and +06:00.
    std::sort(offsets.begin(), offsets.end());
    QStringList out = {"Local", "UTC"};
    // The sign is written apart and the digits come from the absolute value, as division and
    // remainder of a negative number would carry a minus into both parts. For -210 this gives "-",
    // 03 and 30, so "UTC-03:30".
    for (int m : offsets)
      out << QString("UTC%1%2:%3")
                 .arg(m < 0 ? "-" : "+")
                 .arg(std::abs(m) / 60, 2, 10, QChar('0'))
                 .arg(std::abs(m) % 60, 2, 10, QChar('0'));
    return out;
  }();
  return list;
}

namespace {

using Pred = std::function<bool(const Params&)>;

// The list is captured by value because the predicate is kept in a field long after makeSchema()
// has returned. A missing mode counts as "Time of Day", the same default the mode field has.
Pred modeIn(QStringList modes) {
  return [modes](const Params& p) {
    return modes.contains(QString::fromStdString(p.str("mode", "Time of Day")));
  };
}

// Joins two conditions; b is not asked when a is false.
Pred both(Pred a, Pred b) {
  return [a, b](const Params& p) { return a(p) && b(p); };
}

// Takes the field by value and returns it, so a condition can be wrapped around a field right
// inside the list.
Field shown(Field f, Pred visible) {
  f.visible = std::move(visible);
  return f;
}

// The defaults given here appear again as fallbacks in the clock source, such as 300 for the
// duration and "20:00:00" for the target. Keep both in step.
std::vector<Field> makeSchema() {
  const QStringList countdowns = {"Countdown", "Countdown To"};
  // True for the dial as well as the ring, so "Ring span" is offered for both styles when counting
  // down to a time.
  const Pred styleRing = [](const Params& p) {
    const std::string s = p.str("style", "Digital");
    return s == "Analog" || s == "Progress Ring";
  };
  const Pred analog = [](const Params& p) { return p.str("style", "Digital") == "Analog"; };
  // Gates the bar's detail fields; the "bar" choice itself stays visible, or a bar could not be
  // turned on.
  const Pred bar = [](const Params& p) { return p.str("bar", "None") != "None"; };
  const Pred notTimeOfDay = [](const Params& p) {
    return p.str("mode", "Time of Day") != "Time of Day";
  };
  const QStringList labels = {"",     "Starting in", "LIVE in",    "Back in", "On air in",
                              "Time remaining", "Break", "Local time", "London",  "New York",
                              "Tokyo"};
  QStringList anchors;
  for (const std::string& a : ANCHORS) anchors << QString::fromStdString(a);
  // Some fields need two conditions. The warning colour, for example, shows only in a countdown
  // mode with "warn" above 0: at 0 it is hidden, at 5 it appears.
  return {
      combo("mode", "Mode", clockModes(), "Time of Day", "Clock"),
      combo("style", "Style", clockStyles(), "Digital", "Clock"),
      text("label", "Label", "", "Clock", labels, "optional text above the time"),
      shown(field(Kind::Duration, "duration", "Duration", 300, "Clock"), modeIn({"Countdown"})),
      shown(field(Kind::Time, "target", "Count down to", "20:00:00", "Clock"),
            modeIn({"Countdown To"})),
      shown(field(Kind::Duration, "span", "Ring span", 600, "Clock"),
            both(modeIn({"Countdown To"}), styleRing)),
      shown(field(Kind::DateTime, "since", "Since", "2026-01-01T00:00:00", "Clock"),
            modeIn({"Time Since"})),
      shown(combo("timezone", "Time zone", clockZones(), "Local", "Clock"),
            modeIn({"Time of Day", "Countdown To", "Time Since"})),
      shown(combo("end", "At zero", clockEnds(), "Stop at Zero", "Clock"), modeIn(countdowns)),
      shown(number("warn", "Warn below", 0, 0, 86400, 5, 0, " s", "Clock"), modeIn(countdowns)),
      shown(number("blink", "Blink below", 0, 0, 86400, 5, 0, " s", "Clock"),
            modeIn(countdowns)),
      shown(check("linkPlay", "Start / pause with Play and transitions", false, "Clock"),
            modeIn({"Countdown", "Stopwatch"})),
      shown(check("hour24", "24-hour clock", true, "Format"), modeIn({"Time of Day"})),
      check("seconds", "Show seconds", true, "Format"),
      check("tenths", "Show tenths of a second", false, "Format"),
      shown(check("alwaysHours", "Always show hours", false, "Format"), notTimeOfDay),
      shown(check("date", "Show date", false, "Format"), modeIn({"Time of Day"})),
      shown(combo("dateFormat", "Date format", {"Long", "Short", "Numeric", "ISO", "US"}, "Long",
                  "Format"),
            both(modeIn({"Time of Day"}), [](const Params& p) { return p.flag("date", false); })),
      shown(check("numerals", "Numerals on the dial", true, "Format"), analog),
      shown(check("smooth", "Smooth sweep second hand", true, "Format"), analog),
      shown(check("readout", "Digital readout on the dial", false, "Format"), analog),
      field(Kind::Font, "font", "Font", "Arial", "Appearance"),
      combo("weight", "Weight", {"Auto", "Light", "Regular", "Medium", "Bold", "Black"}, "Auto",
            "Appearance"),
      slider("size", "Size", 120, 24, 400, 1, 0, "Appearance"),
      colour("textColour", "Text", "#FFFFFF", "Appearance"),
      colour("accent", "Accent", "#00A8FF", "Appearance"),
      colour("box", "Box / dial", "#D90F1318", "Appearance"),
      colour("background", "Background", "#00000000", "Appearance"),
      shown(colour("warnColour", "Warning", "#FFB300", "Appearance"),
            both(modeIn(countdowns), [](const Params& p) { return p.num("warn", 0) > 0; })),
      shown(colour("blinkColour", "Blinking", "#FF3B30", "Appearance"),
            both(modeIn(countdowns), [](const Params& p) { return p.num("blink", 0) > 0; })),
      shown(colour("overColour", "Overtime", "#FF3B30", "Appearance"), modeIn(countdowns)),
      check("shadow", "Drop shadow", true, "Appearance"),
      combo("bar", "Progress bar", {"None", "Left", "Right", "Up", "Down"}, "None", "Bar"),
      shown(check("barReverse", "Reverse (fills up instead of emptying)", false, "Bar"), bar),
      shown(combo("barEdge", "Edge", {"Bottom / Right", "Top / Left"}, "Bottom / Right", "Bar"),
            bar),
      shown(number("barSize", "Thickness", 24, 2, 400, 1, 0, " px", "Bar"), bar),
      shown(number("barMargin", "Distance from the edge", 40, 0, 500, 5, 0, " px", "Bar"), bar),
      shown(check("barSeconds", "Second segments in the last minute", true, "Bar"),
            both(bar, modeIn(countdowns))),
      shown(colour("barColour", "Bar", "#00A8FF", "Bar"), bar),
      shown(colour("barTrack", "Bar track", "#55000000", "Bar"), bar),
      combo("anchor", "Position", anchors, "Center", "Position"),
      number("offsetX", "Offset X", 0, -1920, 1920, 5, 0, " px", "Position"),
      number("offsetY", "Offset Y", 0, -1080, 1080, 5, 0, " px", "Position"),
      number("margin", "Margin", 60, 0, 500, 5, 0, " px", "Position"),
  };
}

}  // namespace

// C++ makes a local static exactly once even when several threads arrive together, so the returned
// reference can be shared and stays valid until the program ends.
const std::vector<Field>& clockSchema() {
  static const std::vector<Field> schema = makeSchema();
  return schema;
}

// The result is a separate object and the argument is left as it is, so a caller can complete raw
// params just for reading.
json clockDefaults(const json& params) { return withDefaults(clockSchema(), params); }

}  // namespace brv::gen
