#include "meetings/teams/meeting_setup.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace brv::teams {
namespace {

std::string text(const nlohmann::json& j, const char* key, const std::string& fallback) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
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
  s.link = text(j, "link", d.link);
  s.name = text(j, "name", d.name);
  s.resolution = text(j, "resolution", d.resolution);
  s.videoSource = text(j, "videoSource", d.videoSource);
  s.audioSource = text(j, "audioSource", d.audioSource);
  const auto kbps = j.find("kbps");
  s.kbps = kbps != j.end() && kbps->is_number_integer() ? kbps->get<int>() : d.kbps;
  s.kbps = std::clamp(s.kbps, 200, 4000);
  const auto direct = j.find("direct");
  s.direct = direct != j.end() && direct->is_boolean() ? direct->get<bool>() : d.direct;
  const auto black = j.find("blackCards");
  s.blackCards = black != j.end() && black->is_boolean() ? black->get<bool>() : d.blackCards;
}

const QStringList& resolutions() {
  static const QStringList list{"180P", "360P", "720P", "1080P"};
  return list;
}

const QStringList& returnVideos() {
  static const QStringList list{"Output 1", "Output 2", "Output 3", "Output 4", "None"};
  return list;
}

const QStringList& returnAudios() {
  static const QStringList list{"Master", "Bus A", "Bus B", "Bus C", "Bus D",
                                "Bus E",  "Bus F", "Bus G", "None"};
  return list;
}

DataMode dataMode(const nlohmann::json& params) {
  const std::string d = params.is_object() ? text(params, "data", "Video") : "Video";
  return d == "Share" ? DataMode::Share : d == "Auto" ? DataMode::Auto : DataMode::Video;
}

int resolutionRows(const nlohmann::json& params, const std::string& fallback) {
  const std::string r = params.is_object() ? text(params, "resolution", fallback) : fallback;
  return r == "180P" ? 180 : r == "360P" ? 360 : r == "1080P" ? 1080 : 720;
}

QString statusText(const Status& s) {
  if (s.state == QLatin1String("connected")) return QStringLiteral("Connected");
  if (s.state == QLatin1String("waiting"))
    return QStringLiteral("Waiting in the lobby — somebody in the meeting has to let Brivane in");
  if (s.state == QLatin1String("joining")) return QStringLiteral("Connecting…");
  if (s.state == QLatin1String("reconnecting"))
    return s.error.isEmpty() ? QStringLiteral("Reconnecting…")
                             : QStringLiteral("Reconnecting… (%1)").arg(s.error);
  if (s.state == QLatin1String("failed")) return QStringLiteral("Error: ") + s.error;
  return s.error.isEmpty() ? QStringLiteral("Not connected") : s.error;
}

}  // namespace brv::teams
