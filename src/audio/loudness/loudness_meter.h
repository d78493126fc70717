#pragma once
// Programme loudness of interleaved float audio: K-weighted momentary
// (400 ms), short-term (3 s) and gated integrated loudness, loudness range,
// per-channel true peak (4x oversampled) and sample peak, in 100 ms blocks.
// A plain single-threaded value object; its owner serialises every call.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "audio/loudness/gated_histogram.h"
#include "audio/loudness/true_peak.h"

namespace brv::loud {

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
  double run(double x) {
    const double y = b0 * x + z1;
    z1 = z2 + b1 * x - a1 * y;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// The two K-weighting stages for a sample rate.
Biquad shelfStage(double sampleRate);
Biquad highPassStage(double sampleRate);

struct Readings {
  double momentary;
  double shortTerm;
  double integrated;
  double range;
  double maxMomentary;
  double maxShortTerm;
  double truePeakMax;
  double samplePeakMax;
  double truePeakL;
  double truePeakR;
  double seconds;
};

// How channels map to loudspeakers, which sets their weights.
// Surround: L R C Ls Rs [...] (the 4th and 5th channels are the surrounds).
// Film51: L R C LFE Ls Rs (the LFE is left out, Ls and Rs are surrounds).
enum class ChannelLayout { Surround, Film51 };

std::vector<double> channelWeights(int channels, ChannelLayout layout);

class Meter {
 public:
  Meter(int channels, double sampleRate, ChannelLayout layout = ChannelLayout::Surround);

  // Restarts the measurement (blocks, histograms, readings) from the next
  // sample; the sound already in the filters and the true-peak window stays.
  void reset();
  void process(const float* samples, unsigned long frames);
  // Closes the current partial block now; does nothing when it is empty.
  void endBlock();
  void update();

  const Readings& readings() const { return r_; }
  int channelCount() const { return channels_; }
  double rate() const { return sampleRate_; }
  std::uint64_t samplesPerBlock() const { return blockSamples_; }
  const std::vector<double>& weights() const { return weights_; }
  const Biquad& shelf(int c) const { return shelf_[static_cast<std::size_t>(c)]; }
  const Biquad& highPass(int c) const { return highPass_[static_cast<std::size_t>(c)]; }

  std::function<void(double momentary, double shortTerm)> onBlock;

 private:
  void completeBlock();

  int channels_;
  double sampleRate_;
  std::uint64_t blockSamples_;
  std::vector<Biquad> shelf_, highPass_;
  std::vector<double> weights_;
  std::vector<double> blockSum_;
  std::vector<TruePeak> truePeak_;
  std::vector<float> blockPeak_;
  std::uint64_t blockFill_ = 0;
  std::array<double, 30> ring_{};
  int ringPos_ = 0;
  int ringFill_ = 0;
  int blocks_ = 0;
  GatedHistogram integratedHist_, rangeHist_;
  Readings r_{};
};

}  // namespace brv::loud
