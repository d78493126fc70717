// What the FFmpeg libraries the program runs with can do, for the settings
// pages, the diagnostics report and the About page.
#pragma once

#include <string>
#include <vector>

namespace brv {

struct FfmpegInfo {
  std::string version;
  std::vector<std::string> hwDevices;  // hardware device types, FFmpeg's order
  std::vector<std::string> encoders;   // found hardware and x264/x265 encoders
  std::vector<std::string> protocols;  // input protocols, FFmpeg's order
};

FfmpegInfo ffmpegInfo();
// Whether FFmpeg has an input protocol of exactly this name.
bool ffmpegHasProtocol(const std::string& name);
// The shared CUDA device for decoders: there is no CUDA here, always null.
// (The GPU side's `cudagl::sharedContext` lives with the GPU device.)
void* sharedCudaDevice();

}  // namespace brv
