// The read side of the capture log and the per-input SDI settings: an
// input's SDI state as JSON, its tile badges (CAM REC, timecode), its
// capture mode. GUI thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/registries/tile_badges.h"
#include "sdi/data/capture_log.h"

namespace brv::sdidata {

struct TileBadgeSettings {
  bool camRec = true;
  bool camRecBlink = false;
  bool timecode = true;
  std::string camRecFrom = "Flag";
};

std::string captureMode(const std::string& inputKey);
TileBadgeSettings tileBadgeSettings(const std::string& inputKey);
bool camRecording(const InputLog& record, const std::string& camRecFrom, double now);
nlohmann::json inputState(const std::string& inputKey);
bool tileBadges(const std::string& inputKey, InputTileBadges::Info& info);

}  // namespace brv::sdidata
