// Whether each control door (the Web Controller, the TCP API, OSC, the
// call server) listens, as the door's module tells it, for the windows that
// report it (the status bar, the Settings pages, Diagnostics). A door's
// module sets its reader when it starts, removes it when it stops and tells
// of each change. GUI thread only.
#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace brv {

struct DoorState {
  // Starting: it is being opened (a certificate made first).
  enum class Listening { Disabled, Yes, No, Starting };
  QString name{};  // "Web Controller"
  QString port{};  // "port 8088", "UDP port 9000"
  Listening listening = Listening::Disabled;
  QString cause{};  // why it does not listen: "the port is in use"
  QString page{};   // the Settings page that sets it: "Web Controller"

  // "listening", "disabled", "starting" or "not listening (the port is in
  // use)".
  QString text() const;
  // The log's words for a door that does not listen: "Unable to listen on
  // port 8088: the port is in use"; empty for any other.
  QString reason() const;
};

// Fires `changed` on the GUI thread when a door's state may have changed.
class DoorNotifier : public QObject {
  Q_OBJECT

 Q_SIGNALS:
  void changed();
};

class DoorStates {
 public:
  using Reader = std::function<DoorState()>;
  // The reader of the door named `name`; it replaces one of that name and
  // keeps its place.
  static void set(const QString& name, Reader reader);
  static void remove(const QString& name);
  // Each door's state, in the order the doors were first set.
  static std::vector<DoorState> all();
  // The door named `name`; a disabled one without a port when none is set.
  static DoorState of(const QString& name);
  // The doors that could not open.
  static std::vector<DoorState> shut();
  // What the door windows (status bar, settings, Diagnostics) follow; a
  // door's module calls `changed` when it opened, failed or closed a door.
  static DoorNotifier& notifier();
  static void changed();
};

// Why a socket could not listen, in the operator's words: "the port is in
// use" when something else holds it, else the system's own words.
QString listenCause(QAbstractSocket::SocketError error, const QString& errorString);
// The same from an errno value.
QString listenCauseOfErrno(int error);

}  // namespace brv
