// The meeting setup every Jitsi input carries, the service's status record
// and its participant list.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "meetings/kit/meeting_setup.h"

namespace brv::jitsi {

using MeetingSetup = meet::MeetingSetup;
using meet::to_json;
// Reads only an object; missing or wrong-typed keys take the defaults.
void from_json(const nlohmann::json& j, MeetingSetup& s);

const QStringList& resolutions();
const QStringList& returnVideos();
const QStringList& returnAudios();

struct Status {
  QString state = QStringLiteral("idle");  // idle, joining, connected, reconnecting, failed
  QString error;
  QString meeting;
  bool ktalk = false;
  bool mutedSelf = false;
  bool mediaPastVpn = false;
  QString text;
};
QString statusText(const Status& s);

struct Participant {
  std::string id;
  std::string name;
  bool camera = false;
  bool muted = false;
  bool sharing = false;
  bool speaking = false;
};

}  // namespace brv::jitsi
