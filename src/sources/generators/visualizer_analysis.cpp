// The visualiser's analysis: a 4096-point FFT of the latest samples into
// bands with attack, release and falling peaks, meters with peak hold, and
// the spectrogram's columns.
#include <cmath>
#include <complex>
#include <numbers>

#include "sources/generators/visualizer.h"

namespace brv::gen {

namespace {

// The width of one FFT bin, 11.71875 Hz, which holds for 48 kHz sound and kFft = 4096. 1000 Hz
// falls at bin 85.3.
constexpr double kBinHz = 48000.0 / 4096.0;

// Maps a linear amplitude to 0..1 on a decibel scale. With range 60 and gain 0, amplitude 0.1 is
// -20 dB and gives 40/60 = 0.67. The floor of 1e-9 keeps silence out of log10(0).
double normalised(double a, double gain, double range) {
  const double db = 20.0 * std::log10(std::max(a, 1e-9));
  return std::clamp((range + gain + db) / range, 0.0, 1.0);
}

// An in-place forward radix-2 transform; the length must be a power of two.
void fft(std::vector<std::complex<float>>& x) {
  const std::size_t n = x.size();
  // Puts the samples into bit-reversed order, with j counting in reverse: for n = 8, index 1 swaps
  // with 4 and 3 with 6. The test i < j makes each pair swap once; swapping twice would undo it.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t size = 2; size <= n; size <<= 1) {
    const double angle = -2 * std::numbers::pi / double(size);
    const std::complex<float> step(float(std::cos(angle)), float(std::sin(angle)));
    for (std::size_t start = 0; start < n; start += size) {
      // The twiddle factor restarts at 1 for each block, so rounding errors from the repeated
      // multiplication do not carry into the next one.
      std::complex<float> w(1, 0);
      for (std::size_t k = 0; k < size / 2; ++k) {
        // Both inputs are copied before either slot is overwritten.
        const std::complex<float> u = x[start + k];
        const std::complex<float> v = x[start + k + size / 2] * w;
        x[start + k] = u + v;
        x[start + k + size / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Blends red, green and blue and drops alpha, so the result is opaque; the spectrogram handles a
// transparent background separately for that reason.
QColor mix(const QColor& a, const QColor& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                int(std::lround(a.green() + (b.green() - a.green()) * t)),
                int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

}  // namespace

// Fills a Hann window and keeps its sum, about 2047.5, which analyseAudio divides by to undo the
// window's loss of level.
VizAnalysis::VizAnalysis()
    : ringL(kRing, 0.0f), ringR(kRing, 0.0f), window(kFft), spectrum(kFft / 2, 0.0f) {
  for (int n = 0; n < kFft; ++n) {
    window[std::size_t(n)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / (kFft - 1)));
    windowSum += window[std::size_t(n)];
  }
}

// After the call writeIndex points at the oldest sample, which is the next to be overwritten. The
// peaks and squares pile up until analyseAudio clears them; the frame count is left to the caller.
void VizAnalysis::push(float left, float right) {
  ringL[std::size_t(writeIndex)] = left;
  ringR[std::size_t(writeIndex)] = right;
  peakAbs[0] = std::max(peakAbs[0], std::abs(left));
  peakAbs[1] = std::max(peakAbs[1], std::abs(right));
  sumSquares[0] += double(left) * left;
  sumSquares[1] += double(right) * right;
  writeIndex = (writeIndex + 1) % kRing;
}

void analyseAudio(VizAnalysis& a, const Params& p, double dt) {
  // At least 10 dB, because the range is a divisor below.
  const double range = std::max(p.num("range", 60), 10.0);
  const double gain = p.num("gain", 0);
  const std::string style = p.str("style", "Spectrum Bars");
  const std::string channel = p.str("channel", "Mix");
  const int n = style == "Spectrogram"
                    ? 192
                    : int(std::clamp(std::round(p.num("bars", 64)), 4.0, 256.0));

  std::vector<std::complex<float>> x(VizAnalysis::kFft);
  for (int i = 0; i < VizAnalysis::kFft; ++i) {
    // Walks the newest 4096 samples from oldest to latest. Adding kRing keeps the index from going
    // negative: with writeIndex 0 the first one is 12288.
    const std::size_t k = std::size_t((a.writeIndex - VizAnalysis::kFft + i + VizAnalysis::kRing) %
                                      VizAnalysis::kRing);
    // Values other than "Left" and "Right", "Stereo" among them, use the mean of both channels.
    float s = channel == "Left" ? a.ringL[k] : channel == "Right" ? a.ringR[k]
                                                                  : (a.ringL[k] + a.ringR[k]) * 0.5f;
    x[std::size_t(i)] = {s * a.window[std::size_t(i)], 0.0f};
  }
  fft(x);
  // A real signal's energy is split between a bin and its mirror image, hence the factor 2 and the
  // use of just the lower half. A full-scale sine on a bin centre reads about 1.
  for (int k = 0; k < VizAnalysis::kFft / 2; ++k)
    a.spectrum[std::size_t(k)] = float(2.0 * std::abs(x[std::size_t(k)]) / a.windowSum);

  // A changed band count drops the old levels and peaks, which would belong to other frequencies.
  if (int(a.bandLevels.size()) != n) {
    a.bandLevels.assign(std::size_t(n), 0.0f);
    a.bandPeaks.assign(std::size_t(n), 0.0f);
    a.bandPeakTimes.assign(std::size_t(n), 0.0);
  }
  a.bandTargets.assign(std::size_t(n), 0.0f);
  const double lo = std::clamp(p.num("minFreq", 30), 5.0, 20000.0);
  double hi = p.num("maxFreq", 16000);
  // Keeps the span at an octave or more: 30 to 40 Hz becomes 30 to 60.
  hi = hi < 2 * lo ? 2 * lo : std::min(hi, 24000.0);
  const bool logScale = p.flag("log", true);
  for (int k = 0; k < n; ++k) {
    // On the log scale each band spans the same ratio: 30 to 16000 Hz in 64 bands is about 1.10
    // per band.
    const double f0 = logScale ? lo * std::pow(hi / lo, double(k) / n) : lo + (hi - lo) * k / n;
    const double f1 =
        logScale ? lo * std::pow(hi / lo, double(k + 1) / n) : lo + (hi - lo) * (k + 1) / n;
    int b0 = int(std::floor(f0 / kBinHz));
    int b1 = int(std::ceil(f1 / kBinHz));
    double v = 0;
    // A narrow band may not hold a whole bin, so its centre is interpolated. The band from 30 to
    // 33.1 Hz centres on bin 2.69 and mixes bins 2 and 3. j stops at 2046 because j + 1 is read
    // too.
    if (b1 - b0 < 2) {
      const double u = ((f0 + f1) / 2) / kBinHz;
      const int j = std::clamp(int(u), 0, 2046);
      v = a.spectrum[std::size_t(j)] * (1 - (u - j)) + a.spectrum[std::size_t(j) + 1] * (u - j);
    } else {
      b0 = std::max(b0, 0);
      b1 = std::min(b1, 2048);
      // Takes the loudest bin rather than the sum, so a wide band does not read higher just for
      // being wide.
      for (int b = b0; b < b1; ++b) v = std::max(v, double(a.spectrum[std::size_t(b)]));
    }
    const float db = 20.0f * std::log10(std::max(float(v), 1e-9f));
    a.bandTargets[std::size_t(k)] = float(std::clamp((range + gain + db) / range, 0.0, 1.0));
  }

  a.clock += dt;
  const double s = std::clamp(p.num("smoothing", 0.6), 0.0, 0.95);
  // Scaling the exponent by dt makes the release independent of the call rate: with s = 0.6, a
  // step of 1/30 s keeps 0.6 and two of 1/60 s keep 0.775 each, which is the same.
  const double r = std::pow(s, std::max(dt, 0.0) * 30);
  const double attack = 1 - 0.5 * s;
  for (int k = 0; k < n; ++k) {
    const std::size_t i = std::size_t(k);
    const double t = a.bandTargets[i];
    double u = a.bandLevels[i];
    // Rises by a fixed share per call and falls by the release factor. At s = 0.6 a level of 0.2
    // with target 1 goes to 0.76.
    u = t > u ? u + (t - u) * attack : u * r + (1 - r) * t;
    a.bandLevels[i] = float(u);
    // A peak mark follows a rising level, rests for 0.6 s, then sinks 0.7 per second but not below
    // the level.
    if (a.bandPeaks[i] <= u) {
      a.bandPeaks[i] = float(u);
      a.bandPeakTimes[i] = a.clock;
    } else if (a.clock - a.bandPeakTimes[i] > 0.6) {
      a.bandPeaks[i] = float(std::max(u, a.bandPeaks[i] - 0.7 * dt));
    }
  }

  for (int c = 0; c < 2; ++c) {
    // The factor sqrt(2) makes a full-scale sine read 0 dB instead of -3 dB. With no new frames
    // the level is 0 and the meter releases.
    const double rms = a.frames > 0 ? std::sqrt(a.sumSquares[c] / double(a.frames)) * std::sqrt(2.0) : 0;
    const double L = normalised(rms, gain, range);
    a.level[c] = L > a.level[c] ? a.level[c] + (L - a.level[c]) * 0.5 : a.level[c] * r + (1 - r) * L;
    const double P = normalised(a.peakAbs[c], gain, range);
    a.peakLevel[c] = std::max(P, a.peakLevel[c] - 0.8 * dt);
    // The hold mark waits 1.5 s, then sinks 0.5 per second down to the peak meter at the lowest.
    if (a.holdLevel[c] <= a.peakLevel[c]) {
      a.holdLevel[c] = a.peakLevel[c];
      a.holdTime[c] = a.clock;
    } else if (a.clock - a.holdTime[c] > 1.5) {
      a.holdLevel[c] = std::max(a.peakLevel[c], a.holdLevel[c] - 0.5 * dt);
    }
    a.peakAbs[c] = 0;
    a.sumSquares[c] = 0;
  }
  // Cleared after the loop, because both channels divide by it.
  a.frames = 0;

  if (style == "Spectrogram") {
    // Starts a blank image on first use or when the row count differs, and restarts the column
    // with it.
    if (a.spectrogram.width() != 512 || a.spectrogram.height() != n) {
      a.spectrogram = QImage(512, n, QImage::Format_ARGB32_Premultiplied);
      a.spectrogram.fill(Qt::transparent);
      a.column = 0;
    }
    const QColor c1 = p.colour("colour1", QColor("#00E5FF"));
    const QColor c2 = p.colour("colour2", QColor("#7C4DFF"));
    const QColor bg = p.colour("background", Qt::transparent);
    for (int k = 0; k < n; ++k) {
      const double v = a.bandTargets[std::size_t(k)];
      // The scale has three stretches: background to c1 up to 0.5, c1 to c2 up to 0.85, then c2 to
      // white. A value of 0.675 is halfway between c1 and c2.
      QColor colour;
      if (v < 0.5) {
        // With no background to blend from, c1 fades in by its alpha instead: v = 0.25 gives half
        // of it.
        if (bg.alpha() == 0) {
          colour = c1;
          colour.setAlphaF(float(std::clamp(c1.alphaF() * 2 * v, 0.0, 1.0)));
        } else {
          colour = mix(bg, c1, 2 * v);
        }
      } else if (v < 0.85) {
        colour = mix(c1, c2, (v - 0.5) / 0.35);
      } else {
        colour = mix(c2, Qt::white, (v - 0.85) / 0.15);
      }
      // Band 0 goes to the bottom row. The image format is premultiplied, so the colour must be
      // converted first.
      a.spectrogram.setPixel(a.column, n - 1 - k, qPremultiply(colour.rgba()));
    }
    // Moves on after writing, so column is the oldest one; drawVisualizer starts its picture
    // there.
    a.column = (a.column + 1) % 512;
  }
}

}  // namespace brv::gen
