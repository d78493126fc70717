/*
 * Keeps one reader per door and runs it at each query, so no state is stored here that could go
 * stale. The price is that a door's module must call `changed` itself when its state moves; `set`
 * and `remove` do so on their own. Both signal after the list is updated, so a slot that queries
 * at once sees the new readers.
 */
#include "app/registries/door_states.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace brv {

namespace {

std::vector<std::pair<QString, DoorStates::Reader>>& readers() {
  static std::vector<std::pair<QString, DoorStates::Reader>> list;
  return list;
}

const QString kInUse = QStringLiteral("the port is in use");

}  // namespace

QString DoorState::text() const {
  switch (listening) {
    case Listening::Yes:
      return QStringLiteral("listening");
    case Listening::Disabled:
      return QStringLiteral("disabled");
    case Listening::Starting:
      return QStringLiteral("starting");
    case Listening::No:
      // Leaves the switch for the answer below, which adds the cause when there is one.
      break;
  }
  return cause.isEmpty() ? QStringLiteral("not listening")
                         : QStringLiteral("not listening (%1)").arg(cause);
}

QString DoorState::reason() const {
  if (listening != Listening::No) return {};
  const QString unable = QStringLiteral("Unable to listen on ") + port;
  return cause.isEmpty() ? unable : unable + QStringLiteral(": ") + cause;
}

void DoorStates::set(const QString& name, Reader reader) {
  bool replaced = false;
  // Assigning in place keeps the door's position; erasing and appending would move it to the end.
  for (auto& [known, read] : readers())
    if (known == name) {
      read = std::move(reader);
      replaced = true;
    }
  if (!replaced) readers().emplace_back(name, std::move(reader));
  changed();
}

void DoorStates::remove(const QString& name) {
  std::erase_if(readers(), [&name](const auto& entry) { return entry.first == name; });
  changed();
}

DoorState DoorStates::of(const QString& name) {
  for (const auto& [known, read] : readers())
    if (known == name) return read();
  // Only the name is filled in; the other members keep their defaults, so `listening` is Disabled.
  return {name};
}

std::vector<DoorState> DoorStates::shut() {
  std::vector<DoorState> states = all();
  // Disabled and Starting doors are dropped too, as neither has failed.
  std::erase_if(states, [](const DoorState& d) { return d.listening != DoorState::Listening::No; });
  return states;
}

DoorNotifier& DoorStates::notifier() {
  // Never deleted, so it stays valid for calls made while other statics are destroyed at exit.
  static DoorNotifier* notifier = new DoorNotifier;
  return *notifier;
}

void DoorStates::changed() { Q_EMIT notifier().changed(); }

std::vector<DoorState> DoorStates::all() {
  std::vector<DoorState> states;
  for (const auto& [name, read] : readers()) states.push_back(read());
  return states;
}

QString listenCause(QAbstractSocket::SocketError error, const QString& errorString) {
  return error == QAbstractSocket::AddressInUseError ? kInUse : errorString;
}

QString listenCauseOfErrno(int error) {
  return error == EADDRINUSE ? kInUse : QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace brv
