// The Telemost meeting setup shared by every Telemost input (stored in
// each input's params under "meeting", so it travels with presets), the
// status snapshot and the participant record that the facade hands out.
#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace brv::telemost {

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
// Only an object is read; each key of another JSON type counts as missing.
void from_json(const nlohmann::json& j, MeetingSetup& s);

const std::vector<std::string>& resolutions();
const std::vector<std::string>& returnVideos();
const std::vector<std::string>& returnAudios();

struct MeetingStatus {
  QString state = QStringLiteral("idle");
  QString error;
  QString meeting;
  QString network;
  bool mutedSelf = false;
  bool direct = false;
  QString text;
};

// The operator's line for a status.
QString statusText(const MeetingStatus& status);

struct Participant {
  std::string id;
  std::string name;
  bool video = false;
  bool muted = true;
  bool share = false;
  std::string network;
};

}  // namespace brv::telemost
