// A strip's or bus's equaliser: its enabled bands in order, then an output
// gain. The mixer thread configures and runs it; the response functions are
// pure and serve the equaliser graph on any thread.
#pragma once

#include <vector>

#include "audio/dsp/eq_band_filter.h"
#include "state/audio_strip.h"

namespace brv::dsp {

class ParametricEq {
 public:
  // Takes new settings. A change of frequency, gain or Q keeps the filter
  // states; a change of any band's type or slope, or of which bands are
  // enabled, starts every filter from zero.
  void configure(const EqSettings& settings);
  // Runs the bands and the output gain in place; a disabled equaliser leaves
  // the samples as they are. No allocation.
  void process(float* left, float* right, int frames);

  // One band's response in dB at `freq` (whatever its `enabled` flag),
  // -180 for a magnitude of 1e-9 or less.
  static double bandResponseDb(const EqBand& band, double freq);
  // The output gain plus every enabled band's response, in dB; the
  // equaliser's own `enabled` flag is not read.
  static double responseDb(const EqSettings& settings, double freq);

  bool enabled() const { return enabled_; }
  const std::vector<EqBandFilter>& filters() const { return filters_; }

 private:
  bool enabled_ = false;
  float outputGain_ = 1.0f;
  std::vector<EqBandFilter> filters_;
  std::vector<EqBand> lastBands_;
};

}  // namespace brv::dsp
