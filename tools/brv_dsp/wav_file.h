// A small WAV reader and writer for the brv-dsp tool: mono or stereo, read as
// 16-, 24- or 32-bit PCM or 32-bit float, written as 32-bit float.
#pragma once

#include <string>
#include <vector>

namespace brv::dsptool {

struct WavData {
  int channels = 0;
  int sampleRate = 0;
  std::vector<float> left;
  std::vector<float> right;  // a copy of left for mono files
};

// Reads `path`; false with `error` set when it cannot.
bool readWav(const std::string& path, WavData& out, std::string& error);
// Writes `data` as 32-bit float with its channel count; false with `error`.
bool writeWav(const std::string& path, const WavData& data, std::string& error);

}  // namespace brv::dsptool
