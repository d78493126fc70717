// The meeting setup every Teams input carries, the per-input choices the
// service reads, the service's status record and its participant list.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "meetings/kit/meeting_setup.h"

namespace brv::teams {

using MeetingSetup = meet::MeetingSetup;
using meet::to_json;
// Reads only an object; missing keys, and keys of another type, take the
// defaults. The bit rate is kept within 200..4000.
void from_json(const nlohmann::json& j, MeetingSetup& s);

const QStringList& resolutions();
const QStringList& returnVideos();
const QStringList& returnAudios();

// An input's "data" choice: the camera, the screen share, or the share
// while one runs.
enum class DataMode { Video, Share, Auto };
DataMode dataMode(const nlohmann::json& params);
// Rows wished for a camera picture: the input's "resolution", else the
// setup's; "720P" for anything unknown.
int resolutionRows(const nlohmann::json& params, const std::string& fallback);

struct Status {
  QString state =
      QStringLiteral("idle");  // idle, joining, waiting, connected, reconnecting, failed
  QString error;
  QString meeting;
  bool mutedSelf = false;
  bool direct = false;
  QString text;
};
QString statusText(const Status& s);

struct Participant {
  std::string id;
  std::string name;
  bool video = false;
  bool muted = false;
  bool share = false;
  bool talking = false;
};

}  // namespace brv::teams
