// Compositor benchmarks draw the same still pictures frame after frame, and
// the compositor draws a frame again only while something in it changes.
// Each source counts a new picture here, held as the last one (so nothing
// is uploaded again), which keeps every frame drawn as with live pictures.
#pragma once

#include "engine/plan/frame_plan.h"

namespace brv::bench {

inline void advancePictures(FrameState& state) {
  for (auto& [key, snap] : state.sources) {
    ++snap.generation;
    snap.paused = true;
  }
}

}  // namespace brv::bench
