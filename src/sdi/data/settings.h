// The SDI data settings every DeckLink output and the input tiles follow:
// the record, its JSON form, the merge rule and the process-wide instance
// under its lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace brv::sdidata {

struct SdiSettings {
  std::string tcMode = "Time of Day";
  std::string tcInput;
  std::string tcStart = "00:00:00:00";
  std::string userBits = "Off";
  bool dropFrame = true;
  bool recordTrigger = true;
  bool recordingTimecode = true;
  bool passAnc = true;
  bool passCamera = false;
  bool cea608 = true;
  bool teletext = false;
  int32_t teletextPage = 888;
  std::string afd = "Off";
  bool afdWide = true;
  std::string hdr = "Off";
  double maxCll = 1000;
  double maxFall = 400;
  double maxLum = 1000;
  double minLum = 0.0001;
  bool tally = true;
  bool cameraControl = true;
  bool tenBit = true;
  bool tileCamRec = true;
  bool tileCamRecBlink = false;
  bool tileTimecode = true;
};

nlohmann::json toJson(const SdiSettings& settings);
// Present keys replace fields; throws the JSON library's type error for a
// key of the wrong type (the record is then unchanged). Not an object:
// nothing changes.
void mergeSettings(SdiSettings& settings, const nlohmann::json& changes);
// As mergeSettings, but a key of the wrong type keeps its field and is
// reported once in the log; for stored values, which must never stop the
// program.
void mergeSettingsLeniently(SdiSettings& settings, const nlohmann::json& changes);

std::mutex& settingsMutex();
// A copy taken under the lock.
SdiSettings currentSettings();
// The current settings without copying them (the playout threads' form).
std::shared_ptr<const SdiSettings> sharedSettings();
void replaceSettings(const SdiSettings& settings);
// Replaces the settings and answers the ones replaced, under one lock.
SdiSettings exchangeSettings(const SdiSettings& settings);

}  // namespace brv::sdidata
