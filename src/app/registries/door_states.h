// Whether each control door (the Web Controller, the TCP API, OSC, the
// call server) listens, as the door's module tells it, for the windows that
// report it (Diagnostics). A door's module sets its reader when it starts
// and removes it when it stops. GUI thread only.
#pragma once

#include <QAbstractSocket>
#include <QString>
#include <functional>
#include <vector>

namespace brv {

struct DoorState {
  enum class Listening { Disabled, Yes, No };
  QString name{};  // "Web Controller"
  QString port{};  // "port 8088", "UDP port 9000"
  Listening listening = Listening::Disabled;
  QString cause{};  // why it does not listen: "the port is in use"

  // "listening", "disabled" or "not listening (the port is in use)".
  QString text() const;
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
};

// Why a socket could not listen, in the operator's words: "the port is in
// use" when something else holds it, else the system's own words.
QString listenCause(QAbstractSocket::SocketError error, const QString& errorString);
// The same from an errno value.
QString listenCauseOfErrno(int error);

}  // namespace brv
