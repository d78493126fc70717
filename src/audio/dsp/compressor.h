// The strip and bus compressor: a soft-knee static curve with a range limit,
// peak or RMS detection with style-dependent ballistics, lookahead, a dry/wet
// mix with makeup on the wet part, and a meter for the mixer interface.
#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "state/audio_strip.h"

namespace brv::dsp {

// Written by the compressor once per block, read by the mixer interface on
// any thread without locks.
struct CompressorMeter {
  static constexpr int kHistory = 400;  // 4 s of 10 ms blocks

  CompressorMeter();

  std::atomic<float> reductionDb{0.0f};
  std::atomic<float> inputDb{-180.0f};
  std::atomic<float> outputDb{-180.0f};
  std::array<std::atomic<float>, kHistory> inputHistory;
  std::array<std::atomic<float>, kHistory> outputHistory;
  std::array<std::atomic<float>, kHistory> reductionHistory;
  std::atomic<int> historyIndex{0};  // the slot written last
};

class Compressor {
 public:
  // One point of the static curve, all in dB.
  struct CurvePoint {
    double outputDb = 0.0;
    double makeupDb = 0.0;
    double reductionDb = 0.0;
    double curveDb = 0.0;
  };

  // The curve the compressor graph draws, at input level `inputDb`.
  static CurvePoint curve(const CompressorSettings& settings, double inputDb);
  // The automatic makeup: half the reduction at 0 dBFS, never negative.
  static double autoMakeup(const CompressorSettings& settings);

  // Takes new settings; the envelope and the RMS detector carry on. The
  // lookahead rings are remade (silent) only when their length changes.
  void configure(const CompressorSettings& settings);
  // Compresses both channels in place with one linked gain and, when given,
  // fills the meter. A disabled compressor only reports 0 dB reduction.
  // No allocation.
  void process(float* left, float* right, int frames, CompressorMeter* meter);

  double envelopeDb() const { return envelope_; }
  int lookaheadSamples() const { return lookaheadSamples_; }

 private:
  CompressorSettings settings_;
  double envelope_ = 0.0;
  double meanSquare_ = 0.0;
  double attackCoef_ = 0.0;
  double releaseCoef_ = 0.0;
  double makeupGain_ = 1.0;
  int lookaheadSamples_ = 0;
  std::vector<float> delayLeft_;
  std::vector<float> delayRight_;
  int delayIndex_ = 0;
};

}  // namespace brv::dsp
