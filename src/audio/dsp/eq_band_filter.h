// One equaliser band: a cascade of second- and first-order filter sections,
// designed from a band's settings and run over stereo blocks in place.
#pragma once

#include <vector>

#include "state/audio_strip.h"

namespace brv::dsp {

class EqBandFilter {
 public:
  // One section, normalised so that a0 = 1 (first-order: b2 = a2 = 0).
  struct Section {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
  };

  // Replaces the sections from the band (its `enabled` flag is not read) and
  // zeroes every state.
  void design(const EqBand& band, double sampleRate);
  // Takes over another filter's coefficients. The states stay unless the
  // number of sections changes, in which case they restart from zero.
  void takeCoefficients(const EqBandFilter& other);
  // Filters both channels in place. No allocation.
  void process(float* left, float* right, int frames);
  // Linear magnitude of the whole cascade at `freq`; an empty cascade is 1.
  double magnitude(double freq, double sampleRate) const;

  const std::vector<Section>& sections() const { return sections_; }

 private:
  struct SectionState {
    double z1Left = 0.0;
    double z2Left = 0.0;
    double z1Right = 0.0;
    double z2Right = 0.0;
  };

  std::vector<Section> sections_;
  std::vector<SectionState> states_;
};

}  // namespace brv::dsp
