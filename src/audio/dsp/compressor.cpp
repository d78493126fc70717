/*
 * Turns the peak or RMS level of each sample pair into a wanted reduction through the static
 * curve, eases an envelope in dB towards it and applies that as one gain to both channels. process
 * relies on the coefficients, makeup gain and delay rings that configure derives from the
 * settings. Neither takes a lock, so the two must not overlap; only the meter may be read from
 * elsewhere meanwhile. The graph's curve shares the static curve and makeup with the sound path.
 */
#include "audio/dsp/compressor.h"

#include <algorithm>
#include <cmath>

#include "audio/dsp/levels.h"

namespace brv::dsp {

namespace {

// The static curve: output level in dB for input level x dB.
double staticCurve(const CompressorSettings& s, double x) {
  const double r = std::max(s.ratio, 1.0);
  const double w = s.knee;
  const double d = x - s.threshold;
  const bool belowKnee = w > 0 ? 2 * d < -w : d < 0;
  if (belowKnee) return x;
  // Inside the knee a parabola joins the two straight parts. With threshold -20, ratio 4 and knee
  // 10, an input of -20 gives -20 - 0.75 * 25 / 20 = -20.94 dB.
  if (w > 0 && w >= 2 * std::fabs(d)) return x + (1 / r - 1) * (d + w / 2) * (d + w / 2) / (2 * w);
  return s.threshold + d / r;
}

double makeupDb(const CompressorSettings& s) {
  return s.autoMakeup ? Compressor::autoMakeup(s) : s.makeup;
}

void recordMeter(CompressorMeter& m, double reduction, double inDb, double outDb) {
  m.reductionDb.store(static_cast<float>(reduction), std::memory_order_relaxed);
  m.inputDb.store(static_cast<float>(inDb), std::memory_order_relaxed);
  m.outputDb.store(static_cast<float>(outDb), std::memory_order_relaxed);
  const int e = (m.historyIndex.load(std::memory_order_relaxed) + 1) % CompressorMeter::kHistory;
  m.inputHistory[e].store(static_cast<float>(inDb), std::memory_order_relaxed);
  m.outputHistory[e].store(static_cast<float>(outDb), std::memory_order_relaxed);
  m.reductionHistory[e].store(static_cast<float>(reduction), std::memory_order_relaxed);
  // Released after the slot is filled, so a reader that acquires the index finds this block's
  // values there.
  m.historyIndex.store(e, std::memory_order_release);
}

}  // namespace

CompressorMeter::CompressorMeter() {
  for (int i = 0; i < kHistory; ++i) {
    inputHistory[i].store(-180.0f);
    outputHistory[i].store(-180.0f);
    reductionHistory[i].store(0.0f);
  }
}

Compressor::CurvePoint Compressor::curve(const CompressorSettings& settings, double inputDb) {
  CurvePoint p;
  p.curveDb = staticCurve(settings, inputDb);
  p.reductionDb = std::min(settings.range, inputDb - p.curveDb);
  p.makeupDb = makeupDb(settings);
  p.outputDb = inputDb - p.reductionDb + p.makeupDb;
  return p;
}

double Compressor::autoMakeup(const CompressorSettings& settings) {
  const double r = std::max(settings.ratio, 1.0);
  // Threshold -20 at ratio 4 gives 0.75 * 20 * 0.5 = 7.5 dB. A threshold above 0 would come out
  // negative and gives 0.
  return std::max((1 - 1 / r) * settings.threshold * -0.5, 0.0);
}

void Compressor::configure(const CompressorSettings& settings) {
  settings_ = settings;
  double attackMs = std::max(settings.attack, 0.01);
  double releaseMs = std::max(settings.release, 1.0);
  if (settings.style == "Punch") attackMs *= 1.5;
  if (settings.style == "Opto") releaseMs *= 1.5;
  // One-pole coefficient: the envelope covers about 63% of a step in the attack time. The lower
  // limits above keep the divisor from being zero.
  attackCoef_ = std::exp(-1.0 / (attackMs * kSamplesPerMs));
  releaseCoef_ = std::exp(-1.0 / (releaseMs * kSamplesPerMs));
  makeupGain_ = std::pow(10.0, makeupDb(settings) / 20.0);

  // The negated test also sends a lookahead that is not a number to 0.
  const int n = !(settings.lookahead > 0)
                    ? 0
                    : static_cast<int>(std::lround(std::min(settings.lookahead, 20.0) * kSamplesPerMs));
  // The empty test catches the first call, when a length of 0 already equals the initial count.
  if (n != lookaheadSamples_ || delayLeft_.empty()) {
    lookaheadSamples_ = n;
    delayLeft_.assign(n + 1, 0.0f);
    delayRight_.assign(n + 1, 0.0f);
    delayIndex_ = 0;
  }
}

void Compressor::process(float* left, float* right, int frames, CompressorMeter* meter) {
  if (!settings_.enabled) {
    if (meter) meter->reductionDb.store(0.0f, std::memory_order_relaxed);
    return;
  }
  const double wet = std::clamp(settings_.mix / 100.0, 0.0, 1.0);
  const double dry = 1.0 - wet;
  const bool rms = settings_.style == "Vocal" || settings_.style == "Bus";
  const bool opto = settings_.style == "Opto";
  const int n = lookaheadSamples_;

  double inPeak = 0.0;
  double outPeak = 0.0;
  double maxEnvelope = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double p = std::max(std::fabs(left[i]), std::fabs(right[i]));
    double level = p;
    if (rms) {
      meanSquare_ = 0.999 * meanSquare_ + 0.001 * p * p;
      // The factor lifts a sine's RMS back to about its peak, so both detectors agree on a steady
      // tone.
      level = std::sqrt(meanSquare_) * 1.414;
    }
    const double levelDb = amplitudeDb(level);
    const double y = staticCurve(settings_, levelDb);
    const double target = std::max(0.0, std::min(levelDb - y, settings_.range));
    // Opto releases more slowly the deeper the reduction: at 6 dB the exponent is 1/2, which
    // doubles the release time.
    double k = opto ? std::pow(releaseCoef_, 1.0 / (envelope_ / 6.0 + 1.0)) : releaseCoef_;
    if (envelope_ < target) k = attackCoef_;
    envelope_ = k * envelope_ + (1 - k) * target;
    const double gain = std::pow(10.0, -envelope_ / 20.0);

    double l = left[i];
    double r = right[i];
    // The gain was computed from the undelayed sample, so reduction sets in before a peak leaves
    // the ring.
    if (n > 0) {
      const float outL = delayLeft_[delayIndex_];
      const float outR = delayRight_[delayIndex_];
      delayLeft_[delayIndex_] = left[i];
      delayRight_[delayIndex_] = right[i];
      delayIndex_ = delayIndex_ + 1 == n + 1 ? 0 : delayIndex_ + 1;
      l = outL;
      r = outR;
    }
    // Dry and wet both use the delayed sample; mixing in the undelayed one would cause comb
    // filtering.
    left[i] = static_cast<float>(dry * l + wet * (l * makeupGain_ * gain));
    right[i] = static_cast<float>(dry * r + wet * (r * makeupGain_ * gain));

    inPeak = std::max(inPeak, p);
    outPeak = std::max({outPeak, double(std::fabs(left[i])), double(std::fabs(right[i]))});
    maxEnvelope = std::max(maxEnvelope, envelope_);
  }
  if (!meter) return;
  if (frames <= 0)
    recordMeter(*meter, 0.0, kSilenceDb, kSilenceDb);
  else
    recordMeter(*meter, maxEnvelope, amplitudeDb(inPeak), amplitudeDb(outPeak));
}

}  // namespace brv::dsp
