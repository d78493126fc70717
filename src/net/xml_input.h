// One input's "input" element of the state document, written from a view
// of the input: the values the element shows and nothing else. Two inputs
// with equal views have the same element, so a writer may keep an
// element's text for as long as its input's view stays the same.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "state/audio_strip.h"
#include "state/picture.h"

namespace brv {
struct InputState;
struct ProductionState;
}  // namespace brv

namespace brv::net {

struct XmlClock;

// Input numbers by input key, for the references the document shows as
// numbers; an input that is not there is 0. The table is made on the first
// question and holds the production's numbers of that moment.
class XmlInputNumbers {
 public:
  explicit XmlInputNumbers(const ProductionState& production) : production_(production) {}
  int of(const std::string& key) const;
  int of(const std::optional<std::string>& key) const { return key ? of(*key) : 0; }

 private:
  const ProductionState& production_;
  mutable std::unordered_map<std::string, int> byKey_;
  mutable bool made_ = false;
};

struct XmlInputView {
  struct Audio {
    bool muted = false;
    double volume = 0;
    double balance = 0;
    bool solo = false;
    bool soloPfl = false;
    StripBuses buses;
    double meterLeft = 0;  // dB
    double meterRight = 0;
    double gainDb = 0;
    bool separateMono = false;
    double volumeChannel1 = 0;
    double volumeChannel2 = 0;
    bool operator==(const Audio&) const = default;
  };
  struct Layer {
    std::size_t index = 0;
    std::string key;
    int number = 0;  // 0: the layer's input is not in the production
    Position position;
    bool operator==(const Layer&) const = default;
  };
  struct Field {
    std::string name;  // as shown
    std::string type;
    std::string value;
    bool operator==(const Field&) const = default;
  };
  struct Item {
    std::string path;
    bool enabled = true;
    bool operator==(const Item&) const = default;
  };
  struct Replay {
    bool live = false;
    bool recording = false;
    std::string channel;
    int selectedList = 0;
    int cameraA = 0;
    int cameraB = 0;
    std::string speed;
    std::string timecode[2];
    std::string speeds[2];
    bool operator==(const Replay&) const = default;
  };

  std::string key;
  int number = 0;
  std::string type;
  std::string title;
  std::string state;
  double position = 0;
  double duration = 0;
  bool loop = false;
  std::optional<Audio> audio;
  std::optional<long long> selectedIndex;                          // shown for inputs with items
  std::optional<std::pair<std::string, std::string>> callSources;  // audio, video
  Position positionMain;
  std::vector<Layer> layers;  // the layers with an input
  std::vector<Field> fields;
  std::optional<std::vector<Item>> list;
  long long listSelected = -1;
  std::optional<Replay> replay;

  bool operator==(const XmlInputView&) const = default;
};

// Fills `view` with what the element of `input` shows at the clock's
// moment; the replay channels' positions are read from their hook. The
// view's storage is reused.
void readXmlInputView(XmlInputView& view, const InputState& input, const XmlInputNumbers& numbers,
                      const XmlClock& clock);

// Appends the "position" element of a position record.
void appendXmlPosition(std::string& out, const Position& position);

// Appends the "input" element of `view`.
void appendXmlInput(std::string& out, const XmlInputView& view);

}  // namespace brv::net
