// Whether a desktop session bus exists, asked without starting one: libdbus
// and GIO would otherwise launch a new bus (through X11) just to answer.
#pragma once

#include <QFileInfo>
#include <QtGlobal>

namespace brv {

inline bool sessionBusExists() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
         (!runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/bus"));
}

}  // namespace brv
