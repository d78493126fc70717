// Whether a desktop session bus exists, asked without starting one: libdbus
// and GIO would otherwise launch a new bus (through X11) just to answer.
#pragma once

#include <QFileInfo>
#include <QtGlobal>

namespace brv {

// The session bus address that names none: a library asking for the bus
// at it is refused at once (the address does not parse), and launches none.
inline constexpr char kNoSessionBus[] = "disabled:";

inline bool sessionBusExists() {
  const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  return (!address.isEmpty() && address != kNoSessionBus) ||
         (!runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/bus"));
}

// Where no session bus exists, libdbus launches one for the first library
// that asks (SDL's game-controller start does, on the GUI thread): it forks
// this many-threaded program and waits on the copy until it has run
// dbus-launch, while the copy runs code between fork and exec that can wait
// for a lock some other thread held at the fork (the sanitizer's allocator
// does), holding the GUI thread for ever. With the address that names none
// every library here, and in the programs started from here, is told at once
// that there is no bus. The environment is safe to change only before any
// thread starts.
inline void keepLibrariesFromLaunchingABus() {
  if (!sessionBusExists()) qputenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus);
}

}  // namespace brv
