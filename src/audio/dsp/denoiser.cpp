/*
 * Reduces noise and reverb by overlap-add. process collects samples in a ring, and after every
 * kHop of them frame windows and transforms the last kFrame, derives one gain per bin from the
 * joint power of both channels, and has synthesise scale each spectrum and queue kHop output
 * samples. Sharing the gains keeps the stereo balance. With both amounts at or below kOff the
 * sound passes untouched, and the next active call clears all state through activate.
 */
#include "audio/dsp/denoiser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/dsp/fft.h"

namespace brv::dsp {

namespace {
constexpr double kOff = 0.0005;

// The power of one bin of both channels; infinite when any part is, even
// next to a part that is not a number.
double binPower(std::complex<float> l, std::complex<float> r) {
  if (std::isinf(l.real()) || std::isinf(l.imag()) || std::isinf(r.real()) || std::isinf(r.imag()))
    return HUGE_VAL;
  return double(l.real()) * l.real() + double(l.imag()) * l.imag() + double(r.real()) * r.real() +
         double(r.imag()) * r.imag();
}
}  // namespace

void Denoiser::OutQueue::reset(size_t capacity, size_t zeros) {
  ring.assign(capacity, 0.0f);
  head = 0;
  // The leading zeros count as queued silence, which pop hands out until the first frame is done.
  count = zeros;
}

void Denoiser::OutQueue::push(float v) {
  if (count == ring.size()) return;  // cannot happen: at most 513 are waiting
  ring[(head + count) % ring.size()] = v;
  ++count;
}

float Denoiser::OutQueue::pop() {
  if (count == 0) return 0.0f;
  const float v = ring[head];
  head = (head + 1) % ring.size();
  --count;
  return v;
}

void Denoiser::activate() {
  window_.resize(kFrame);
  for (int k = 0; k < kFrame; ++k) {
    // Square root of a Hann window, applied both before and after the transform. Where two frames
    // overlap by half, the squares add up to 1, so unit gains give back the input.
    window_[k] = static_cast<float>(
        std::sqrt(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * k / kFrame))));
  }
  inLeft_.assign(kFrame, 0.0f);
  inRight_.assign(kFrame, 0.0f);
  accLeft_.assign(kFrame, 0.0f);
  accRight_.assign(kFrame, 0.0f);
  spectrumLeft_.assign(kFrame, {});
  spectrumRight_.assign(kFrame, {});
  power_.assign(kBins, 0.0f);
  noise_.assign(kBins, 0.0f);
  binGain_.assign(kBins, 1.0f);
  history_.assign(kHistory, std::vector<float>(kBins, 0.0f));
  inIndex_ = hopCount_ = historyIndex_ = frameCount_ = 0;
  outLeft_.reset(2 * kFrame, kHop);
  outRight_.reset(2 * kFrame, kHop);
  active_ = true;
}

void Denoiser::process(float* left, float* right, int frames, double amount, double dereverb) {
  amount = std::clamp(amount, 0.0, 1.0);
  dereverb = std::clamp(dereverb, 0.0, 1.0);
  if (amount <= kOff && dereverb <= kOff) {
    active_ = false;
    frameCount_ = 0;
    return;
  }
  if (!active_) activate();
  for (int i = 0; i < frames; ++i) {
    inLeft_[inIndex_] = left[i];
    inRight_[inIndex_] = right[i];
    inIndex_ = (inIndex_ + 1) % kFrame;
    if (++hopCount_ == kHop) {
      hopCount_ = 0;
      // Must run before this sample's pop: one of the initial zeros is still queued here, and the
      // frame adds kHop more.
      frame(amount, dereverb);
    }
    left[i] = outLeft_.pop();
    right[i] = outRight_.pop();
  }
}

