// The audio functions: an input's sound on and off, its levels, gains and
// clean-up amounts, its routing to the master and the buses, its two solo
// flags and channel-matrix presets; the master, the headphones and the
// test signals.
#pragma once

#include <string>
#include <vector>

namespace brv {

// Attaches their handlers to the catalog entries; a second call changes
// nothing.
void registerAudioFunctions();

// The channel matrix a preset name stands for: 18 output rows of 64 source
// gains, or no rows for the strip's normal routing.
std::vector<std::vector<double>> channelMatrixPreset(const std::string& name);

}  // namespace brv
