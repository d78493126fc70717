// The filter section formulas of the equaliser: the cookbook biquads and the
// first-order cut sections, with their frequency and Q clamps.
#pragma once

#include <string>

#include "audio/dsp/eq_band_filter.h"

namespace brv::dsp {

// The design frequency: 10 Hz below 10 Hz, at most 0.49 × the sample rate.
double clampEqFrequency(double freq, double sampleRate);

// A second-order section of the shape ("Bell", "Notch", "LowCut", "HighCut",
// "BandPass", "LowShelf", "HighShelf"); any other text gives a flat section.
EqBandFilter::Section biquadSection(const std::string& shape, double freq, double gainDb,
                                    double q, double sampleRate);

// A first-order "LowCut" (high-pass) or, otherwise, "HighCut" (low-pass).
EqBandFilter::Section firstOrderSection(bool lowCut, double freq, double sampleRate);

}  // namespace brv::dsp
