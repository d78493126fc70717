// The one Zoom meeting that all Zoom inputs share, as stored under "meeting"
// in each Zoom input's params, and the option lists the windows offer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brv::zoom {

struct MeetingSetup {
  std::string type = "Join";  // "Join" by number and passcode, or "Host" an own meeting
  std::string id;             // meeting number of a "Join" meeting
  std::string password;
  std::string hostId;  // meeting number of the own meeting to host
  std::string hostTopic;
  std::string name = "Brivane";
  std::string capture = "Recording";  // or "Streaming"
  std::string resolution = "720P";
  std::string videoSource = "Output 1";
  std::string audioSource = "Master";
  bool originalSound = true;
  bool hifiMusic = false;
  bool echoCancel = false;
  bool stereo = true;
  bool simulate = false;
  bool blackCards = false;

  bool operator==(const MeetingSetup&) const = default;
};

// Reading starts from the defaults; a key that is missing or of another
// JSON type keeps its default; a value that is not an object changes nothing.
void to_json(nlohmann::json& j, const MeetingSetup& setup);
void from_json(const nlohmann::json& j, MeetingSetup& setup);

const std::vector<std::string>& resolutions();
const std::vector<std::string>& returnVideos();
const std::vector<std::string>& returnAudios();

// {"t":"sound", ...}: the return sound's treatment in the meeting.
nlohmann::json soundMessage(const MeetingSetup& setup);
// What tells two setups apart as meetings: type, number, passcode, simulation.
std::string meetingKey(const MeetingSetup& setup);
// The meeting number of the setup (hostId when hosting), digits only.
std::string meetingNumber(const MeetingSetup& setup);
// Only the ASCII digits of `text`.
std::string digitsOf(const std::string& text);

}  // namespace brv::zoom
