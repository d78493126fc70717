/*
 * Turns one band's settings into a chain of filter sections and runs stereo blocks through them in
 * series. `design` builds the sections, and `process` feeds each one's output to the next,
 * carrying two delay values per channel and section from block to block. The two vectors stay
 * equal in length, which `process` relies on when it indexes states by section. `magnitude` reads
 * only the coefficients, so it does not disturb the running sound.
 */
#include "audio/dsp/eq_band_filter.h"

#include <complex>
#include <numbers>

#include "audio/dsp/eq_design.h"
#include "audio/dsp/levels.h"

namespace brv::dsp {

namespace {

// The Butterworth cascade of a cut: the Q of each second-order section, and
// whether a first-order section leads. The last Q is scaled by q / 0.7071.
struct CutLayout {
  bool firstOrder;
  std::vector<double> qs;
};

// A second-order section adds 12 dB per octave and a first-order one 6, so 18 is 6 + 12 and 48 is
// four sections of 12.
CutLayout cutLayout(int slope) {
  switch (slope) {
    case 6: return {true, {}};
    case 18: return {true, {1.0}};
    case 24: return {false, {0.5412, 1.3066}};
    case 36: return {false, {0.5176, 0.7071, 1.9319}};
    case 48: return {false, {0.5098, 0.6013, 0.9, 2.5629}};
    default: return {false, {}};  // 12 and unknown slopes: one section at q
  }
}

// Filters both channels through one section. The two channels are
// independent; running them side by side gives the same numbers as one after
// the other, in half the time.
void runSection(const EqBandFilter::Section& s, double* z, float* left, float* right, int frames) {
  double z1l = z[0], z2l = z[1], z1r = z[2], z2r = z[3];
  for (int i = 0; i < frames; ++i) {
    const double xl = left[i];
    const double xr = right[i];
    const double yl = s.b0 * xl + z1l;
    const double yr = s.b0 * xr + z1r;
    // Transposed direct form II: z1 takes in the old z2, so it must be updated before z2. The
    // states stay in double; only the output is narrowed to float.
    z1l = z2l + s.b1 * xl - s.a1 * yl;
    z1r = z2r + s.b1 * xr - s.a1 * yr;
    z2l = s.b2 * xl - s.a2 * yl;
    z2r = s.b2 * xr - s.a2 * yr;
    left[i] = static_cast<float>(yl);
    right[i] = static_cast<float>(yr);
  }
  z[0] = flushDenormal(z1l);
  z[1] = flushDenormal(z2l);
  z[2] = flushDenormal(z1r);
  z[3] = flushDenormal(z2r);
}

}  // namespace

void EqBandFilter::design(const EqBand& band, double sampleRate) {
  sections_.clear();
  if (band.type == "LowCut" || band.type == "HighCut") {
    const bool lowCut = band.type == "LowCut";
    const double u = band.q / 0.7071;
    const CutLayout layout = cutLayout(band.slope);
    if (layout.firstOrder) sections_.push_back(firstOrderSection(lowCut, band.freq, sampleRate));
    if (!layout.firstOrder && layout.qs.empty()) {
      sections_.push_back(biquadSection(band.type, band.freq, 0.0, band.q, sampleRate));
    }
    for (size_t i = 0; i < layout.qs.size(); ++i) {
      // Only the last, sharpest section follows the band's Q: at q = 1.4142 a 24 dB cut uses
      // 0.5412 and 2.6132, while 0.7071 keeps the Butterworth shape.
      const double q = i + 1 == layout.qs.size() ? layout.qs[i] * u : layout.qs[i];
      sections_.push_back(biquadSection(band.type, band.freq, 0.0, q, sampleRate));
    }
  } else if (band.type == "TiltShelf") {
    // A gain of +6 lowers the lows by 3 dB and lifts the highs by 3 dB; the band's own Q is not
    // used.
    sections_.push_back(biquadSection("LowShelf", band.freq, -band.gain / 2, 0.5, sampleRate));
    sections_.push_back(biquadSection("HighShelf", band.freq, band.gain / 2, 0.5, sampleRate));
  } else {
    sections_.push_back(biquadSection(band.type, band.freq, band.gain, band.q, sampleRate));
  }
  states_.assign(sections_.size(), SectionState{});
}

void EqBandFilter::takeCoefficients(const EqBandFilter& other) {
  const bool sameCount = other.sections_.size() == sections_.size();
  sections_ = other.sections_;
  if (!sameCount) states_.assign(sections_.size(), SectionState{});
}

void EqBandFilter::process(float* left, float* right, int frames) {
  const int n = frames > 0 ? frames : 0;
  for (size_t k = 0; k < sections_.size(); ++k) {
    SectionState& st = states_[k];
    double z[4] = {st.z1Left, st.z2Left, st.z1Right, st.z2Right};
    runSection(sections_[k], z, left, right, n);
    st = {z[0], z[1], z[2], z[3]};
  }
}

double EqBandFilter::magnitude(double freq, double sampleRate) const {
  const double w = 2.0 * std::numbers::pi * freq / sampleRate;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  // Sections in series multiply their gains.
  double m = 1.0;
  for (const Section& s : sections_) {
    m *= std::abs(s.b0 + s.b1 * z1 + s.b2 * z2) / std::abs(1.0 + s.a1 * z1 + s.a2 * z2);
  }
  return m;
}

}  // namespace brv::dsp
