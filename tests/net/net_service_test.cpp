#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "app/registries/door_states.h"
#include "engine/module.h"
#include "http_client.h"
#include "net/http/route_registry.h"
#include "net/net_service.h"
#include "net_test_env.h"
#include "tcp_client.h"

using namespace brv;
using brv::test::LineClient;

namespace {

struct NetServiceTest : test::NetTest {};

void runNetModule() {
  Engine& engine = Engine::get();
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  net::init(context);
}

}  // namespace

// The service is one per process, so its life is one test: each server is
// restarted exactly when its own listening settings change.
TEST_F(NetServiceTest, RestartsOnlyTheServerWhoseListeningSettingsChanged) {
  store.setSettingsSaveDelayMs(0);
  EXPECT_EQ(net::tcpStatus(), "disabled") << "no service yet";
  EXPECT_EQ(net::httpStatus(), "disabled");
  EXPECT_EQ(net::webControllerUrl(), "");

  const QStringList lan = net::lanAddresses();
  const QString shown = lan.isEmpty() ? QStringLiteral("127.0.0.1") : lan.first();
  const quint16 port = test::freeLoopbackPort();
  const quint16 httpPort = test::freeLoopbackPort();
  store.settings.web.tcpPort = port;
  store.settings.web.port = httpPort;
  runNetModule();
  EXPECT_EQ(net::tcpStatus(), QString("tcp://0.0.0.0:%1").arg(port));
  EXPECT_EQ(net::httpStatus(), QString("http://%1:%2").arg(shown).arg(httpPort));
  EXPECT_EQ(net::webControllerUrl(), net::httpStatus());
  // Serving starts once the modules are initialised (the next event-loop turn).
  EXPECT_EQ(test::httpRequest(httpPort, "GET", "/tallyupdate").status, 200);
  EXPECT_TRUE(HttpRouteRegistry::frozen());

  LineClient c;
  ASSERT_TRUE(c.connectTo(port));
  EXPECT_EQ(c.line(), "VERSION OK 29.0.0.49");

  // Login settings reach the running HTTP server; nothing restarts.
  store.updateSettings([](AppSettings& s) {
    s.web.password = "changed";
    s.web.allowLocal = false;
  });
  c.send("PING\r\n");
  EXPECT_EQ(c.line(), "PING OK PONG");
  const auto locked = test::httpRequest(httpPort, "GET", "/");
  EXPECT_EQ(locked.status, 401);
  EXPECT_EQ(net::httpStatus(), QString("http://%1:%2").arg(shown).arg(httpPort));

  // A new HTTP port restarts the HTTP server only.
  const quint16 httpPort2 = test::freeLoopbackPort();
  store.updateSettings([&](AppSettings& s) {
    s.web.port = httpPort2;
    s.web.password.clear();
  });
  EXPECT_EQ(net::httpStatus(), QString("http://%1:%2").arg(shown).arg(httpPort2));
  EXPECT_EQ(test::httpRequest(httpPort, "GET", "/tallyupdate").status, -1);
  EXPECT_EQ(test::httpRequest(httpPort2, "GET", "/tallyupdate").status, 200);
  c.send("PING\r\n");
  EXPECT_EQ(c.line(), "PING OK PONG") << "the TCP connection stays";

  // A new TCP port restarts the TCP API only and drops its connections.
  const quint16 port2 = test::freeLoopbackPort();
  store.updateSettings([&](AppSettings& s) { s.web.tcpPort = port2; });
  EXPECT_EQ(net::tcpStatus(), QString("tcp://0.0.0.0:%1").arg(port2));
  EXPECT_TRUE(c.waitClosed());
  EXPECT_EQ(test::httpRequest(httpPort2, "GET", "/tallyupdate").status, 200);

  store.updateSettings([](AppSettings& s) { s.web.tcpEnabled = false; });
  EXPECT_EQ(net::tcpStatus(), "disabled");
  LineClient refused;
  refused.socket.connectToHost(QHostAddress::LocalHost, port2);
  EXPECT_TRUE(refused.waitClosed());

  store.updateSettings([](AppSettings& s) { s.web.enabled = false; });
  EXPECT_EQ(net::httpStatus(), "disabled");
  EXPECT_EQ(net::webControllerUrl(), "");
  EXPECT_EQ(test::httpRequest(httpPort2, "GET", "/tallyupdate").status, -1);
  store.updateSettings([](AppSettings& s) { s.web.enabled = true; });
  EXPECT_EQ(test::httpRequest(httpPort2, "GET", "/tallyupdate").status, 200);

  // An invalid port is reported, never wrapped into another one.
  store.updateSettings([](AppSettings& s) {
    s.web.tcpEnabled = true;
    s.web.tcpPort = 65536 + 8099;
    s.web.port = 65536 + 8088;
  });
  EXPECT_TRUE(net::tcpStatus().startsWith("error: Unable to listen on port 73635: "))
      << net::tcpStatus().toStdString();
  const QString outOfRange = "the port must be between 1 and 65535";
  EXPECT_EQ(net::httpStatus(), "error: Unable to listen on port 73624: " + outOfRange);
  store.updateSettings([](AppSettings& s) { s.web.port = 0; });
  EXPECT_EQ(net::httpStatus(), "error: Unable to listen on port 0: " + outOfRange);

  // A port taken by another program is reported too, with the cause, and
  // the doors' states say they do not listen.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
  const int taken = other.serverPort();
  store.updateSettings([&](AppSettings& s) {
    s.web.tcpPort = taken;
    s.web.port = taken;
  });
  const QString inUse = QString("Unable to listen on port %1: the port is in use").arg(taken);
  EXPECT_EQ(net::tcpStatus(), "error: " + inUse);
  EXPECT_EQ(net::httpStatus(), "error: " + inUse);
  const auto doors = [] {
    QStringList texts;
    for (const DoorState& door : DoorStates::all())
      if (door.name == "Web Controller" || door.name == "TCP API")
        texts << door.name + " " + door.port + ": " + door.text();
    return texts;
  };
  EXPECT_EQ(
      doors(),
      QStringList({QString("Web Controller port %1: not listening (the port is in use)").arg(taken),
                   QString("TCP API port %1: not listening (the port is in use)").arg(taken)}));
  const quint16 port3 = test::freeLoopbackPort();
  store.updateSettings([&](AppSettings& s) {
    s.web.tcpPort = port3;
    s.web.enabled = false;
  });
  EXPECT_EQ(doors(), QStringList({QString("Web Controller port %1: disabled").arg(taken),
                                  QString("TCP API port %1: listening").arg(port3)}));

  net::shutdown();
  EXPECT_EQ(net::tcpStatus(), "disabled");
  EXPECT_TRUE(doors().isEmpty()) << "a door that stopped is not reported";
}

TEST(NetServiceQueries, LanAddressesAndFolders) {
  for (const QString& a : net::lanAddresses()) {
    QHostAddress address;
    EXPECT_TRUE(address.setAddress(a)) << a.toStdString();
    EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_FALSE(address.isLoopback());
  }
  // The stream folder is private to the user.
  const QString dir = net::liveLanDir();
  EXPECT_TRUE(dir.endsWith("/brivane-livelan")) << dir.toStdString();
  EXPECT_NE(dir, QDir::tempPath() + "/brivane-livelan") << "never straight in the shared temporary folder";
  const QFileInfo info(dir);
  EXPECT_TRUE(info.isDir());
  const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  EXPECT_EQ(info.permissions() & others, QFile::Permissions());
  EXPECT_TRUE(info.permissions().testFlag(QFile::WriteOwner));
  EXPECT_EQ(net::webControllerUrl(), "");
}
