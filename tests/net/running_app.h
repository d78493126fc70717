// Starts the real application on a data folder of its own with its TCP API
// on a free loopback port, for the end-to-end tests of the control API.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <csignal>

#include "app/startup/quit_signals.h"
#include "tcp_client.h"  // withOwnPorts
#include "test_support.h"

namespace brv::test {

// The loopback ports of an application a test starts: one of its own for
// every listener, so that applications started beside it (by another test
// or this one) take none of them.
struct AppPorts {
  quint16 tcp = 0;
  quint16 http = 0;  // web.port, the Web Controller and the HTTP API
  quint16 call = 0;  // web.callPort
  quint16 osc = 0;   // ext.osc.port (OSC stays off unless a test turns it on)
};

// Writes the settings with a free port for every listener (`port` for the
// TCP API), starts the application with a home folder inside the data
// folder and waits until it is seen running: its log says so and its TCP
// API greets a connection. It gives up at once when the application ends,
// and after two minutes else (a loaded machine takes long). The caller stops
// it by its process id. `ports`, when given, receives the ports chosen.
inline bool startAppOnTcpPort(QProcess& app, const QString& dataDir, quint16 port,
                              AppPorts* ports = nullptr) {
  const QByteArray settings = withOwnPorts(QString(R"({"web":{"tcpPort":%1}})").arg(port).toUtf8());
  const QJsonObject root = QJsonDocument::fromJson(settings).object();
  const QJsonObject web = root.value("web").toObject();
  const AppPorts chosen{
      port, static_cast<quint16>(web.value("port").toInt()),
      static_cast<quint16>(web.value("callPort").toInt()),
      static_cast<quint16>(
          root.value("ext").toObject().value("osc").toObject().value("port").toInt())};
  if (ports) *ports = chosen;
  writeFile(dataDir + "/settings.json", settings);
  // A home of its own: nothing of the user's Documents or configuration.
  QProcessEnvironment env = appEnvironment();
  QDir().mkpath(dataDir + "/home");
  env.insert("HOME", dataDir + "/home");
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(QString(BRV_BINARY_DIR) + "/brivane", {"--user-data", dataDir});
  const QString logPath = dataDir + "/logs/brivane.log";
  const auto greets = [&] {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, chosen.tcp);
    if (!socket.waitForConnected(1000)) return false;
    QByteArray line;
    for (int i = 0; i < 50 && !line.contains('\n'); ++i) {
      socket.waitForReadyRead(100);
      line += socket.readAll();
    }
    return line.startsWith("VERSION OK");
  };
  bool ended = false;
  const bool running = waitFor(
      [&] {
        if (app.state() == QProcess::NotRunning) return ended = true;
        return readFile(logPath).contains("Brivane is running") && greets();
      },
      120000);
  if (running && !ended) return true;
  ADD_FAILURE() << "The application " << (ended ? "ended" : "did not answer within two minutes")
                << "; the end of its log:\n"
                << readFile(logPath).right(2000).toStdString();
  return false;
}

// Sends `commands` (CR LF lines ending with QUIT) on a new connection to the
// API and returns everything received until the goodbye or the close.
inline QByteArray exchangeUntilQuit(quint16 port, const QByteArray& commands,
                                    int timeoutMs = 20000) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return {};
  socket.write(commands);
  QByteArray received;
  waitFor(
      [&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState ||
               received.contains("QUIT OK Bye\r\n");
      },
      timeoutMs);
  return received + socket.readAll();
}

// Stops the application with SIGTERM, by its process id, and says whether
// it ended as a terminate ends it: through its shutdown (exit code 0), or,
// where the GUI thread did not answer the signal in time (a loaded
// machine), by the signal's own action, which the program's guard lets
// come. It is waited for as long as the program's own bounds allow.
inline ::testing::AssertionResult terminateApp(QProcess& app) {
  app.terminate();
  if (!app.waitForFinished(kQuitAnswerMs + kShutdownMs + 30000))
    return ::testing::AssertionFailure() << "the application still runs after its terminate";
  if (app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0)
    return ::testing::AssertionSuccess();
  if (app.exitStatus() == QProcess::CrashExit && app.exitCode() == SIGTERM)
    return ::testing::AssertionSuccess() << "the stop signal ended it at once";
  return ::testing::AssertionFailure()
         << "the application ended with "
         << (app.exitStatus() == QProcess::CrashExit ? "signal " : "exit code ") << app.exitCode();
}

}  // namespace brv::test
