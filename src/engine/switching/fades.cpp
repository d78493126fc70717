// Fade to black and timed volume fades_: started here, moved by the frame
// steps in frame_steps.cpp.
#include <algorithm>

#include "app/store.h"
#include "app/gui_thread.h"
#include "engine/engine_clock.h"
#include "engine/switching/switcher.h"
#include "engine/switching/fade_volume.h"

namespace brv {

namespace {

// Ramps last at least 1 ms; a duration that is not a number counts as 1 ms.
double atLeastOneMs(double ms) { return ms >= 1 ? ms : 1.0; }

}  // namespace

void Switcher::fadeToBlack() {
  BRV_GUI_THREAD_ONLY();
  ProductionState& production = store_.production;
  const double to = production.fadeToBlack ? 0.0 : 1.0;
  fadeToBlackRamp_ = {time_.now(), production.fadeLevel, to, atLeastOneMs(store_.settings.options.ftbDuration),
             true};
  store_.update([&](ProductionState& p) { p.fadeToBlack = to == 1.0; }, false);
}

void Switcher::fade(FadeKind kind, const std::string& key, double target, double durationMs) {
  BRV_GUI_THREAD_ONLY();
  const double* current = switching::fadedVolume(store_.production, kind, key);
  const double from = current ? *current : 0.0;
  std::erase_if(fades_, [&](const VolumeFade& f) { return f.kind == kind && f.key == key; });
  fades_.push_back(
      {kind, key, from, std::clamp(target, 0.0, 100.0), time_.now(), atLeastOneMs(durationMs)});
}

}  // namespace brv
