#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "call/client_target.h"
#include "state/input_state.h"

namespace brv::call {
namespace {

CallSource target(const std::string& id, const std::string& password = {}) {
  CallSource s;
  s.tab = "Connect to Call";
  s.connectId = id;
  s.connectPassword = password;
  return s;
}

const char* kPinB64 = "q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=";

TEST(ClientTarget, TargetTable) {
  struct Case {
    const char* id;
    const char* password;
    const char* url;  // "" : not an address
    const char* address;
    const char* sent;
    bool pinned;
  } cases[] = {
      {"192.168.1.20", "", "https://192.168.1.20:8089/call/join", "192.168.1.20:8089", "", false},
      {"  10.0.0.2:9000 ", "pw1", "https://10.0.0.2:9000/call/join", "10.0.0.2:9000", "pw1", false},
      {"[fd00::5]:9000", "", "https://[fd00::5]:9000/call/join", "[fd00::5]:9000", "", false},
      {"host.lan?pw=a%20b", "", "https://host.lan:8089/call/join", "host.lan:8089", "a b", false},
      {"host.lan?pw=item", "wins", "https://host.lan:8089/call/join", "host.lan:8089", "wins", false},
      {"https://10.0.0.2:8089/call#sha256=q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=", "", "https://10.0.0.2:8089/call/join", "10.0.0.2:8089", "", true},
      {"10.0.0.2#sha256=abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789", "", "https://10.0.0.2:8089/call/join", "10.0.0.2:8089", "", true},
      // Bad input: none of these is dialled.
      {"127.0.0.1:99999", "", "", "", "", false},
      {"[fd00::5", "", "", "", "", false},
      {"x#sha256=zz", "", "", "", "", false},
      {"x#other", "", "", "", "", false},
      {"123 456 78a", "", "", "", "", false},
      {"", "", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const DirectTarget t = parseDirectTarget(target(c.id, c.password));
    EXPECT_EQ(t.url.toString().toStdString(), c.url);
    EXPECT_EQ(t.address.toStdString(), c.address);
    EXPECT_EQ(t.password, c.sent);
    EXPECT_EQ(!t.pin.isEmpty(), c.pinned);
    if (c.pinned) {
      EXPECT_EQ(t.pin.size(), 32);
    }
  }
  EXPECT_EQ(parseDirectTarget(target(std::string("10.0.0.2#sha256=") + kPinB64)).pin.toBase64(),
            QByteArray(kPinB64));
}

TEST(ClientTarget, StatusLinesBeforeDialling) {
  const QString server = "https://call.example";
  struct Case {
    const char* id;
    QString server;
    const char* problem;
  } cases[] = {
      {"", server, "Enter the Call ID or the address (IP:port) of the Brivane to connect to"},
      {"12345", "", "Turn on the Brivane Call server (Settings ▸ Web Controller)"},
      {"12345", server, ""},
      {"10.0.0.2", "", ""},
      {"127.0.0.1:99999", server, "Not an address: 127.0.0.1:99999"},
      {"123 456 78a", server, "Not an address: 123 456 78a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(targetProblem(target(c.id), c.server), c.problem);
  }
  EXPECT_TRUE(isCallId("12345"));
  EXPECT_FALSE(isCallId("12a45"));
  EXPECT_FALSE(isCallId(""));
}

TEST(ClientTarget, ClientConfigClampsWhatTheHostAsks) {
  InputState input;
  input.source.call = target("10.0.0.2");
  EXPECT_EQ(clientTarget(input), "10.0.0.2\n");
  EXPECT_EQ(clientConfig(input, nullptr).guestKbps, 0);
  struct Case {
    const char* video;
    int w, h, fps, kbps;
  } cases[] = {
      {R"({"width":1920,"height":1080,"fps":90,"maxKbps":30})", 1920, 1080, 60, 50},
      {R"({"width":99999,"height":5,"fps":0,"maxKbps":90000})", 3840, 90, 30, 20000},
      {R"({"width":641,"height":361,"fps":25.9,"maxKbps":800})", 640, 360, 25, 800},
      {R"({"width":"1920","height":1080,"fps":null,"maxKbps":-5})", 1280, 720, 30, 1200},
      {R"({"width":640})", 1280, 720, 30, 1200},
      {R"([1,2])", 1280, 720, 30, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    const CallConfig config = clientConfig(input, nlohmann::json::parse(c.video));
    EXPECT_EQ(config.returnWidth, c.w);
    EXPECT_EQ(config.returnHeight, c.h);
    EXPECT_EQ(config.returnFps, c.fps);
    EXPECT_EQ(config.returnKbps, c.kbps);
    EXPECT_EQ(config.guestKbps, 0);
  }
  EXPECT_EQ(clientTarget(InputState{}), "");
}

TEST(ClientTarget, IceServersGroupingAndDialledCandidates) {
  const auto lookup = iceServersOfLookup(nlohmann::json::parse(
      R"({"ok":true,"iceServers":[{"urls":["stun:a","turn:b",5],"username":"u","credential":"c"},
          {"username":"x"},{"urls":7},{"urls":"stun:c"},"junk"]})"));
  ASSERT_EQ(lookup.size(), 3u);
  EXPECT_EQ(lookup[0].url, "stun:a");
  EXPECT_EQ(lookup[1].url, "turn:b");
  EXPECT_EQ(lookup[1].username, "u");
  EXPECT_EQ(lookup[1].credential, "c");
  EXPECT_EQ(lookup[2].url, "stun:c");
  EXPECT_EQ(lookup[2].username, "");
  const auto poll = iceServersOfPoll(nlohmann::json::parse(R"([{"url":"turn:t","username":"u"},3])"));
  ASSERT_EQ(poll.size(), 1u);
  EXPECT_EQ(poll[0].url, "turn:t");
  EXPECT_EQ(poll[0].credential, "");

  EXPECT_EQ(groupedCallId("123456789"), "123 456 789");
  EXPECT_EQ(groupedCallId("12345"), "12345");

  const std::string sdp =
      "v=0\r\na=candidate:1 1 udp 1 192.168.1.20 8089 typ host\r\n"
      "a=candidate:2 1 udp 1 10.0.0.9 5000 typ host\r\na=end\r\n";
  EXPECT_EQ(dialledOnly(sdp, QUrl("https://192.168.1.20:8089/call/join")),
            "v=0\r\na=candidate:1 1 udp 1 192.168.1.20 8089 typ host\r\na=end\r\n");
}

}  // namespace
}  // namespace brv::call
