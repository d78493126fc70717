// The one meeting that all inputs of a meeting client share, stored under
// "meeting" in each such input's params (so it travels with presets), and
// the option lists its windows offer.
#pragma once

#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace brv::meet {

struct MeetingSetup {
  std::string link;
  std::string name = "Brivane";
  std::string resolution = "720P";
  std::string videoSource = "Output 1";
  std::string audioSource = "Master";
  int kbps = 1500;
  bool direct = true;
  bool blackCards = false;
  // The link was a remote caller's: what the client connects to for it
  // follows the address rule (remote_meeting.h). Stored as "origin" only
  // then, so the operator's setup reads as before.
  bool remote = false;
};

void to_json(nlohmann::json& j, const MeetingSetup& s);

// Which JSON numbers a stored "kbps" may be: whole numbers only, or any
// number, its fraction cut off.
enum class KbpsNumbers { Whole, Any };

// Reads only an object; a missing key, or one of another JSON type, takes
// the default. The bit rate is kept within 200..4000.
void readSetup(const nlohmann::json& j, MeetingSetup& s, KbpsNumbers kbps);

const std::vector<std::string>& resolutions();
const std::vector<std::string>& returnVideos();
const std::vector<std::string>& returnAudios();
// The same items as Qt strings, for the windows that take those.
QStringList qtList(const std::vector<std::string>& items);

}  // namespace brv::meet
