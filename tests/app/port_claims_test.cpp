// A port a test claimed (free_port.h) is given back when the test ends: a
// program repeating its tests claims the same port again in its next round.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "free_port.h"

namespace brv {
namespace {

TEST(PortClaims, ATestsClaimsEndWithIt) {
  if (qEnvironmentVariableIsSet("BRV_PORT_CLAIM_CHILD")) {
    // The child, run twice over: each round claims the same port.
    const auto port = static_cast<quint16>(qEnvironmentVariableIntValue("BRV_PORT_CLAIM_CHILD"));
    EXPECT_GE(test::claimPort(port), 0)
        << "port " << port << " is still claimed by an earlier test";
    return;
  }
  const quint16 port = test::freeLoopbackPort();
  test::releasePortClaims();  // the child claims it, not this test
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("BRV_PORT_CLAIM_CHILD", QString::number(port));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=PortClaims.ATestsClaimsEndWithIt", "--gtest_repeat=2"});
  ASSERT_TRUE(child.waitForFinished(60'000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_EQ(output.count("[       OK ] PortClaims.ATestsClaimsEndWithIt"), 2)
      << output.toStdString();
}

}  // namespace
}  // namespace brv
