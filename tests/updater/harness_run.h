// Runs the real application with a test script (--eval) and collects the
// harness's standard-output lines. Scripts are files in the test data
// folder; "%DIR%" in them stands for the run's data folder.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "free_port.h"
#include "test_support.h"

namespace brv::test {

struct HarnessRun {
  QTemporaryDir dir;
  QProcess process;
  QByteArray out;
  qint64 pid = 0;

  HarnessRun() {
    // Nothing listens unless a test asks for it.
    writeFile(path("settings.json"), withOwnPorts(R"({"web":{"tcpEnabled":false}})"));
  }
  ~HarnessRun() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }

  QString path(const QString& name) const { return dir.path() + "/" + name; }

  // Copies a script of the data folder into the run's folder.
  QString script(const char* name) {
    QString text = QString::fromUtf8(readFile(dataPath(name)));
    text.replace("%DIR%", dir.path());
    writeFile(path(name), text.toUtf8());
    return path(name);
  }

  void start(const QStringList& args) {
    process.setProcessEnvironment(appEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString(BRV_BINARY_DIR) + "/brivane",
                  QStringList{"--user-data", dir.path()} + args);
    if (process.waitForStarted(10000)) pid = process.processId();
  }

  QStringList lines() {
    out += process.readAllStandardOutput();
    QStringList all = QString::fromUtf8(out).split('\n');
    all.removeLast();  // the unfinished rest
    return all;
  }

  // Waits for a line that starts with `prefix`.
  bool waitLine(const QString& prefix, int ms = 60000) {
    return waitFor(
        [&] {
          for (const QString& line : lines())
            if (line.startsWith(prefix)) return true;
          return false;
        },
        ms);
  }

  // Waits for the end (a busy machine may take long to start the app); the
  // exit code, or -1 when it did not end normally.
  int finish(int ms = 60000) {
    if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, ms)) return -1;
    lines();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // The harness's tagged lines only (the as-run log's "[asrun]" lines on
  // standard output are the program's own, not the harness's).
  QStringList tagged() {
    QStringList out;
    for (const QString& line : lines())
      if (line.startsWith('[') && !line.startsWith(QLatin1String("[asrun]"))) out << line;
    return out;
  }
};

}  // namespace brv::test
