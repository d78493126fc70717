// The servers tell the ports they listen on, so that no address a remote
// caller hands the application may name one of them, and forget them when
// they stop.
#include <gtest/gtest.h>

#include "app/remote_address.h"
#include "http_test_env.h"
#include "net/tcp_core.h"

namespace brv::test {
namespace {

using OwnPorts = HttpTest;

TEST_F(OwnPorts, ListeningServersAreTheApplicationsOwnPorts) {
  const quint16 http = static_cast<quint16>(settings.port);
  EXPECT_TRUE(isOwnPort(http));
  EXPECT_FALSE(remoteAddressRefusal(QStringLiteral("http://127.0.0.1:%1/").arg(http)).isEmpty());
  server.stop();
  EXPECT_FALSE(isOwnPort(http));

  net::TcpCore tcp;
  QString error;
  const quint16 port = freeLoopbackPort();
  ASSERT_TRUE(tcp.start(port, false, &error, QHostAddress(QHostAddress::LocalHost)))
      << error.toStdString();
  EXPECT_TRUE(isOwnPort(port));
  // Listed or not, the application's own port is no address for a caller.
  store.settings.web.localAddresses = {"localhost:" + std::to_string(port)};
  EXPECT_FALSE(remoteAddressRefusal(QStringLiteral("http://localhost:%1/").arg(port)).isEmpty());
  tcp.stop();
  EXPECT_FALSE(isOwnPort(port));
  EXPECT_TRUE(remoteAddressRefusal(QStringLiteral("http://localhost:%1/").arg(port)).isEmpty());
}

}  // namespace
}  // namespace brv::test
