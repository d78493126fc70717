// What the frame loop measured and moved, as of one frame. The loop
// publishes a new immutable snapshot at its own publishing rate (the rate
// of its `Store::publishRunTime` notices); readers keep the shared pointer
// for as long as they show it, on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "engine/mix/meter_levels.h"

namespace brv {

struct RunTimeStatus {
  std::uint64_t frame = 0;  // frames run when it was taken
  double at = 0;            // engine ms
  MeterLevels meters;
  // Render statistics of the last second, refreshed about once a second.
  double renderFps = 0;
  double renderMs = 0;
  double renderJitterMs = 0;
  double cpuProcess = 0;  // %
  double cpuSystem = 0;   // %
  // The compositor's counters since start-up: frames drawn, frames drawn
  // again from an old plan, frames shown on fullscreen screens.
  std::uint64_t renderedFrames = 0;
  std::uint64_t flywheelFrames = 0;
  std::uint64_t presentedFrames = 0;
  int droppedFrames = 0;
  // The audio mixer's blocks, its clock restarts after stalls, and the
  // underruns of each playback device by output name.
  std::int64_t audioBlocks = 0;
  std::int64_t audioLate = 0;
  std::map<std::string, std::int64_t> audioUnderruns;
  // The inputs the engine tallies as on air (mixes, overlays and virtual
  // inputs included), and the inputs shown as overlay channels 1 to 8 over
  // the Preview only (empty where none).
  std::set<std::string> programTally;
  std::array<std::string, 8> previewOverlays;
  // The main mix's transition.
  bool transitionActive = false;
  double transitionProgress = 0;
  // Play positions of the playable inputs, by input key.
  struct Playback {
    double position = 0;  // ms
    double duration = 0;  // ms
    std::string state;    // "Running", "Paused", ...
  };
  std::map<std::string, Playback> playback;
};

}  // namespace brv
