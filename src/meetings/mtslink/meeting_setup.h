// The one meeting of all MTS Link inputs: link, display name, receive
// resolution and return feed, stored as "meeting" in the params of every
// "MtsLink" input (so it travels with the preset), beside each input's own
// "participant", "data" and "resolution". GUI thread.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brv::mtslink {

struct MeetingSetup {
  std::string link;
  std::string name = "Brivane";
  std::string resolution = "720P";
  std::string videoSource = "Output 1";
  std::string audioSource = "Master";
  int kbps = 1500;
  bool direct = true;
  bool blackCards = false;
};

void to_json(nlohmann::json& j, const MeetingSetup& s);
void from_json(const nlohmann::json& j, MeetingSetup& s);

const std::vector<std::string>& resolutions();
const std::vector<std::string>& returnVideos();
const std::vector<std::string>& returnAudios();

std::vector<std::string> inputKeys();
MeetingSetup setupOf(const std::string& key);
// Stores the setup in every MTS Link input and applies it to the running
// meeting; with `connect`, joins when not already in that meeting.
void saveSetup(const MeetingSetup& setup, bool connect);
void changeSetup(const std::string& key, const std::function<void(MeetingSetup&)>& edit);
nlohmann::json paramsOf(const std::string& key);
void setParam(const std::string& key, const std::string& name, const nlohmann::json& value);
void selectParticipant(const std::string& key, const std::string& name);

}  // namespace brv::mtslink
