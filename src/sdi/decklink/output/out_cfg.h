// One External output's DeckLink configuration.
#pragma once

#include <cstdint>
#include <string>

namespace brv::decklink {

struct OutCfg {
  std::string device;               // a key findDevice accepts
  std::string source = "Output";    // output source name
  std::string mode = "Auto";        // mode name, "WxH rate-name" or "Auto"
  std::string keying = "None";      // "None", "Internal Key", "Straight", "Premultiplied", ...
  std::string latency = "Lowest";   // "Lowest", "Low", "Normal"
  std::string audio = "Master";     // tap source, or "None"
  std::string startWith = "External Output";
  std::string connection = "Auto";
  std::int32_t audioChannels = 2;
  bool enabled = true;
  std::int32_t width = 0, height = 0;  // used when both are positive
};

}  // namespace brv::decklink
