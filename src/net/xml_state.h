// The XML state document: the snapshot of the whole production in the
// format that controllers written for zAro read. Built on demand on the GUI
// thread; every element, attribute, order and value format is wire format.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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

// Writes the document again as the production changes, keeping each
// input's element from the document before: an input that shows what it
// showed gives the text it gave, without its element being written again,
// so a change of one input of a large show costs that input's element and
// the joining of the others'. What it writes is what stateToXml writes for
// the same production, settings and clock. It keeps the elements of the
// inputs of its last document only. One thread at a time.
class XmlStateWriter {
 public:
  XmlStateWriter();
  ~XmlStateWriter();
  XmlStateWriter(const XmlStateWriter&) = delete;
  XmlStateWriter& operator=(const XmlStateWriter&) = delete;

  std::string write(const ProductionState& production, const AppSettings& settings,
                    const XmlClock& clock);

  // How many input elements it has written, not kept, so far.
  std::uint64_t inputsWritten() const { return inputsWritten_; }

 private:
  struct Kept;
  std::unique_ptr<Kept> kept_;
  std::uint64_t inputsWritten_ = 0;
};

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
