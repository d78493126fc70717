#include "net/held_busy_log.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "app/door_wait.h"
#include "net/limits.h"

namespace brv::net {

namespace {

struct Untold {
  int calls = 0;
  int reads = 0;
  qint64 toldMs = 0;
  bool flushing = false;  // a timer tells the rest at the second's end
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::map<std::string, Untold>& untold() {
  static std::map<std::string, Untold> doors;
  return doors;
}

QString counted(int n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// Tells what `door` has untold; the lock is held.
void tell(const std::string& door, Untold& u, qint64 now) {
  if (u.calls + u.reads == 0) return;
  QString what;
  if (u.calls > 0) what = counted(u.calls, "call", "calls");
  if (u.reads > 0)
    what +=
        (what.isEmpty() ? QString() : QStringLiteral(" and ")) + counted(u.reads, "read", "reads");
  // The bound that ran out is a visit's (kGuiWaitMs) or the end of the
  // call's whole wait from when the door took it, which can come sooner.
  qWarning(
      "%s: %s answered busy: the GUI thread did not take %s up within %d s at a visit or "
      "by the end of %s %d s wait, %s not run",
      door.c_str(), qPrintable(what), u.calls + u.reads == 1 ? "it" : "them", kGuiWaitMs / 1000,
      u.calls + u.reads == 1 ? "its" : "their", static_cast<int>(doorsWholeWait().count() / 1000),
      u.calls + u.reads == 1 ? "it did" : "they did");
  u.calls = u.reads = 0;
  u.toldMs = now;
}

}  // namespace

void noteHeldBusy(const char* door, bool read) {
  const std::string name = door;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  std::lock_guard guard(lock());
  Untold& u = untold()[name];
  ++(read ? u.reads : u.calls);
  if (now - u.toldMs >= 1000) return tell(name, u, now);
  // The rest of the second is told at its end, by the thread that answered
  // (the doors' threads run event loops), else with the next answer.
  if (u.flushing || !QAbstractEventDispatcher::instance(QThread::currentThread())) return;
  u.flushing = true;
  QTimer::singleShot(static_cast<int>(std::max<qint64>(1, u.toldMs + 1000 - now)), [name] {
    std::lock_guard inner(lock());
    Untold& later = untold()[name];
    later.flushing = false;
    tell(name, later, QDateTime::currentMSecsSinceEpoch());
  });
}

}  // namespace brv::net
