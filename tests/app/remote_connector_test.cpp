// The connector the pages and a remote caller's meetings connect through,
// spoken to as the browser engine speaks to a proxy: only the application's
// login opens it; the operator's connections go where they ask; a remote
// caller's go only to an address the rule approved in the one lookup the
// connector made, so a name that answers another machine and loopback, or
// loopback itself, is refused and the service there sees no connection.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "app/host_lookup.h"
#include "app/remote_connector.h"
#include "app/store.h"
#include "support/test_support.h"

using namespace brv;

namespace {

struct Reply {
  QByteArray head;
  QByteArray body;
};

// Sends `request` (with the login, if any) and then `after`, and reads
// until the connector closes or `until` has come.
Reply ask(const QByteArray& request, const QByteArray& login, const QByteArray& after = {},
          const QByteArray& until = {}) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, RemoteConnector::get().port());
  EXPECT_TRUE(socket.waitForConnected(5000));
  QByteArray head = request;
  if (!login.isEmpty()) head += "Proxy-Authorization: Basic " + login.toBase64() + "\r\n";
  socket.write(head + "\r\n" + after);
  QByteArray got;
  test::waitFor(
      [&] {
        got += socket.readAll();
        return (!until.isEmpty() && got.endsWith(until)) ||
               socket.state() == QAbstractSocket::UnconnectedState;
      },
      10000);
  got += socket.readAll();
  const qsizetype end = got.indexOf("\r\n\r\n");
  return {got.left(end), end < 0 ? QByteArray() : got.mid(end + 4)};
}

QByteArray login(const char* user) {
  return QByteArray(user) + ':' + RemoteConnector::get().password().toLatin1();
}

}  // namespace

TEST(RemoteConnector, OnlyTheApplicationsLoginOpensItAndARemoteCallersHostIsJudgedOnce) {
  ASSERT_NE(RemoteConnector::get().port(), 0);
  // An echo service on loopback the remote caller must not reach, and one
  // the settings list (standing in for a machine of the LAN).
  QTcpServer canary, listed;
  ASSERT_TRUE(canary.listen(QHostAddress::LocalHost, 0));
  ASSERT_TRUE(listed.listen(QHostAddress::LocalHost, 0));
  int canaryConnections = 0;
  for (QTcpServer* server : {&canary, &listed})
    QObject::connect(server, &QTcpServer::newConnection, [server, &canary, &canaryConnections] {
      while (QTcpSocket* s = server->nextPendingConnection()) {
        if (server == &canary) ++canaryConnections;
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  const QByteArray canaryPort = QByteArray::number(canary.serverPort());
  const QByteArray listedPort = QByteArray::number(listed.serverPort());
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + listedPort.toStdString()};
  RemoteConnector::get().setRule(currentRemoteAddressRule());
  std::map<QString, int> lookups;
  setHostResolverForTests([&lookups](const QString& name) {
    ++lookups[name];
    if (name == "rebind.brv.test")
      return QList<QHostAddress>{QHostAddress("192.0.2.50"), QHostAddress::LocalHost};
    if (name == "listed.brv.test") return QList<QHostAddress>{QHostAddress::LocalHost};
    return QList<QHostAddress>{};
  });

  // No login, a wrong one, an unknown user: asked for the login.
  for (const QByteArray& wrong :
       {QByteArray(), QByteArray("remote:guess"),
        QByteArray("admin:") + RemoteConnector::get().password().toLatin1()})
    EXPECT_TRUE(ask("CONNECT 127.0.0.1:" + listedPort + " HTTP/1.1\r\n", wrong)
                    .head.startsWith("HTTP/1.1 407"))
        << wrong.toStdString();

  struct Case {
    QByteArray target;
    const char* user;
    bool opens;
  } cases[] = {
      {"127.0.0.1:" + canaryPort, RemoteConnector::kRemoteUser, false},
      {"[::ffff:127.0.0.1]:" + canaryPort, RemoteConnector::kRemoteUser, false},
      {"localhost:" + canaryPort, RemoteConnector::kRemoteUser, false},
      {"rebind.brv.test:" + canaryPort, RemoteConnector::kRemoteUser, false},
      {"unknown.brv.test:" + canaryPort, RemoteConnector::kRemoteUser, false},
      {"127.0.0.1:" + listedPort, RemoteConnector::kRemoteUser, true},
      {"127.0.0.1:" + canaryPort, RemoteConnector::kOperatorUser, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.toStdString() + " " + c.user);
    const int before = canaryConnections;
    const Reply r = ask("CONNECT " + c.target + " HTTP/1.1\r\nHost: " + c.target + "\r\n",
                        login(c.user), "ping", "ping");
    if (c.opens) {
      EXPECT_TRUE(r.head.startsWith("HTTP/1.1 200")) << r.head.toStdString();
      EXPECT_EQ(r.body, "ping");
    } else {
      EXPECT_TRUE(r.head.startsWith("HTTP/1.1 403")) << r.head.toStdString();
      EXPECT_TRUE(r.body.startsWith("Unable to open ")) << r.body.toStdString();
      EXPECT_EQ(canaryConnections, before);
    }
  }
  // A name is looked up once for its connection.
  EXPECT_EQ(lookups["rebind.brv.test"], 1);

  // Plain HTTP goes on in origin form, one request a connection, with the
  // proxy's headers left out.
  const Reply plain =
      ask("GET http://listed.brv.test:" + listedPort +
              "/x?y HTTP/1.1\r\nHost: listed.brv.test\r\nProxy-Connection: keep-alive\r\n",
          login(RemoteConnector::kRemoteUser), {}, "\r\n\r\n");
  EXPECT_EQ(plain.head, "GET /x?y HTTP/1.1\r\nHost: listed.brv.test\r\nConnection: close");
  const Reply refused = ask("GET http://127.0.0.1:" + canaryPort + "/ HTTP/1.1\r\n",
                            login(RemoteConnector::kRemoteUser));
  EXPECT_TRUE(refused.head.startsWith("HTTP/1.1 403"));
  EXPECT_EQ(canaryConnections, 1);  // the operator's
  setHostResolverForTests({});
  Store::get().settings = AppSettings();
}
