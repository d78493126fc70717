// The settings one call runs with: which view and bus go back to the peer,
// the size, rate and bit rate of that return picture, and what is asked of
// the peer's own camera. Built from a Video Call input's call settings.
#pragma once

#include <string>

namespace brv {
struct CallSource;
}

namespace brv::call {

struct CallConfig {
  std::string videoSource = "Output 1";
  std::string audioSource = "Master";
  int returnWidth = 1280;
  int returnHeight = 720;
  int returnFps = 30;
  int returnKbps = 1200;
  int guestWidth = 1280;
  int guestHeight = 720;
  int guestFps = 30;
  int guestKbps = 1500;  // 0: no ceiling asked

  bool operator==(const CallConfig&) const = default;
};

// The configuration of an input's call settings; the defaults without any.
CallConfig callConfig(const CallSource* source);

// 'M' (master), 'A' to 'G' (buses) or 'H' (headphones) for a bus name.
char audioBus(const std::string& name);

// The "settings" control message that tells the peer what to send.
std::string guestSettingsJson(const CallConfig& config);

}  // namespace brv::call
