#include "meetings/telemost/meeting_setup.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "meetings/telemost/json_read.h"

namespace brv::telemost {

void from_json(const nlohmann::json& j, MeetingSetup& s) {
  meet::readSetup(j, s, meet::KbpsNumbers::Any);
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