void Denoiser::frame(double a, double b) {
  for (int i = 0; i < kFrame; ++i) {
    // inIndex_ has moved on to the oldest sample, so this reads the frame in time order.
    const int idx = (inIndex_ + i) % kFrame;
    spectrumLeft_[i] = {inLeft_[idx] * window_[i], 0.0f};
    spectrumRight_[i] = {inRight_[idx] * window_[i], 0.0f};
  }
  fft(spectrumLeft_);
  fft(spectrumRight_);

  // An amount of 1 allows a cut of 30 dB and subtracts 3 times the noise estimate; 0.5 allows 15
  // dB and subtracts twice.
  const double floor = std::pow(10.0, -30.0 * a / 20.0);
  const double over = 1.0 + 2.0 * a;
  const double decayTime = 0.25 + 0.95 * b;
  const double decay = std::exp(std::log(1e-6) * 0.0533333 / decayTime);
  const double reverbFloor = std::pow(10.0, -(6.0 + 14.0 * b) / 20.0);
  const int n = frameCount_;
  if (frameCount_ < kHistory + 1) ++frameCount_;  // only the first frames differ
  // The oldest stored spectrum: compared below as the source of the reverb tail, then overwritten
  // with the present one.
  const int h = (historyIndex_ + 1) % kHistory;
  const bool denoise = a > kOff;
  const bool dereverb = b > kOff && n > 4;

  for (int k = 0; k < kBins; ++k) {
    const double v = binPower(spectrumLeft_[k], spectrumRight_[k]);
    double g = 1.0;
    if (n == 0) {
      power_[k] = static_cast<float>(v);
      if (denoise) {
        noise_[k] = static_cast<float>(v);
        g = floor;
      }
    } else {
      power_[k] = static_cast<float>(0.7 * power_[k] + 0.3 * v);
      if (denoise) {
        // A minimum tracker that creeps up by about 0.011 dB per frame. An
        // estimate still at zero (the denoiser came on in digital silence,
        // or with the amount off) takes the power, or it would stay at zero.
        if (power_[k] < noise_[k] || noise_[k] == 0.0f)
          noise_[k] = power_[k];
        else
          noise_[k] = static_cast<float>(noise_[k] * 1.0025);
        // With amount 1 and noise at a tenth of the power, the gain is 1 - 3 * 0.1 = 0.7.
        g = power_[k] > 1e-12 ? 1.0 - over * noise_[k] / power_[k] : 0.0;
        g = std::max(g, floor);
      }
    }
    if (dereverb) {
      const double r = power_[k] > 1e-12 ? 1.0 - history_[h][k] * decay / power_[k] : 1.0;
      // The smaller gain wins rather than the product, so a bin is not cut twice.
      g = std::min(g, std::max(r, reverbFloor));
    }
    const double bg = binGain_[k];
    // Gains open faster than they close: from 0 towards 1 the first step reaches 0.5, from 1
    // towards 0 only 0.8.
    binGain_[k] = static_cast<float>(g > bg ? 0.5 * bg + 0.5 * g : 0.8 * bg + 0.2 * g);
  }
  historyIndex_ = h;
  history_[h] = power_;

  synthesise(spectrumLeft_, accLeft_, outLeft_);
  synthesise(spectrumRight_, accRight_, outRight_);
}

void Denoiser::synthesise(std::vector<std::complex<float>>& spectrum, std::vector<float>& acc,
                          OutQueue& out) {
  for (int k = 0; k < kBins; ++k) spectrum[k] *= binGain_[k];
  // The gains cover only the lower bins; mirroring them as conjugates keeps the output real.
  for (int k = 1; k < kHop; ++k) spectrum[kFrame - k] = std::conj(spectrum[k]);
  // A forward transform of the conjugate, divided by kFrame, is the inverse transform up to a
  // final conjugate, which the real part does not need.
  for (auto& c : spectrum) c = std::conj(c);
  fft(spectrum);
  for (int i = 0; i < kFrame; ++i) acc[i] += spectrum[i].real() / kFrame * window_[i];
  // The first kHop sums are complete, since the next frame adds only to what is shifted down
  // below.
  for (int i = 0; i < kHop; ++i) out.push(acc[i]);
  std::copy(acc.begin() + kHop, acc.end(), acc.begin());
  std::fill(acc.begin() + kHop, acc.end(), 0.0f);
}

}  // namespace brv::dsp
