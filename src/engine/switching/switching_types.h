// Records of switching and fades that the engine keeps while they run: the
// running transition of a mix context, the stinger layers it plays, and the
// volume and fade-to-black ramps. Plain data; the engine holds them as
// Engine::RunningTransition, Engine::VolumeFade and so on.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/edit_authors.h"

namespace brv::switching {

// One stinger that plays during a stinger transition.
struct StingerLayer {
  std::string input;            // stinger input key; empty when the slot has none
  std::string matte;            // matte input key; empty when there is none
  std::uint32_t matteMode = 0;  // bit 0: luma matte (else alpha); bit 1: inverted
  bool matteOver = false;
  bool underneath = false;
  double cutPoint = 0.0;  // ms from the run's start
  int slot = -1;          // index in the overlay settings (8 to 15)
};

// The running transition of one mix context.
struct RunningTransition {
  std::optional<std::string> from;  // Active when the transition began
  std::optional<std::string> to;    // becomes Active at completion
  std::string effect;
  double start = 0.0;        // engine ms
  double duration = 0.0;     // ms; 0 for a T-bar transition
  bool manual = false;       // the T-bar drives `position`
  double position = 0.0;     // 0 to 1
  std::string stingerInput;  // empty unless a stinger plays
  double cutPoint = 0.0;     // ms from `start`
  bool underneath = false;
  std::vector<StingerLayer> layers;
  // Who started it: its end is that author's change.
  EditAuthor author;
};

// One change of what a mix context has on air, as the switcher made it: a
// cut, or a transition that completed (ran to its end, was ended early by
// a cut, or was driven to its end by the T-bar), or an input put in place
// of the one on air under the same key.
struct OnAirChange {
  std::string mix;                  // the mix context's key
  std::optional<std::string> from;  // Active before
  std::optional<std::string> to;    // Active now
  std::string effect;               // "Cut" or the transition's effect
  std::string stingerInput;         // the stinger it played, or empty
  double startMs = 0.0;             // engine ms: when the switch began
  double lengthMs = 0.0;            // how long the transition ran; 0 for a cut
  double askedMs = 0.0;             // the length it was asked for; 0 for a cut or the T-bar
  bool manual = false;              // the T-bar drove it
  bool replaced = false;            // `to` is a new input put in place of the one on air
};

// Which volume an audio fade moves.
enum class FadeKind { Input = 0, Master = 1, Bus = 2, Headphones = 3 };

// One running audio fade.
struct VolumeFade {
  FadeKind kind = FadeKind::Input;
  std::string key;  // input key, or the bus letter as the first character
  double from = 0.0;
  double target = 0.0;    // 0 to 100
  double start = 0.0;     // engine ms
  double duration = 1.0;  // ms, at least 1
};

// The fade-to-black ramp of the whole production (0 picture, 1 black).
struct FadeToBlackRamp {
  double start = 0.0;
  double from = 0.0;
  double to = 0.0;
  double duration = 1.0;
  bool active = false;
};

// (mix context key, input key) pairs whose switch start is in progress.
using StartGuard = std::set<std::pair<std::string, std::string>>;

}  // namespace brv::switching
