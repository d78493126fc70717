/*
 * Fills a block with the chosen test signal and carries the generator on in ToneState, so
 * consecutive calls join without a click. The sine signals advance phase and sample together,
 * while noise and silence advance only the sample count, which keeps the one-second pattern
 * running.
 */
#include "audio/engine/test_tone.h"

#include <cmath>
#include <numbers>

#include "audio/dsp/pink_filter.h"

namespace brv {

namespace {

constexpr float kAmplitude = 0.12589f;  // -18 dBFS
// Radians per sample of 1 kHz at 48 kHz: 2 pi * 1000 / 48000.
constexpr double kPhaseStep = 0.1308996938995747;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::uint64_t kSecond = 48000;

void pinkNoise(ToneState& st, float* left, float* right, int count) {
  auto& b = st.pink;
  for (int i = 0; i < count; ++i) {
    // A xorshift generator: the state must never be 0, because it would then stay 0 for good.
    st.noise ^= st.noise << 13;
    st.noise ^= st.noise >> 17;
    st.noise ^= st.noise << 5;
    // Maps the 32-bit state to -1..1 as the white input of the pink filter.
    const float w = static_cast<float>(st.noise / 4294967295.0 * 2.0 - 1.0);
    const float p = dsp::pinkStep(b.data(), w);
    left[i] = right[i] = p * 0.11f * 0.5f;
  }
}

}  // namespace

std::string testToneName(int number) {
  switch (number) {
    case 1:
      return "1 kHz tone";
    case 2:
      return "1 kHz left / right";
    case 3:
      return "Pink noise";
    case 4:
      return "Beep each second";
    default:
      return "Off";
  }
}

void fillTestTone(int number, ToneState& st, float* left, float* right, int count) {
  if (count <= 0) return;
  if (number == 3) {
    pinkNoise(st, left, right, count);
    st.sample += static_cast<std::uint64_t>(count);
    return;
  }
  if (number < 1 || number > 4) {
    for (int i = 0; i < count; ++i) left[i] = right[i] = 0.0f;
    st.sample += static_cast<std::uint64_t>(count);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const std::uint64_t n = st.sample;
    const float s = static_cast<float>(std::sin(st.phase)) * kAmplitude;
    st.phase += kPhaseStep;
    // Keeps the phase small, so the sine stays precise however long the tone runs.
    if (st.phase > kTwoPi) st.phase -= kTwoPi;
    if (number == 1) {
      left[i] = right[i] = s;
    } else if (number == 2) {
      const bool even = (n / kSecond) % 2 == 0;
      left[i] = even ? s : 0.0f;
      right[i] = even ? 0.0f : s;
    } else {
      // 75 steps of 64 samples are 4800 samples, the first 100 ms of each second.
      const bool on = (n % kSecond) / 64 < 75;
      left[i] = right[i] = on ? s : 0.0f;
    }
    ++st.sample;
  }
}

}  // namespace brv
