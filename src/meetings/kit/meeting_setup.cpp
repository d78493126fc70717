/*
 * Converts the shared meeting setup to and from JSON and supplies the option lists. Reading is
 * tolerant: each member is looked up and type-checked on its own, so one bad value does not lose
 * the rest. Writing produces the same keys that reading looks for, and the two must be changed
 * together.
 */
#include "meetings/kit/meeting_setup.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace brv::meet {
namespace {

std::string setupText(const nlohmann::json& j, const char* key, const std::string& fallback) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool setupFlag(const nlohmann::json& j, const char* key, bool fallback) {
  const auto it = j.find(key);
  return it != j.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Yields the number as an int small enough to convert without overflow; the final lower limit is
// applied by readSetup.
int setupKbps(const nlohmann::json& j, KbpsNumbers numbers, int fallback) {
  const auto it = j.find("kbps");
  if (it == j.end()) return fallback;
  // Tested before the signed case, because is_number_integer also accepts unsigned values and a
  // huge one would turn negative there. 9000 gives 4000; 50 stays 50 until readSetup raises it to
  // 200.
  if (it->is_number_unsigned()) return int(std::min<std::uint64_t>(it->get<std::uint64_t>(), 4000));
  if (it->is_number_integer())
    return int(std::clamp<std::int64_t>(it->get<std::int64_t>(), 200, 4000));
  // With Any, 2500.7 becomes 2500; with Whole it falls through to the default of 1500.
  if (numbers == KbpsNumbers::Any && it->is_number_float())
    return int(std::clamp(it->get<double>(), 200.0, 4000.0));
  return fallback;
}

}  // namespace

void to_json(nlohmann::json& j, const MeetingSetup& s) {
  j = {{"link", s.link},
       {"name", s.name},
       {"resolution", s.resolution},
       {"videoSource", s.videoSource},
       {"audioSource", s.audioSource},
       {"kbps", s.kbps},
       {"direct", s.direct},
       {"blackCards", s.blackCards}};
  if (s.remote) j["origin"] = "remote";
}

void readSetup(const nlohmann::json& j, MeetingSetup& s, KbpsNumbers kbps) {
  // Anything but an object, such as the null of a type with no stored meeting, leaves `s`
  // untouched.
  if (!j.is_object()) return;
  // Fallbacks come from a fresh setup, not from what `s` held before, so a missing key resets its
  // member.
  const MeetingSetup d;
  s.link = setupText(j, "link", d.link);
  s.name = setupText(j, "name", d.name);
  s.resolution = setupText(j, "resolution", d.resolution);
  s.videoSource = setupText(j, "videoSource", d.videoSource);
  s.audioSource = setupText(j, "audioSource", d.audioSource);
  s.kbps = std::clamp(setupKbps(j, kbps, d.kbps), 200, 4000);
  s.direct = setupFlag(j, "direct", d.direct);
  s.blackCards = setupFlag(j, "blackCards", d.blackCards);
  // Any text is a remote caller's, as for every stored origin.
  const auto origin = j.find("origin");
  s.remote = origin != j.end() && origin->is_string() && origin->get<std::string>() != "local";
}

const std::vector<std::string>& resolutions() {
  // Built on first use and kept for the program's life, so the returned reference stays valid.
  static const std::vector<std::string> list{"180P", "360P", "720P", "1080P"};
  return list;
}

const std::vector<std::string>& returnVideos() {
  static const std::vector<std::string> list{"Output 1", "Output 2", "Output 3", "Output 4",
                                             "None"};
  return list;
}

const std::vector<std::string>& returnAudios() {
  static const std::vector<std::string> list{"Master", "Bus A", "Bus B", "Bus C", "Bus D",
                                             "Bus E",  "Bus F", "Bus G", "None"};
  return list;
}

QStringList qtList(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list.append(QString::fromStdString(item));
  return list;
}

}  // namespace brv::meet
