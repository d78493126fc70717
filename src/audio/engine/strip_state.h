// The mixer thread's own state of one input strip and of one bus, kept
// between blocks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/dsp/agc.h"
#include "audio/dsp/compressor.h"
#include "audio/dsp/delay_line.h"
#include "audio/dsp/denoiser.h"
#include "audio/dsp/gate.h"
#include "audio/dsp/parametric_eq.h"
#include "audio/engine/drift_control.h"
#include "audio/engine/mix_math.h"
#include "audio/engine/test_tone.h"

namespace brv::audio {

using Block = std::array<float, kBlock>;

struct Stereo {
  Block l{};
  Block r{};
  void zero() {
    l.fill(0.0f);
    r.fill(0.0f);
  }
};

// Processing of two extra input channels.
struct PairChain {
  dsp::DelayLine delay;
  dsp::ParametricEq eq;
  dsp::Gate gate;
  dsp::Compressor compressor;
  std::uint64_t generation = 0;
  Block spare{};
};

struct StripState {
  dsp::DelayLine delay;
  dsp::ParametricEq eq;
  dsp::Gate gate;
  dsp::Compressor compressor;
  dsp::Agc agc;
  dsp::Denoiser denoiser;
  std::uint64_t generation = 0;

  Block L{}, R{};
  Block postL{}, postR{};
  // 0 "Master", 1 "Headphones", 2 to 8 buses A to G.
  std::array<Stereo, 9> matrix;
  bool matrixActive = false;

  float prevVolume = 0.0f;
  float prevBalanceL = 1.0f;
  float prevBalanceR = 1.0f;
  std::array<float, kOutputs> prevSend{};
  float prevHeadphone = 0.0f;
  // This block's gains, for the taps.
  float volume = 0.0f;
  std::array<float, kOutputs> send{};
  float headphone = 0.0f;

  std::vector<float> scratch;
  std::vector<Block> extra;
  std::vector<std::unique_ptr<PairChain>> pairs;
  DriftControl reader;
};

struct BusChain {
  dsp::ParametricEq eq;
  dsp::Gate gate;
  dsp::Compressor compressor;
  dsp::Agc agc;
  std::uint64_t generation = 0;
  float prevGain = 0.0f;
  Stereo accumulator;
  Stereo work;
  Stereo delayed;
  const Stereo* output = &work;
  ToneState tone;
};

}  // namespace brv::audio
