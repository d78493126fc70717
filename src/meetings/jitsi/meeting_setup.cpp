/*
 * Ties the Jitsi inputs to the shared setup kit by forwarding the reading of a setup and the
 * choice lists, and words a status record for display.
 */
#include "meetings/jitsi/meeting_setup.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace brv::jitsi {
void from_json(const nlohmann::json& j, MeetingSetup& s) {
  meet::readSetup(j, s, meet::KbpsNumbers::Whole);
}

const QStringList& resolutions() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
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

QString statusText(const Status& s) {
  if (s.state == QLatin1String("connected")) return QStringLiteral("Connected");
  if (s.state == QLatin1String("joining")) return QStringLiteral("Connecting…");
  if (s.state == QLatin1String("reconnecting"))
    return s.error.isEmpty() ? QStringLiteral("Reconnecting…")
                             : QStringLiteral("Reconnecting… (%1)").arg(s.error);
  if (s.state == QLatin1String("failed")) return QStringLiteral("Error: ") + s.error;
  // Idle and unknown states end here; after leaveMeeting the error field holds "Disconnected",
  // which is shown without an "Error: " prefix.
  return s.error.isEmpty() ? QStringLiteral("Not connected") : s.error;
}

}  // namespace brv::jitsi
