#include "ui/settings/settings_refusals.h"

#include <QTcpServer>
#include <vector>

#include "app/registries/door_states.h"
#include "outputs/record/recording_folder_check.h"
#include "state/app_settings.h"

namespace brv {

namespace {

struct Door {
  QString name;   // as the door states name it
  QString field;  // the port's field on the Web Controller page
  bool on = false;
  int port = 0;
  int storedPort = 0;
  bool storedOn = false;
};

// Why nothing may listen on `port` here (another program holds it, or the
// system refuses it), in the operator's words; empty when it can.
QString listenProblem(int port) {
  QTcpServer probe;
  if (probe.listen(QHostAddress::Any, static_cast<quint16>(port))) return {};
  return listenCause(probe.serverError(), probe.errorString());
}

// The first port after `port` that nothing holds and no other door takes.
int freePortAfter(int port, const std::vector<Door>& doors) {
  for (int next = port + 1; next <= 65535 && next <= port + 200; ++next) {
    bool taken = false;
    for (const Door& d : doors) taken = taken || (d.on && d.port == next);
    if (!taken && listenProblem(next).isEmpty()) return next;
  }
  return 0;
}

}  // namespace

std::optional<SettingRefusal> settingRefusal(const AppSettings& edited, const AppSettings& stored) {
  if (edited.recording.folder != stored.recording.folder)
    if (const QString why = out::recordingFolderProblem(edited.recording.folder); !why.isEmpty())
      return SettingRefusal{QStringLiteral("Recording"), QStringLiteral("recordingFolder"), why};

  // The call server listens while its module runs; the others while they
  // are enabled.
  const bool callRuns =
      DoorStates::of(QStringLiteral("Brivane Call")).listening != DoorState::Listening::Disabled;
  const std::vector<Door> doors = {
      {QStringLiteral("Web Controller"), QStringLiteral("webPort"), edited.web.enabled,
       edited.web.port, stored.web.port, stored.web.enabled},
      {QStringLiteral("TCP API"), QStringLiteral("tcpPort"), edited.web.tcpEnabled,
       edited.web.tcpPort, stored.web.tcpPort, stored.web.tcpEnabled},
      {QStringLiteral("Brivane Call"), QStringLiteral("callPort"), callRuns, edited.web.callPort,
       stored.web.callPort, callRuns},
  };
  for (const Door& door : doors) {
    if (!door.on || (door.port == door.storedPort && door.storedOn)) continue;
    for (const Door& other : doors)
      if (&other != &door && other.on && other.port == door.port)
        return SettingRefusal{
            QStringLiteral("Web Controller"), door.field,
            QStringLiteral("Port %1 is the %2's too: each door needs a port of its own.")
                .arg(door.port)
                .arg(other.name)};
    const QString why = listenProblem(door.port);
    if (why.isEmpty()) continue;
    QString text = QStringLiteral("The %1 cannot listen on port %2: %3.")
                       .arg(door.name)
                       .arg(door.port)
                       .arg(why);
    if (const int free = freePortAfter(door.port, doors))
      text += QStringLiteral(" Give it another port: %1 is free.").arg(free);
    else
      text += QStringLiteral(" Give it another port.");
    return SettingRefusal{QStringLiteral("Web Controller"), door.field, text};
  }
  return std::nullopt;
}

}  // namespace brv
