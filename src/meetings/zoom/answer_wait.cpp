#include "meetings/zoom/answer_wait.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>

namespace brv::zoom {

namespace {

struct ChildState {
  bool known = false;
  char state = '?';  // R running or ready, S asleep, D on the disk, T stopped, Z ended
  qint64 cpuMs = 0;  // user and system time
};

// What /proc says of the process `pid`: "pid (name) state ... utime stime".
ChildState childState(qint64 pid) {
  ChildState s;
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return s;
  const QByteArray text = file.readAll();
  const int close = text.lastIndexOf(')');
  if (close < 0) return s;
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  // After the name: state is field 3 of the whole line, utime 14, stime 15.
  if (fields.size() < 13) return s;
  static const long ticks = ::sysconf(_SC_CLK_TCK);
  s.known = true;
  s.state = fields[0].isEmpty() ? '?' : fields[0][0];
  s.cpuMs = (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / (ticks > 0 ? ticks : 100);
  return s;
}

}  // namespace

bool waitForAnswer(QProcess& child, const AnswerBounds& bounds) {
  QElapsedTimer wall;
  wall.start();
  qint64 idleMs = 0;
  qint64 lastMs = 0;
  while (!child.waitForFinished(bounds.stepMs)) {
    // Never started, or ended without an answer seen.
    if (child.state() == QProcess::NotRunning) return false;
    const qint64 nowMs = wall.elapsed();
    const qint64 stepMs = nowMs - lastMs;
    lastMs = nowMs;
    const ChildState s = childState(child.processId());
    if (s.known) {
      if (s.cpuMs > bounds.cpuMs) return false;
      // Only its time asleep on nothing it asked of the machine counts:
      // ready to run, waiting on the disk, stopped from outside or ending
      // is the machine's delay, not the child's.
      if (s.state == 'S' || s.state == 'I') idleMs += stepMs;
    } else {
      idleMs += stepMs;
    }
    if (idleMs > bounds.idleMs || nowMs > bounds.wallMs) return false;
  }
  return true;
}

}  // namespace brv::zoom
