// Test signals that replace a bus's or the headphones' output at -18 dBFS:
// 1 kHz sine, sine alternating left and right each second, pink noise, and a
// 100 ms beep each second.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brv {

// One generator's running state; never reset, so switching a tone off and on
// continues from where it was.
struct ToneState {
  double phase = 0.0;
  std::uint64_t sample = 0;
  std::uint32_t noise = 625341585u;
  std::array<float, 7> pink{};
};

// "Off", "1 kHz tone", "1 kHz left / right", "Pink noise", "Beep each second".
std::string testToneName(int number);

// Overwrites `count` samples of both channels with signal `number`.
void fillTestTone(int number, ToneState& state, float* left, float* right, int count);

}  // namespace brv
