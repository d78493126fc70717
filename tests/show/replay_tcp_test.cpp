// Replay names that no replay function has, asked over the TCP API: the
// replay module claims every name that begins with "Replay", so without an
// Instant Replay input each answers that there is none, and with one the
// engine answers that the function is not available; a name outside the
// family is not found. "SetRateSlowMotion" is the replay's too.
#include <gtest/gtest.h>

#include "net/api.h"
#include "net/tcp_api.h"
#include "net/tcp_client.h"
#include "replay_fixture.h"

namespace brv::test {
namespace {

TEST_F(ReplayTest, UnknownReplayNamesOverTcp) {
  net::api::setEngine(&engine);
  net::TcpApi api;
  QString error;
  quint16 port = 0;
  for (int attempt = 0; attempt < 5 && !api.isListening(); ++attempt) {
    port = freeLoopbackPort();
    api.start(port, true, &error, QHostAddress(QHostAddress::LocalHost));
  }
  ASSERT_TRUE(api.isListening()) << error.toStdString();
  LineClient client;
  ASSERT_TRUE(client.connectTo(port));
  ASSERT_TRUE(client.line().startsWith("VERSION OK"));
  const auto ask = [&client](const QByteArray& command) {
    client.send("FUNCTION " + command + "\r\n");
    return client.line().toStdString();
  };

  struct Case {
    const char* command;
    const char* reply;
  };
  const Case withoutReplay[] = {
      {"ReplayNoSuchThing", "FUNCTION ER No Instant Replay input"},
      {"ReplayPlay", "FUNCTION ER No Instant Replay input"},
      {"SetRateSlowMotion Value=0.5", "FUNCTION ER No Instant Replay input"},
      {"NoSuchThing", "FUNCTION ER Function not found: NoSuchThing"},
  };
  for (const Case& c : withoutReplay) EXPECT_EQ(ask(c.command), c.reply) << c.command;

  addReplay();
  const Case withReplay[] = {
      {"ReplayNoSuchThing", "FUNCTION ER Function not available: ReplayNoSuchThing"},
      {"ReplayCamera99", "FUNCTION ER Function not available: ReplayCamera99"},
      {"ReplayPlay", "FUNCTION OK Completed"},
      {"SetRateSlowMotion Value=0.5", "FUNCTION OK Completed"},
      {"NoSuchThing", "FUNCTION ER Function not found: NoSuchThing"},
  };
  for (const Case& c : withReplay) EXPECT_EQ(ask(c.command), c.reply) << c.command;
  // The slow-motion speed is the replay's, not an input's playback rate.
  EXPECT_DOUBLE_EQ(cfg().speed, 0.5);
  for (const InputState& in : Store::get().production.inputs)
    EXPECT_DOUBLE_EQ(in.rate, 1.0) << in.key;
  net::api::setEngine(nullptr);
}

}  // namespace
}  // namespace brv::test
