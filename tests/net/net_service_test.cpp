#include <gtest/gtest.h>

#include <QDir>

#include "net/net_service.h"
#include "net_test_env.h"
#include "engine/module.h"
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

// The service is one per process, so its life is one test.
TEST_F(NetServiceTest, FollowsTheTcpSettings) {
  store.setSettingsSaveDelayMs(0);
  EXPECT_EQ(net::tcpStatus(), "disabled") << "no service yet";

  const quint16 port = test::freeLoopbackPort();
  store.settings.web.tcpPort = port;
  runNetModule();
  EXPECT_EQ(net::tcpStatus(), QString("tcp://0.0.0.0:%1").arg(port));
  EXPECT_EQ(net::httpStatus(), "disabled");

  LineClient c;
  ASSERT_TRUE(c.connectTo(port));
  EXPECT_EQ(c.line(), "VERSION OK 29.0.0.49");

  // Settings other than the TCP listening ones leave the connection open.
  store.updateSettings([](AppSettings& s) {
    s.web.password = "changed";
    s.web.port = 9999;
  });
  c.send("PING\r\n");
  EXPECT_EQ(c.line(), "PING OK PONG");

  // A new port restarts the TCP API and drops its connections.
  const quint16 port2 = test::freeLoopbackPort();
  store.updateSettings([&](AppSettings& s) { s.web.tcpPort = port2; });
  EXPECT_EQ(net::tcpStatus(), QString("tcp://0.0.0.0:%1").arg(port2));
  EXPECT_TRUE(c.waitClosed());

  store.updateSettings([](AppSettings& s) { s.web.tcpEnabled = false; });
  EXPECT_EQ(net::tcpStatus(), "disabled");
  LineClient refused;
  refused.socket.connectToHost(QHostAddress::LocalHost, port2);
  EXPECT_TRUE(refused.waitClosed());

  // An invalid port is reported, never wrapped into another one.
  store.updateSettings([](AppSettings& s) {
    s.web.tcpEnabled = true;
    s.web.tcpPort = 65536 + 8099;
  });
  EXPECT_TRUE(net::tcpStatus().startsWith("error: Unable to listen on port 73635: "))
      << net::tcpStatus().toStdString();

  // A port taken by another program is reported too.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
  store.updateSettings([&](AppSettings& s) { s.web.tcpPort = other.serverPort(); });
  EXPECT_TRUE(net::tcpStatus().startsWith(
      QString("error: Unable to listen on port %1: ").arg(other.serverPort())))
      << net::tcpStatus().toStdString();

  net::shutdown();
  EXPECT_EQ(net::tcpStatus(), "disabled");
}

TEST(NetServiceQueries, LanAddressesAndFolders) {
  for (const QString& a : net::lanAddresses()) {
    QHostAddress address;
    EXPECT_TRUE(address.setAddress(a)) << a.toStdString();
    EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_FALSE(address.isLoopback());
  }
  EXPECT_EQ(net::liveLanDir(), QDir::tempPath() + "/brivane-livelan");
  EXPECT_EQ(net::webControllerUrl(), "");
}
