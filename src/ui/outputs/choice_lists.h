// The fixed choice lists of the output windows that the application-wide
// vocabulary does not hold. Built once, never changed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brv::outlists {

const std::vector<std::string>& outputNames();  // "Output 1".."Output 8"
const std::vector<std::string>& wmvCodecs();
const std::vector<std::string>& wmaPresets();
const std::vector<std::string>& streamEncoders();
const std::vector<int32_t>& streamVideoBitrates();  // kbps
const std::vector<int32_t>& streamAudioBitrates();  // kbps
const std::vector<std::string>& h264Levels();
const std::vector<std::string>& x264Presets();
const std::vector<std::string>& streamAspects();
const std::vector<std::string>& streamAudioChannels();
const std::vector<int32_t>& streamDelays();    // seconds
const std::vector<int32_t>& networkBuffers();  // seconds
// Value stored, label shown.
const std::vector<std::pair<std::string, std::string>>& ziredAvazozFormats();

}  // namespace brv::outlists
