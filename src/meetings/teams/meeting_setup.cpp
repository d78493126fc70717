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

void from_json(const nlohmann::json& j, MeetingSetup& s) {
  meet::readSetup(j, s, meet::KbpsNumbers::Whole);
}

const QStringList& resolutions() {
  static const QStringList list = meet::qtList(meet::resolutions());
  return list;
}

const QStringList& returnVideos() {
  static const QStringList list = meet::qtList(meet::returnVideos());
  return list;
}

const QStringList& returnAudios() {
  static const QStringList list = meet::qtList(meet::returnAudios());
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
