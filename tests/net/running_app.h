// Starts the real application on a data folder of its own with its TCP API
// on a free loopback port, for the end-to-end tests of the control API.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTcpSocket>

#include "tcp_client.h"  // freeLoopbackPort
#include "test_support.h"

namespace brv::test {

// Writes the settings with the port, starts the application with a home
// folder inside the data folder and waits until its log says it runs. The caller stops it by its
// process id.
inline bool startAppOnTcpPort(QProcess& app, const QString& dataDir, quint16 port) {
  writeFile(dataDir + "/settings.json", QString(R"({"web":{"tcpPort":%1}})").arg(port).toUtf8());
  // A home of its own: nothing of the user's Documents or configuration.
  QProcessEnvironment env = appEnvironment();
  QDir().mkpath(dataDir + "/home");
  env.insert("HOME", dataDir + "/home");
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(QString(BRV_BINARY_DIR) + "/brivane", {"--user-data", dataDir});
  const QString logPath = dataDir + "/logs/brivane.log";
  return waitFor([&] { return readFile(logPath).contains("Brivane is running"); }, 20000);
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

}  // namespace brv::test
