/*
 * Keeps one filter per enabled band and carries the running sound across new settings where it
 * can. `configure` designs a complete new set on each call, then either copies the coefficients
 * into the live filters or replaces them; `process` runs what it left. The response functions work
 * on a temporary filter and touch no members.
 */
#include "audio/dsp/parametric_eq.h"

#include <cmath>

#include "audio/dsp/levels.h"

namespace brv::dsp {

namespace {

bool sameLayout(const std::vector<EqBand>& a, const std::vector<EqBand>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type || a[i].slope != b[i].slope) return false;
  }
  return true;
}

}  // namespace

void ParametricEq::configure(const EqSettings& settings) {
  enabled_ = settings.enabled;
  outputGain_ = static_cast<float>(std::pow(10.0, settings.outputGain / 20.0));
  const bool layoutKept = sameLayout(settings.bands, lastBands_);
  if (!layoutKept) filters_.clear();

  std::vector<EqBandFilter> designed;
  for (const EqBand& band : settings.bands) {
    if (!band.enabled) continue;
    designed.emplace_back().design(band, kSampleRate);
  }
  // Filters pair up by position, so states are kept only if the types and slopes match in order
  // and as many bands are enabled as before. Otherwise the fresh filters bring zeroed states.
  if (layoutKept && designed.size() == filters_.size()) {
    for (size_t i = 0; i < designed.size(); ++i) filters_[i].takeCoefficients(designed[i]);
  } else {
    filters_ = std::move(designed);
  }
  lastBands_ = settings.bands;
}

void ParametricEq::process(float* left, float* right, int frames) {
  if (!enabled_) return;
  for (EqBandFilter& f : filters_) f.process(left, right, frames);
  // An output gain of 0 dB gives exactly 1, so the loop can be skipped.
  if (outputGain_ == 1.0f) return;
  for (int i = 0; i < frames; ++i) {
    left[i] *= outputGain_;
    right[i] *= outputGain_;
  }
}

double ParametricEq::bandResponseDb(const EqBand& band, double freq) {
  EqBandFilter filter;
  filter.design(band, kSampleRate);
  return amplitudeDb(filter.magnitude(freq, kSampleRate));
}

double ParametricEq::responseDb(const EqSettings& settings, double freq) {
  double db = settings.outputGain;
  for (const EqBand& band : settings.bands) {
    if (band.enabled) db += bandResponseDb(band, freq);
  }
  return db;
}

}  // namespace brv::dsp
