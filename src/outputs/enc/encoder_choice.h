// Which FFmpeg encoders can serve a codec word, which hardware encoders
// open on this machine, and which I/O protocols the FFmpeg build offers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brv::enc {

struct VideoSpec;

// Encoder names for a codec word, hardware first when `preferHardware`,
// leaving out the names this FFmpeg build lacks.
std::vector<std::string> encoderCandidates(const std::string& codec, bool preferHardware);
// The table behind encoderCandidates, before the build is asked.
std::vector<std::string> encoderTable(const std::string& codec, bool preferHardware);
// True for names with a hardware suffix (_nvenc, _qsv, _vaapi ...).
bool isHardwareEncoder(const std::string& name);

struct HwEncoders {
  std::string h264;
  std::string hevc;
};

// Opens the hardware encoders once per process and remembers which work.
HwEncoders probeHardware();
// The probe's result without starting it; false until it has run.
bool hardwareProbed(HwEncoders* out);
// The hardware encoder this machine has for a codec word ("h264", "hevc"),
// empty when it has none: the probe's answer, unless a test replaces it.
// The windows ask it whether "Use Hardware Encoder" can mean anything here.
std::function<std::string(const std::string& codec)>& hardwareEncoderFor();
// The encoders of `built` (names the FFmpeg build has) that can run on this
// machine: every software one, and of the hardware ones only those that
// hardwareEncoderFor answers, in the order of `built`.
struct UsableEncoders {
  std::vector<std::string> software;
  std::vector<std::string> hardware;
};
UsableEncoders usableEncoders(const std::vector<std::string>& built);
// Whether FFmpeg has an (output or input) protocol of exactly that name.
bool hasProtocol(const std::string& name, bool output);
// Frames never reach the encoders as CUDA surfaces here.
bool cudaSurfaceInput(const VideoSpec& setup);

}  // namespace brv::enc
