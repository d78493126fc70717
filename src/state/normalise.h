// The repair pass after loading. The JSON readers accept lists of any length
// and values of older versions; these functions bring a loaded record into
// the shape the rest of the program addresses by position, migrate old
// values and keep selection indexes inside their lists. Running either
// twice changes nothing more.
#pragma once

#include <string>

#include "state/app_settings.h"
#include "state/production_state.h"

namespace brv {

// Repairs a loaded production: at least 4 transitions, exactly 16 overlays,
// at least 16 overlay settings, the master and bus A to G effects, at least
// 5 streaming destinations, at least 1 playlist, exactly 4 dynamic inputs
// and values, at least 7 category names, inputs numbered 1..n with non-empty
// keys and exactly 10 layers, a fresh output status, selection indexes
// inside their lists.
void normalise(ProductionState& state);

// Repairs loaded settings against the first-run settings of
// `documentsFolder`: at least 4 fullscreen outputs, exactly 8 output slots
// with 16 overlay flags each, at least 2 MultiViews, at least 2 recorders,
// exactly 4 external outputs, at least one streaming profile with at least 5
// destinations each, the Arduino tally table, storage folders, a known
// language, an id for every shortcut and the migrations of old values.
void normalise(AppSettings& settings, const std::string& documentsFolder);

}  // namespace brv
