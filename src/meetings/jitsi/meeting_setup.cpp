#include "meetings/jitsi/meeting_setup.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace brv::jitsi {
namespace {

template <typename T>
T member(const nlohmann::json& j, const char* key, T fallback) {
  const auto it = j.find(key);
  if (it == j.end()) return fallback;
  if constexpr (std::is_same_v<T, bool>)
    return it->is_boolean() ? it->get<bool>() : fallback;
  else if constexpr (std::is_same_v<T, int>)
    return it->is_number_integer() ? it->get<int>() : fallback;
  else
    return it->is_string() ? it->get<std::string>() : fallback;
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
}

void from_json(const nlohmann::json& j, MeetingSetup& s) {
  if (!j.is_object()) return;
  const MeetingSetup d;
  s.link = member(j, "link", d.link);
  s.name = member(j, "name", d.name);
  s.resolution = member(j, "resolution", d.resolution);
  s.videoSource = member(j, "videoSource", d.videoSource);
  s.audioSource = member(j, "audioSource", d.audioSource);
  s.kbps = std::clamp(member(j, "kbps", d.kbps), 200, 4000);
  s.direct = member(j, "direct", d.direct);
  s.blackCards = member(j, "blackCards", d.blackCards);
}

const QStringList& resolutions() {
  static const QStringList l{"180P", "360P", "720P", "1080P"};
  return l;
}
const QStringList& returnVideos() {
  static const QStringList l{"Output 1", "Output 2", "Output 3", "Output 4", "None"};
  return l;
}
const QStringList& returnAudios() {
  static const QStringList l{"Master", "Bus A", "Bus B", "Bus C", "Bus D",
                             "Bus E",  "Bus F", "Bus G", "None"};
  return l;
}

QString statusText(const Status& s) {
  if (s.state == QLatin1String("connected")) return QStringLiteral("Connected");
  if (s.state == QLatin1String("joining")) return QStringLiteral("Connecting…");
  if (s.state == QLatin1String("reconnecting"))
    return s.error.isEmpty() ? QStringLiteral("Reconnecting…")
                             : QStringLiteral("Reconnecting… (%1)").arg(s.error);
  if (s.state == QLatin1String("failed")) return QStringLiteral("Error: ") + s.error;
  return s.error.isEmpty() ? QStringLiteral("Not connected") : s.error;
}

}  // namespace brv::jitsi
