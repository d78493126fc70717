// The Telemost meeting setup shared by every Telemost input (stored in
// each input's params under "meeting", so it travels with presets), the
// status snapshot and the participant record that the facade hands out.
#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "meetings/kit/meeting_setup.h"

namespace brv::telemost {

using MeetingSetup = meet::MeetingSetup;
using meet::to_json;
// Only an object is read; each key of another JSON type counts as missing.
void from_json(const nlohmann::json& j, MeetingSetup& s);

using meet::resolutions;
using meet::returnAudios;
using meet::returnVideos;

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
