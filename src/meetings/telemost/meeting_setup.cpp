#include "meetings/telemost/meeting_setup.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "meetings/telemost/json_read.h"

namespace brv::telemost {

void to_json(nlohmann::json& j, const MeetingSetup& s) {
  j = {{"link", s.link},   {"name", s.name},       {"resolution", s.resolution}, {"videoSource", s.videoSource},
       {"audioSource", s.audioSource}, {"kbps", s.kbps}, {"direct", s.direct},   {"blackCards", s.blackCards}};
}

void from_json(const nlohmann::json& j, MeetingSetup& s) {
  if (!j.is_object()) return;
  const MeetingSetup d;
  s.link = jr::text(j, "link", d.link);
  s.name = jr::text(j, "name", d.name);
  s.resolution = jr::text(j, "resolution", d.resolution);
  s.videoSource = jr::text(j, "videoSource", d.videoSource);
  s.audioSource = jr::text(j, "audioSource", d.audioSource);
  s.kbps = int(std::clamp<std::int64_t>(jr::integer(j, "kbps", d.kbps), 200, 4000));
  s.direct = jr::boolean(j, "direct", d.direct);
  s.blackCards = jr::boolean(j, "blackCards", d.blackCards);
}

const std::vector<std::string>& resolutions() {
  static const std::vector<std::string> v{"180P", "360P", "720P", "1080P"};
  return v;
}

const std::vector<std::string>& returnVideos() {
  static const std::vector<std::string> v{"Output 1", "Output 2", "Output 3", "Output 4", "None"};
  return v;
}

const std::vector<std::string>& returnAudios() {
  static const std::vector<std::string> v{"Master", "Bus A", "Bus B", "Bus C", "Bus D",
                                          "Bus E",  "Bus F", "Bus G", "None"};
  return v;
}

QString statusText(const MeetingStatus& s) {
  if (s.state == QLatin1String("connected"))
    return s.network == QLatin1String("POOR") ? QStringLiteral("Connected · Telemost rates Brivane's connection as poor")
                                              : QStringLiteral("Connected");
  if (s.state == QLatin1String("joining")) return QStringLiteral("Connecting…");
  if (s.state == QLatin1String("waiting")) return QStringLiteral("Waiting for the organiser to let Brivane in");
  if (s.state == QLatin1String("reconnecting"))
    return s.error.isEmpty() ? QStringLiteral("Reconnecting…") : QStringLiteral("Reconnecting… (") + s.error + QLatin1Char(')');
  if (s.state == QLatin1String("failed")) return QStringLiteral("Error: ") + s.error;
  return s.error.isEmpty() ? QStringLiteral("Not connected") : s.error;
}

}  // namespace brv::telemost
