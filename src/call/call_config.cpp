#include "call/call_config.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include <nlohmann/json.hpp>

#include "state/input_source.h"

namespace brv::call {

namespace {

// A "WxH" text clamped to the limits every call picture keeps (even sizes,
// 160x90 to 3840x2160); 1280x720 when it does not name a size.
void readSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  if (std::sscanf(text.c_str(), "%dx%d", &w, &h) != 2 || w < 1 || h < 1) {
    width = 1280;
    height = 720;
    return;
  }
  width = std::min(std::max(w, 160), 3840) & ~1;
  height = std::min(std::max(h, 90), 2160) & ~1;
}

int fpsOf(int fps) { return fps > 0 ? std::min(fps, 60) : 30; }

// The bit rate the bandwidth text names ("... 1200 Kbps"), kept inside
// what a call can carry; 1200 without one.
int baseKbps(const std::string& bandwidth) {
  static const std::regex pattern(R"((\d+)\s*Kbps)", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(bandwidth, match, pattern)) return 1200;
  const std::string digits = match[1].str();
  // More digits than an int holds: the largest rate a call may use.
  if (digits.size() > 9) return 20000;
  return std::stoi(digits);
}

}  // namespace

CallConfig callConfig(const CallSource* source) {
  CallConfig config;
  if (!source) return config;
  const int kbps = baseKbps(source->bandwidth);
  std::string base = "1280x720";
  if (source->bandwidth.find("1080p") != std::string::npos)
    base = "1920x1080";
  else if (source->bandwidth.find("360p") != std::string::npos)
    base = "640x360";
  else if (source->bandwidth.find("240p") != std::string::npos)
    base = "426x240";
  if (!source->videoSource.empty()) config.videoSource = source->videoSource;
  if (!source->audioSource.empty()) config.audioSource = source->audioSource;
  readSize(source->returnResolution.empty() ? base : source->returnResolution, config.returnWidth,
           config.returnHeight);
  config.returnFps = fpsOf(source->returnFps);
  config.returnKbps = std::clamp(source->returnKbps > 0 ? source->returnKbps : kbps, 50, 20000);
  readSize(source->guestResolution, config.guestWidth, config.guestHeight);
  config.guestFps = fpsOf(source->guestFps);
  config.guestKbps = source->guestKbps > 0 ? std::clamp(source->guestKbps, 50, 20000) : 0;
  return config;
}

char audioBus(const std::string& name) {
  std::string s;
  for (char c : name)
    if (c != ' ') s += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (s.rfind("head", 0) == 0) return 'H';
  if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'g') return static_cast<char>(s[0] - 'a' + 'A');
  if (s.size() == 4 && s.rfind("bus", 0) == 0 && s[3] >= 'a' && s[3] <= 'g')
    return static_cast<char>(s[3] - 'a' + 'A');
  return 'M';
}

std::string guestSettingsJson(const CallConfig& config) {
  // nlohmann's objects keep their keys sorted, as every call message does.
  const nlohmann::json message = {{"type", "settings"},
                                  {"returnKbps", config.returnKbps},
                                  {"video",
                                   {{"width", config.guestWidth},
                                    {"height", config.guestHeight},
                                    {"fps", config.guestFps},
                                    {"maxKbps", config.guestKbps}}}};
  return message.dump();
}

}  // namespace brv::call
