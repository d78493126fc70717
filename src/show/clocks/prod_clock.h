// The two production clocks: their settings (kept in the application
// settings under "productionClocks", so they stay when another production is
// opened) and what a clock shows at an instant. GUI thread only.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace brv {
struct ProductionState;
}

namespace brv::show {

struct ProdClock {
  std::string type = "Clock";  // Clock, Event, Recording, Streaming, Time Remaining
  int offset = 0;              // Clock: whole hours added to the local time
  bool ampm = false;           // Clock: 12-hour time
  std::string eventStart = "09:00:00";
  std::string eventEnd = "10:00:00";
  bool inverted = false;           // the state colour fills the tile
  std::string precision = "Seconds";  // Minutes, Seconds, Fractions
  std::string label;               // caption override, shown in upper case

  bool operator==(const ProdClock&) const = default;
};

struct ClockReading {
  QString caption;
  QString text;
  QColor colour;
  bool running = true;

  bool operator==(const ClockReading&) const = default;
};

// The choices of the window's boxes, in their order.
const QStringList& clockTypes();
const QStringList& clockPrecisions();
const QStringList& clockSizes();

// Clock 1 and clock 2 from the settings (parsed again only when changed).
std::array<ProdClock, 2> loadClocks();
// "Normal", "Large" or "Extra Large".
QString clocksSize();
// Changes clock `index` (0 or 1) and stores both.
void editClock(int index, const std::function<void(ProdClock&)>& change);
void setClocksSize(const QString& size);
nlohmann::json clockToJson(const ProdClock& clock);
ProdClock clockFromJson(const nlohmann::json& object, ProdClock defaults);

// What the clock shows at the local date-time `now`; the production gives
// the program input and the recording and streaming state.
ClockReading readClock(const ProdClock& clock, const QDateTime& now,
                       const ProductionState& production);
ClockReading readClock(const ProdClock& clock, const QDateTime& now);
QString fmtClockSpan(double ms, const std::string& precision, bool roundUp);
// The stored time of day exactly as written; 00:00:00 when unreadable.
QTime parseClockTime(const std::string& text);

}  // namespace brv::show
