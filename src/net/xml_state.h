// The XML state document: the snapshot of the whole production in the
// format that controllers written for zAro read. Built on demand on the GUI
// thread; every element, attribute, order and value format is wire format.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace brv {
struct AppSettings;
struct InputState;
struct OutputStatus;
struct Position;
struct ProductionState;
}  // namespace brv

namespace brv::net {

// The moment a document describes: the recording duration and the replay
// time codes are taken from it.
struct XmlClock {
  std::int64_t epochMs = 0;  // milliseconds since the Unix epoch
  std::string localTime;     // local date and time, "yyyy-MM-ddTHH:mm:ss.zzz"

  static XmlClock now();
};

// Input type names as the document shows them; a type missing here is shown
// unchanged.
const std::map<std::string, std::string>& xmlTypeNames();

// The whole document for the store's production and settings at this
// moment, as one UTF-8 line.
std::string stateToXml();
std::string stateToXml(const ProductionState& production, const AppSettings& settings,
                       const XmlClock& clock);

// The "input" element of one input; the production turns layer keys into
// input numbers.
std::string inputToXml(const InputState& input, const ProductionState& production);
std::string inputToXml(const InputState& input, const ProductionState& production,
                       const XmlClock& clock);

// Whole seconds of recording at the clock's moment; 0 while not recording.
long long recordedSeconds(const OutputStatus& status, const XmlClock& clock);

// What of the clock the document of `production` shows: two clocks with the
// same key give the same document.
std::int64_t xmlClockKey(const ProductionState& production, const XmlClock& clock);

// The "position" element of a position record.
std::string positionToXml(const Position& position);

}  // namespace brv::net
