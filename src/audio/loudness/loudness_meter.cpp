#include "audio/loudness/loudness_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace brv::loud {

namespace {

constexpr int kRing = 30;

}  // namespace

// Both stages are bilinear designs whose 48 kHz coefficients equal the
// published K-weighting tables; other rates get the same analogue response.
Biquad shelfStage(double fs) {
  constexpr double f0 = 1681.974450955533, q = 0.7071752369554196;
  constexpr double vh = 1.5848647011308556, vb = 1.2587209302325617;
  const double k = std::tan(std::numbers::pi * f0 / fs);
  const double a0 = 1 + k / q + k * k;
  Biquad b;
  b.b0 = (vh + vb * k / q + k * k) / a0;
  b.b1 = 2 * (k * k - vh) / a0;
  b.b2 = (vh - vb * k / q + k * k) / a0;
  b.a1 = 2 * (k * k - 1) / a0;
  b.a2 = (1 - k / q + k * k) / a0;
  return b;
}

Biquad highPassStage(double fs) {
  constexpr double f0 = 38.13547087602444, q = 0.5003270373238773;
  const double k = std::tan(std::numbers::pi * f0 / fs);
  const double a0 = 1 + k / q + k * k;
  Biquad b;
  b.b0 = 1;
  b.b1 = -2;
  b.b2 = 1;
  b.a1 = 2 * (k * k - 1) / a0;
  b.a2 = (1 - k / q + k * k) / a0;
  return b;
}

std::vector<double> channelWeights(int channels, ChannelLayout layout) {
  std::vector<double> w(static_cast<std::size_t>(std::max(channels, 1)), 1.0);
  if (w.size() < 5) return w;
  if (layout == ChannelLayout::Film51 && w.size() >= 6) {
    w[3] = 0.0;
    w[4] = w[5] = 1.41;
  } else {
    w[3] = w[4] = 1.41;
  }
  return w;
}

Meter::Meter(int channels, double sampleRate, ChannelLayout layout)
    : channels_(std::max(channels, 1)),
      sampleRate_(sampleRate),
      blockSamples_(static_cast<std::uint64_t>(std::llround(sampleRate * 0.1))),
      shelf_(static_cast<std::size_t>(channels_), shelfStage(sampleRate)),
      highPass_(static_cast<std::size_t>(channels_), highPassStage(sampleRate)),
      weights_(channelWeights(channels_, layout)),
      blockSum_(static_cast<std::size_t>(channels_), 0.0),
      truePeak_(static_cast<std::size_t>(channels_)),
      blockPeak_(static_cast<std::size_t>(channels_), 0.0f) {
  if (blockSamples_ == 0) blockSamples_ = 1;
  reset();
}

// The filters and the oversampler keep their state: they are the signal
// path, and zeroing them would measure the sound going on as a step from
// silence (a true peak read up to a decibel high, a K-weighting transient).
void Meter::reset() {
  std::fill(blockSum_.begin(), blockSum_.end(), 0.0);
  std::fill(blockPeak_.begin(), blockPeak_.end(), 0.0f);
  blockFill_ = 0;
  ring_.fill(0.0);
  ringPos_ = ringFill_ = blocks_ = 0;
  integratedHist_.clear();
  rangeHist_.clear();
  r_ = Readings{kNegInf, kNegInf, kNegInf, 0.0, kNegInf, kNegInf, kNegInf, kNegInf, kNegInf, kNegInf, 0.0};
}

void Meter::process(const float* samples, unsigned long frames) {
  const auto n = static_cast<std::size_t>(channels_);
  for (unsigned long f = 0; f < frames; ++f) {
    const float* frame = samples + f * n;
    for (std::size_t c = 0; c < n; ++c) {
      // A sample that is not a number (or infinite) is measured as silence:
      // once inside the filters it would spoil every later reading.
      const float raw = std::isfinite(frame[c]) ? frame[c] : 0.0f;
      const double k = highPass_[c].run(shelf_[c].run(raw));
      blockSum_[c] += k * k;
      const float v = truePeak_[c].push(raw);
      if (v > blockPeak_[c]) blockPeak_[c] = v;
      if (raw != 0.0f) {
        const double s = 20.0 * std::log10(std::abs(static_cast<double>(raw)));
        if (s > r_.samplePeakMax) r_.samplePeakMax = s;
      }
    }
    if (++blockFill_ >= blockSamples_) completeBlock();
  }
}

