/*
 * Keeps two maps keyed by type name, one of capability flags and one of picture locations, and
 * answers lookups in them. The maps are independent, so defining a type in one leaves the other
 * untouched, and each lookup has its own fallback for a name it does not find. The define
 * functions write to the same maps the questions read, and no lock guards them, so definitions
 * have to be finished before other threads start asking.
 */
#include "state/vocab/input_types.h"

#include <map>

namespace brv {

namespace {

using C = SourceCap;

// The built-in types, one row each. A type without a source yet still has
// its flags here, so that documents and defaults describe it correctly.
std::map<std::string, SourceCaps>& table() {
  // Each row's flags are or-ed into one bit set: DVD is Audio 1 + Video 2 + Playable 4 + FileTitle
  // 128 = 135. The map is built on the first call, so a definition made from another file's static
  // initialiser still finds the built-in rows in place.
  static std::map<std::string, SourceCaps> types{
      {"AudioFile", C::Audio | C::Playable | C::FileTitle | C::ManualMix},
      {"AudioInput", C::Audio | C::Live | C::ManualMix},
      {"AudioVisualizer", C::Video},
      {"Blank", C::Video},
      {"Browser", C::Audio | C::Video | C::Live | C::FollowsPageLayout},
      {"Camera", C::Audio | C::Video | C::Live | C::FrameQueue | C::ManualMix | C::SignalFormat |
                     C::DeintCamera},
      {"Colour", C::Video},
      {"ColourBars", C::Video},
      {"DVD", C::Audio | C::Video | C::Playable | C::FileTitle},
      {"DeckLink", C::Audio | C::Video | C::Live | C::FrameQueue | C::ReportsSound | C::ManualMix |
                       C::SignalFormat | C::DeintCamera},
      {"Desktop", C::Video | C::Live | C::DeintCamera},
      {"Image", C::Video | C::FileTitle},
      {"ImageSequence", C::Video | C::Playable | C::FileTitle},
      {"Jitsi", C::Audio | C::Video | C::Live | C::DeintCamera},
      {"List", C::Audio | C::Video | C::Playable | C::Items | C::FollowsList},
      {"Mix", C::Video},
      {"MtsLink", C::Audio | C::Video | C::Live | C::DeintCamera},
      {"NDI", C::Audio | C::Video | C::Live | C::FrameQueue | C::ReportsSound | C::SignalFormat |
                  C::DeintCamera},
      {"OMT", C::Audio | C::Video | C::Live | C::FrameQueue | C::ReportsSound | C::SignalFormat |
                  C::DeintCamera},
      {"Photos", C::Video | C::Playable | C::Items | C::FileTitle},
      {"PowerPoint", C::Video | C::Playable | C::Items | C::ReportsSound | C::FileTitle},
      {"PresenterView", C::Video | C::Live},
      {"QRCode", C::Video},
      {"Replay", C::Audio | C::Video | C::Playable | C::Live | C::DeintCamera},
      {"Stream",
       C::Audio | C::Video | C::Live | C::ReportsSound | C::SignalFormat | C::DeintCamera},
      {"Syphon", C::Video | C::Live | C::FrameQueue | C::SignalFormat | C::DeintCamera},
      {"Teams", C::Audio | C::Video | C::Live | C::DeintCamera},
      {"Telemost", C::Audio | C::Video | C::Live | C::DeintCamera},
      {"Telestrator", C::Video | C::Live},
      {"TestSignal", C::Video},
      {"Title", C::Video | C::Playable | C::Live},
      {"Video", C::Audio | C::Video | C::Playable | C::ReportsSound | C::FileTitle},
      {"VideoCall", C::Audio | C::Video | C::Live | C::DeintCamera},
      {"VideoDelay", C::Video},
      // Its four camera shots are its items.
      {"VirtualSet", C::Video | C::Items},
      {"Zoom", C::Audio | C::Video | C::Live | C::DeintCamera},
  };
  return types;
}

using L = InputLocation;

// Where the built-in types take their pictures from.
std::map<std::string, InputLocation>& locations() {
  // A row here does not define the type's flags: "PDF" has a location, but inputTypeCaps answers
  // for it with the fallback until defineInputType is called for that name.
  static std::map<std::string, InputLocation> types{
      {"AudioFile", L::File},
      {"AudioInput", L::None},
      {"AudioVisualizer", L::None},
      {"Blank", L::None},
      {"Browser", L::Page},
      {"Camera", L::None},
      {"Colour", L::None},
      {"ColourBars", L::None},
      {"DVD", L::File},
      {"DeckLink", L::None},
      {"Desktop", L::None},
      {"Image", L::File},
      {"ImageSequence", L::Folder},
      {"Jitsi", L::None},
      {"List", L::File},
      {"Mix", L::None},
      {"MtsLink", L::None},
      {"NDI", L::None},
      {"OMT", L::None},
      {"PDF", L::File},
      {"Photos", L::Folder},
      {"PowerPoint", L::File},
      {"PresenterView", L::None},
      {"QRCode", L::None},
      {"Replay", L::None},
      {"Stream", L::Address},
      {"Syphon", L::None},
      {"Teams", L::None},
      {"Telemost", L::None},
      {"Telestrator", L::None},
      {"TestSignal", L::None},
      {"Title", L::File},
      {"Video", L::File},
      {"VideoCall", L::None},
      {"VideoDelay", L::None},
      {"VirtualSet", L::File},
      {"Zoom", L::None},
  };
  return types;
}

}  // namespace

InputLocation inputTypeLocation(const std::string& type) {
  const auto& types = locations();
  // find leaves the map as it is. Indexing with [] would insert a row for each unknown name, which
  // changes the map while other threads may be reading it.
  const auto it = types.find(type);
  return it == types.end() ? InputLocation::Undeclared : it->second;
}

// Adds the type or replaces its earlier location. Passing Undeclared stores a row, yet
// inputTypeLocation then answers the same as for a type with no row.
void defineInputLocation(const std::string& type, InputLocation location) {
  locations()[type] = location;
}

const char* inputLocationName(InputLocation location) {
  // There is no default case, so compilers that check enum switches can warn when a new location
  // lacks a name here.
  switch (location) {
    case InputLocation::None:
      return "none";
    case InputLocation::File:
      return "file";
    case InputLocation::Folder:
      return "folder";
    case InputLocation::Address:
      return "address";
    case InputLocation::Page:
      return "page";
    case InputLocation::Undeclared:
      break;
  }
  return "undeclared";
}

SourceCaps inputTypeCaps(const std::string& type) {
  const auto& types = table();
  auto it = types.find(type);
  // The fallback lacks Audio, so a sound source that was not defined, or is spelled differently
  // ("video" for "Video"), is taken as silent.
  return it == types.end() ? SourceCaps(SourceCap::Video) : it->second;
}

// Replaces the whole set and does not add to it: defining "Video" with only the Video flag would
// drop its Audio, Playable, ReportsSound and FileTitle.
void defineInputType(const std::string& type, SourceCaps caps) { table()[type] = caps; }

std::vector<std::string> inputTypeNames() {
  std::vector<std::string> names;
  // The map's key order gives the sorting, which compares bytes and not letters regardless of
  // case: "DVD" comes before "DeckLink" because 'V' is less than 'e'.
  for (const auto& [name, caps] : table()) names.push_back(name);
  return names;
}

}  // namespace brv
