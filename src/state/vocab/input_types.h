#pragma once

// What an input type can do (the "type" of an input's state, such as "Video"
// or "Camera"; not the page names of the Add Input dialog). Every built-in
// type is listed once, with its capability flags, in input_types.cpp; the
// engine's source registry adds the flags of the types modules register.
// Code asks for a flag, never for a list of type names. Names compare
// exactly; an unknown name carries pictures only.
//
// Defining types belongs to start-up (GUI thread); questions may be asked
// from any thread once start-up is over.

#include <cstdint>
#include <string>
#include <vector>

namespace brv {

enum class SourceCap : std::uint32_t {
  Audio = 1u << 0,         // carries sound from the start
  Video = 1u << 1,         // carries pictures (all but the audio-only types)
  Playable = 1u << 2,      // playable media with a play position
  Items = 1u << 3,         // a list of items with a selected index
  Live = 1u << 4,          // runs from the start; cannot be paused like a file
  FrameQueue = 1u << 5,    // offers the "Frame Queue" option
  ReportsSound = 1u << 6,  // its source reports whether it carries sound
  FileTitle = 1u << 7,     // titled after its file's name
  ManualMix = 1u << 8,     // its sound does not follow the program (auto mix off)
  SignalFormat = 1u << 9,  // a signal: its measured rate and frame size tell its format
  DeintCamera = 1u << 10,  // deinterlaced with the method for cameras and live signals
  // Its source follows edits of the input's list in place (keeping the item
  // that plays), so they do not rebuild it.
  FollowsList = 1u << 11,
  // Its source takes a new page size and style sheet in place, so they do
  // not rebuild it.
  FollowsPageLayout = 1u << 12,
};

// A set of capability flags.
class SourceCaps {
 public:
  constexpr SourceCaps() = default;
  constexpr SourceCaps(SourceCap cap) : bits_(static_cast<std::uint32_t>(cap)) {}  // NOLINT
  constexpr bool has(SourceCap cap) const { return (bits_ & static_cast<std::uint32_t>(cap)) != 0; }
  constexpr SourceCaps operator|(SourceCaps other) const { return fromBits(bits_ | other.bits_); }
  constexpr bool operator==(const SourceCaps&) const = default;

 private:
  static constexpr SourceCaps fromBits(std::uint32_t bits) {
    SourceCaps caps;
    caps.bits_ = bits;
    return caps;
  }
  std::uint32_t bits_ = 0;
};

constexpr SourceCaps operator|(SourceCap a, SourceCap b) { return SourceCaps(a) | SourceCaps(b); }

// The flags of a type: its definition's, else pictures only.
SourceCaps inputTypeCaps(const std::string& type);

// Whether inputs of this type have the capability.
inline bool inputTypeHas(const std::string& type, SourceCap cap) {
  return inputTypeCaps(type).has(cap);
}

// Defines (or redefines) the flags of a type. The engine's source registry
// calls it for every registered source type.
void defineInputType(const std::string& type, SourceCaps caps);

// Every defined type name, sorted.
std::vector<std::string> inputTypeNames();

// Where an input of a type takes its pictures from when a caller names it:
// what the checks of a remote caller's new input look at. Every type says;
// one that has not is judged as if its path named a file and its url an
// address.
enum class InputLocation {
  Undeclared,
  None,     // no file or address: a colour, a device, a generator, a meeting
  File,     // its path names a file (with a scheme other than file:, an address)
  Folder,   // its path names a folder of pictures, or a file
  Address,  // its url names a network address, or a file as a path or file:
  Page,     // its url names a web page; pages of files need a local caller
};

// The type's declared location; Undeclared for a type that has not said.
InputLocation inputTypeLocation(const std::string& type);
void defineInputLocation(const std::string& type, InputLocation location);
// "undeclared", "none", "file", "folder", "address" or "page".
const char* inputLocationName(InputLocation location);

}  // namespace brv