void Meter::endBlock() {
  if (blockFill_ > 0) completeBlock();
}

void Meter::completeBlock() {
  double p = 0.0;
  for (std::size_t c = 0; c < blockSum_.size(); ++c) {
    p += weights_[c] * blockSum_[c] / static_cast<double>(blockFill_);
    blockSum_[c] = 0.0;
  }
  // Keeps long silences from running the filters into denormals.
  for (std::size_t c = 0; c < shelf_.size(); ++c) {
    if (std::abs(shelf_[c].z1) < 1e-30) shelf_[c].z1 = 0;
    if (std::abs(highPass_[c].z1) < 1e-30) highPass_[c].z1 = 0;
  }
  ring_[static_cast<std::size_t>(ringPos_)] = p;
  ringPos_ = (ringPos_ + 1) % kRing;
  ringFill_ = std::min(ringFill_ + 1, kRing);
  blockFill_ = 0;
  ++blocks_;
  update();
}

void Meter::update() {
  auto newest = [this](int n) {
    double s = 0.0;
    for (int i = 1; i <= n; ++i) s += ring_[static_cast<std::size_t>((ringPos_ - i + kRing) % kRing)];
    return s;
  };
  // Momentary: 400 ms sliding by 100 ms.
  r_.momentary = kNegInf;
  if (ringFill_ >= 4) {
    const double pm = newest(4) * 0.25;
    if (pm > 0) {
      r_.momentary = loudnessOf(pm);
      if (r_.momentary > GatedHistogram::kFloor) integratedHist_.add(pm);
      r_.maxMomentary = std::max(r_.maxMomentary, r_.momentary);
    }
  }
  // Short-term: the blocks so far until 3 s are there.
  const int n = std::min(ringFill_, kRing);
  const double ps = n > 0 ? newest(n) / n : 0.0;
  r_.shortTerm = ps > 0 ? loudnessOf(ps) : kNegInf;
  if (ringFill_ >= kRing && r_.shortTerm > GatedHistogram::kFloor) {
    rangeHist_.add(ps);
    r_.maxShortTerm = std::max(r_.maxShortTerm, r_.shortTerm);
  }
  // Integrated, gated 10 LU below the mean of the blocks above -70.
  r_.integrated = integratedHist_.count == 0
                      ? kNegInf
                      : integratedHist_.gatedMean(integratedHist_.relativeGate(-10.0));
  // Range: 10th to 95th percentile of short-term values, gated 20 LU down.
  if (rangeHist_.count > 0) {
    const double gate = rangeHist_.relativeGate(-20.0);
    const double low = rangeHist_.percentile(gate, 0.10);
    const double high = rangeHist_.percentile(gate, 0.95);
    const double d = high - low;
    r_.range = std::isfinite(low) && std::isfinite(high) && d > 0 ? d : 0.0;
  }
  for (std::size_t c = 0; c < blockPeak_.size(); ++c) {
    const double tp = blockPeak_[c] > 0 ? 20.0 * std::log10(static_cast<double>(blockPeak_[c])) : kNegInf;
    r_.truePeakMax = std::max(r_.truePeakMax, tp);
    if (c == 0) r_.truePeakL = tp;
    if (c == 1) r_.truePeakR = tp;
    blockPeak_[c] = 0.0f;
  }
  r_.seconds = blocks_ * 0.1;
  if (onBlock) onBlock(r_.momentary, r_.shortTerm);
}

}  // namespace brv::loud
