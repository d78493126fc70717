// Running the application under its own Xvfb from a benchmark: a harness
// script, its standard output line by line (with the process id first),
// the script's result, and the process stopped by its id.
#pragma once

#include <sys/types.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <csignal>
#include <functional>

namespace brv::bench {

inline void writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(text);
}

// User and system CPU seconds of a process; -1 when it cannot be read.
inline double processCpuSeconds(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // The fields after the command name, which ends at the last ')'.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The minor page faults a process has taken so far (every thread's, those
// that ended too); -1 when they cannot be read.
inline long long processMinorFaults(qint64 pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 8) return -1;
  return fields[7].toLongLong();
}

// User and system CPU seconds of one thread of a process; -1 when unknown.
inline double threadCpuSeconds(qint64 pid, qint64 tid) {
  QFile stat(QString("/proc/%1/task/%2/stat").arg(pid).arg(tid));
  if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return (fields[11].toDouble() + fields[12].toDouble()) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A process's CPU seconds by thread: its GUI thread (the thread whose id
// is the process's), the software renderer's threads (Mesa names them
// llvmpipe-N) and the rest (every other thread, and those that ended),
// with the process's minor page faults read at the same moment.
struct ThreadCpu {
  double total = 0, gui = 0, renderer = 0;
  int rendererThreads = 0;
  long long minorFaults = 0;
  double rest() const { return total - gui - renderer; }
  ThreadCpu operator-(const ThreadCpu& o) const {
    return {total - o.total, gui - o.gui, renderer - o.renderer, rendererThreads,
            minorFaults - o.minorFaults};
  }
};

inline ThreadCpu threadCpu(qint64 pid) {
  ThreadCpu t;
  t.total = processCpuSeconds(pid);
  t.minorFaults = processMinorFaults(pid);
  const QDir tasks(QString("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const qint64 tid = task.toLongLong();
    const double seconds = threadCpuSeconds(pid, tid);
    if (seconds < 0) continue;
    QFile comm(tasks.filePath(task + "/comm"));
    const QByteArray name =
        comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
    if (tid == pid) {
      t.gui += seconds;
    } else if (name.startsWith("llvmpipe")) {
      t.renderer += seconds;
      ++t.rendererThreads;
    }
  }
  return t;
}

// Runs `app` with the data folder, script and preset given; `onLine` sees
// every line of its standard output with the application's process id.
// Returns the script's result (the text after "[eval] "), empty when none
// came within `limitMs`.
inline QByteArray runApp(const QString& app, const QString& data, const QString& script, const QString& preset,
                         qint64 limitMs, const std::function<void(const QByteArray&, qint64)>& onLine) {
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  run.setProcessEnvironment(env);
  // The shell tells the application's process id, then becomes it.
  run.start("xvfb-run", {"-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", R"(echo "pid $$"; exec "$0" "$@")",
                         app, "--user-data", data, "--eval", script, preset});
  qint64 pid = 0;
  QByteArray pending, result;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < limitMs && result.isEmpty() && run.state() != QProcess::NotRunning) {
    run.waitForReadyRead(200);
    pending += run.readAllStandardOutput();
    for (int end; (end = pending.indexOf('\n')) >= 0;) {
      const QByteArray line = pending.left(end).trimmed();
      pending.remove(0, end + 1);
      if (line.startsWith("pid ")) pid = line.mid(4).toLongLong();
      if (onLine) onLine(line, pid);
      if (line.startsWith("[eval] ")) result = line.mid(7);
    }
  }
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  if (!run.waitForFinished(30000) && pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  run.waitForFinished(10000);
  return result;
}

}  // namespace brv::bench
