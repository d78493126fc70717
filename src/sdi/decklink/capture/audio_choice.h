// Which embedded audio channels a DeckLink input enables and which stereo
// pair it takes, from its parameters and the device's channel count.
#pragma once

#include <nlohmann/json.hpp>

namespace brv::dl {

struct AudioChoice {
  int channels = 2;  // enabled on the device
  int pair = 0;      // stereo pair taken; -1 takes every channel
};

AudioChoice chooseAudio(const nlohmann::json& params, int deviceMaxChannels);

}  // namespace brv::dl
