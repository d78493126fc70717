#include "meetings/jitsi/trace.h"

#include <QDebug>
#include <QtGlobal>

namespace brv::jitsi {

int traceLimit() {
  static const int limit = [] {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue("BRV_JITSI_TRACE", &ok);
    return ok ? v : 0;
  }();
  return limit;
}

void traceLine(const char* prefix, const QString& text) {
  const int limit = traceLimit();
  if (limit <= 0) return;
  qInfo().noquote() << QLatin1String(prefix) << text.left(limit);
}

}  // namespace brv::jitsi
