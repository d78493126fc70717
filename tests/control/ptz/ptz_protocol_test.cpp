// The wire formats: VISCA messages and framing, address parsing, device
// types and Panasonic commands.
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <cmath>

#include "control/ptz/panasonic.h"
#include "control/ptz/ptz_target.h"
#include "ptz_fixture.h"

namespace brv {
namespace {

using test::hexOf;

// Checks the bytes and URLs that reach a camera, from the command tables up to real local sockets.
// The plain tests call the payload, address and command functions directly, while the PtzWire
// tests go through ptz::visca and ptz::panasonic, with the recorders or, once a sink is emptied,
// with the real network. Sends report their outcome later through a callback, so those tests wait
// for it before they compare.
TEST(Visca, PayloadsFollowTheCommandTableAndSpeedScales) {
  // Pan speed runs from 1 to 18 hex and tilt speed from 1 to 14 hex, so 0.5 gives 0D and 0B, 0
  // still gives 01, and 7 is held to the top. Zoom adds a step of 0 to 7 to 20 or 30 hex. Memory
  // numbers keep their low seven bits: 200 - 128 = 72, which is 48 hex.
  struct Case {
    const char* function;
    double value;
    int memory;
    const char* hex;  // "" = not a command
  } cases[] = {
      {"PTZMoveUp", 0.5, -1, "81 01 06 01 0D 0B 03 01 FF"},
      {"PTZMoveDownLeft", 0.5, -1, "81 01 06 01 0D 0B 01 02 FF"},
      {"PTZMoveRight", 0, -1, "81 01 06 01 01 01 02 03 FF"},
      {"PTZMoveRight", 7, -1, "81 01 06 01 18 14 02 03 FF"},
      {"PTZMoveStop", 0.5, -1, "81 01 06 01 0D 0B 03 03 FF"},
      {"PTZZoomIn", 0.5, -1, "81 01 04 07 24 FF"},
      {"PTZZoomIn", 0, -1, "81 01 04 07 20 FF"},
      {"PTZZoomIn", -3, -1, "81 01 04 07 20 FF"},
      {"PTZZoomOut", 1, -1, "81 01 04 07 37 FF"},
      {"PTZFocusNear", 0.5, -1, "81 01 04 08 34 FF"},
      {"PTZFocusManual", 0.5, -1, "81 01 04 38 03 FF"},
      {"PTZHome", 0.5, -1, "81 01 06 04 FF"},
      {"PTZTallyOn", 0.5, -1, "81 01 7E 01 0A 00 02 FF"},
      {"PTZMemoryRecall", 0.5, 3, "81 01 04 3F 02 03 FF"},
      {"PTZMemorySet", 0.5, 200, "81 01 04 3F 01 48 FF"},
      {"PTZMemoryRecall", 0.5, -1, ""},
      {"ptzhome", 0.5, -1, ""},
      {"PTZFly", 0.5, -1, ""},
  };
  for (const Case& c : cases) {
    const auto payload = ptz::viscaPayload(c.function, c.value, c.memory);
    EXPECT_EQ(payload ? hexOf(*payload) : "", c.hex) << c.function << " " << c.value;
  }
}

using PtzWire = test::PtzFixture;

TEST_F(PtzWire, OverIpDatagramsShareOneSequenceThatPlainOnesLeaveAlone) {
  EXPECT_TRUE(ptz::visca("127.0.0.1", 52381, true, "PTZHome", 0.5, -1));
  EXPECT_TRUE(ptz::visca("127.0.0.2", 1259, false, "PTZHome", 0.5, -1));
  EXPECT_TRUE(ptz::visca("::1", 0x10000 + 9000, true, "PTZZoomStop", 0.5, -1));
  ASSERT_EQ(datagrams.size(), 3u);
  EXPECT_EQ(datagrams[0].to, "127.0.0.1:52381");
  EXPECT_EQ(hexOf(datagrams[0].bytes), "01 00 00 05 00 00 00 01 81 01 06 04 FF");
  EXPECT_EQ(hexOf(datagrams[1].bytes), "81 01 06 04 FF");
  EXPECT_EQ(datagrams[2].to, "::1:9000");  // the port's low 16 bits
  // This is the third datagram but has sequence 2, because the plain VISCA one in between carries
  // no header and uses up no number.
  EXPECT_EQ(hexOf(datagrams[2].bytes), "01 00 00 06 00 00 00 02 81 01 04 07 00 FF");
}

TEST_F(PtzWire, UnknownNamesAreRefusedBeforeAnyLookup) {
  test::WarningLog log;
  // A recall without a memory number (-1) is not a command either, so it is refused like the
  // unknown name below.
  EXPECT_FALSE(ptz::visca("no-such-host.invalid", 1259, true, "PTZMemoryRecall", 0.5, -1));
  EXPECT_FALSE(ptz::visca("no-such-host.invalid", 1259, true, "PTZWave", 0.5, -1));
  // The condition is never met, so this simply waits 200 ms, giving a lookup started by mistake
  // time to log its warning.
  test::waitFor([] { return false; }, 200);
  EXPECT_TRUE(datagrams.empty());
  EXPECT_EQ(log.count("unknown camera address"), 0);
}

TEST_F(PtzWire, UnresolvableNamesAnswerLaterLoggedOnceAndTakeNoSequence) {
  test::WarningLog log;
  QStringList notices;
  ptz::setOperatorNotice([&](const QString& text) { notices << text; });
  std::vector<bool> outcomes;
  // Both calls return true because the command itself is valid. The failure to find the host
  // arrives later, once per call.
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(ptz::visca("no-such-host.invalid", 52381, true, "PTZHome", 0.5, -1,
                           [&](bool sent) { outcomes.push_back(sent); }));
  EXPECT_TRUE(outcomes.empty());  // the call does not wait for the lookup
  // The limit is generous because a real name lookup decides how long this takes.
  ASSERT_TRUE(test::waitFor([&] { return outcomes.size() == 2; }, 30000));
  EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
  // Both sends failed, but the same host is reported only once, in the log as well as to the
  // operator.
  EXPECT_EQ(log.count("PTZ: unknown camera address no-such-host.invalid"), 1);
  EXPECT_EQ(notices, QStringList{"PTZ: unknown camera address no-such-host.invalid"});
  EXPECT_TRUE(datagrams.empty());
  ptz::visca("127.0.0.1", 52381, true, "PTZHome", 0.5, -1);
  ASSERT_EQ(datagrams.size(), 1u);
  // The first 23 characters are the eight header bytes. Sequence 1 shows that the two sends that
  // found no host took no number.
  EXPECT_EQ(hexOf(datagrams[0].bytes).substr(0, 23), "01 00 00 05 00 00 00 01");
}

TEST_F(PtzWire, NamesResolveAndDatagramsReachARealSocket) {
  // An empty sink takes the recorder out, so the datagram leaves through a real UDP socket.
  ptz::setDatagramSink({});
  QUdpSocket camera;
  // Port 0 lets the system pick a free port, which the send below reads back with localPort().
  ASSERT_TRUE(camera.bind(QHostAddress::LocalHost, 0));
  EXPECT_TRUE(ptz::visca("localhost", camera.localPort(), false, "PTZZoomIn", 0.5, -1));
  ASSERT_TRUE(test::waitFor([&] { return camera.hasPendingDatagrams(); }));
  QByteArray got(static_cast<int>(camera.pendingDatagramSize()), 0);
  camera.readDatagram(got.data(), got.size());
  EXPECT_EQ(hexOf(got), "81 01 04 07 24 FF");
}

TEST(PtzAddress, HostAndPortComeFromTheAddressText) {
  using ptz::Protocol;
  struct Case {
    const char* address;
    int defaultPort;
    const char* host;
    int port;
  } cases[] = {
      {"  http://cam.local:8080/some/path  ", 80, "cam.local", 8080},
      {"cam.local", 80, "cam.local", 80},
      {"cam.local", 1259, "cam.local", 1259},
      {"cam.local:0", 52381, "cam.local", 52381},
      {"cam.local:abc", 52381, "cam.local", 52381},
      {"HTTP://cam.local", 80, "HTTP", 80},  // an upper-case scheme is no scheme
      {"http://x/../y", 80, "x", 80},
      {"10.0.0.5:1259", 52381, "10.0.0.5", 1259},
      {"fe80::1", 52381, "fe80::1", 52381},
      {"[fe80::1]", 80, "fe80::1", 80},
      {"[::1]:8080", 80, "::1", 8080},
      {"http://[::1]:81/x", 80, "::1", 81},
      // Unusable addresses leave no host: nothing is sent anywhere.
      {"", 80, "", 80},
      {":80", 80, "", 80},
      {"host:99999", 80, "", 80},
      {"[::1", 80, "", 80},
      {"[::1]x", 80, "", 80},
  };
  for (const Case& c : cases) {
    const ptz::Target t = ptz::parseAddress(c.address, Protocol::ViscaIp, c.defaultPort);
    EXPECT_EQ(t.host, c.host) << c.address;
    EXPECT_EQ(t.port, c.port) << c.address;
  }
  EXPECT_EQ(ptz::parseAddress(std::string(4096, 'a'), Protocol::ViscaIp, 1).host, "");
  // 253 characters is the longest name DNS allows, and it must still pass.
  EXPECT_EQ(ptz::parseAddress(std::string(253, 'a'), Protocol::ViscaIp, 1).host.size(), 253u);
}

TEST(PtzAddress, DeviceTypesChooseTheProtocolAndDefaultPort) {
  using ptz::Protocol;
  // A known device type decides the protocol even on an NDI input. Without one, an NDI input gets
  // None and other inputs get digital PTZ. The names are matched with their case, so the
  // lower-case Panasonic row ends up as Digital.
  struct Case {
    const char* inputType;
    const char* deviceType;  // nullptr: no PTZ settings
    Protocol protocol;
    int port;
  } cases[] = {
      {"Colour", "PTZ Optics VISCA UDP", Protocol::ViscaUdp, 1259},
      {"Colour", "iSmart VISCA UDP", Protocol::ViscaUdp, 1259},
      {"Colour", "Sony VISCA over IP", Protocol::ViscaIp, 52381},
      {"Colour", "Sony CGI PTZ", Protocol::ViscaIp, 52381},
      {"Colour", "Panasonic CGI PTZ", Protocol::Panasonic, 80},
      {"Colour", "panasonic cgi ptz", Protocol::Digital, 0},
      {"Colour", "NDI PTZ", Protocol::Digital, 0},
      {"Colour", "Virtual PTZ", Protocol::Digital, 0},
      {"Colour", "None", Protocol::Digital, 0},
      {"Colour", nullptr, Protocol::Digital, 0},
      {"NDI", "NDI PTZ", Protocol::None, 0},
      {"NDI", "None", Protocol::None, 0},
      {"NDI", nullptr, Protocol::None, 0},
      {"NDI", "Sony VISCA over IP", Protocol::ViscaIp, 52381},
  };
  for (const Case& c : cases) {
    InputState in;
    in.type = c.inputType;
    if (c.deviceType) {
      in.ptz = PtzState{};
      in.ptz->deviceType = c.deviceType;
      // Has no port, so the port compared below is the protocol's default.
      in.ptz->address = "cam";
    }
    const ptz::Target t = ptz::targetOf(in);
    EXPECT_EQ(t.protocol, c.protocol) << c.inputType << " " << (c.deviceType ? c.deviceType : "-");
    EXPECT_EQ(t.port, c.port) << (c.deviceType ? c.deviceType : "-");
  }
}

TEST(Panasonic, CommandsAndTheirRequest) {
  // 50 is standstill and the speed is the distance from it: 1 for speed 0, 25 for 0.5 and 49 for
  // 1, so PTZZoomOut at 0.5 is 50 - 25 = 25. An infinite speed is held to 49. Memories have two
  // digits, so 123 becomes 23.
  struct Case {
    const char* function;
    int preset;
    double value;
    const char* command;  // "" = not a command
  } cases[] = {
      {"PTZMoveRight", -1, 0.5, "#PTS7550"},  {"PTZZoomOut", -1, 0.5, "#Z25"},
      {"PTZMoveUpRight", -1, 0, "#PTS5151"},  {"PTZMoveDownLeft", -1, 1, "#PTS0101"},
      {"PTZMoveDownLeft", -1, HUGE_VAL, "#PTS0101"}, {"PTZMoveStop", -1, 0.5, "#PTS5050"},
      {"PTZHome", -1, 0.5, "#APC80008000"},    {"PTZFocusFar", -1, 0.5, "#F75"},
      {"PTZFocusAuto", -1, 0.5, "#D11"},       {"PTZTallyOff", -1, 0.5, "#DA0"},
      {"PTZMemoryRecall", 7, 0.5, "#R07"},     {"PTZMemoryRecall", 123, 0.5, "#R23"},
      {"PTZMemorySet", 4, 0.5, "#M04"},        {"PTZMemoryRecall", -1, 0.5, ""},
      {"PTZFly", -1, 0.5, ""},
  };
  for (const Case& c : cases) {
    const auto command = ptz::panasonicCommand(c.function, c.preset, c.value);
    EXPECT_EQ(command ? command->toStdString() : "", c.command) << c.function << " " << c.value;
  }
  const ptz::Target cam{ptz::Protocol::Panasonic, "10.1.2.3", 8080};
  EXPECT_EQ(ptz::panasonicUrl(cam, "#PTS5050").toString(QUrl::FullyEncoded).toStdString(),
            "http://10.1.2.3:8080/cgi-bin/aw_ptz?cmd=%23PTS5050&res=1");
  // An IPv6 host must be put in brackets, or its colons would run into the port.
  const ptz::Target v6{ptz::Protocol::Panasonic, "fe80::1", 80};
  EXPECT_EQ(ptz::panasonicUrl(v6, "#Z50").toString(QUrl::FullyEncoded).toStdString(),
            "http://[fe80::1]:80/cgi-bin/aw_ptz?cmd=%23Z50&res=1");
}

// A camera that answers its status line and then sends a body it never
// finishes: the request is over once the status is known.
TEST_F(PtzWire, HttpAnswersCountByStatusWithoutReadingTheBody) {
  ptz::setHttpSink({});
  test::WarningLog log;
  QTcpServer camera;
  ASSERT_TRUE(camera.listen(QHostAddress::LocalHost, 0));
  // The handler below holds this by reference, so assigning a new text later changes the next
  // answer.
  QByteArray status = "200 OK";
  QObject::connect(&camera, &QTcpServer::newConnection, [&] {
    QTcpSocket* peer = camera.nextPendingConnection();
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, &status] {
      // Answers only once the blank line that ends the request's headers has arrived.
      if (!peer->readAll().contains("\r\n\r\n")) return;
      peer->write("HTTP/1.1 " + status + "\r\nContent-Length: 10485760\r\n\r\n");
      // Sends 1 MiB of the 10 MiB announced, so a client that waited for the whole body would not
      // finish.
      peer->write(QByteArray(1 << 20, 'x'));
    });
  });
  const ptz::Target target{ptz::Protocol::Panasonic, "127.0.0.1", camera.serverPort()};
  std::vector<bool> outcomes;
  EXPECT_TRUE(ptz::panasonic(target, "PTZMoveStop", -1, 0.5, [&](bool ok) { outcomes.push_back(ok); }));
  ASSERT_TRUE(test::waitFor([&] { return outcomes.size() == 1; }));
  EXPECT_TRUE(outcomes[0]);
  status = "404 Not Found";
  ptz::panasonic(target, "PTZMoveStop", -1, 0.5, [&](bool ok) { outcomes.push_back(ok); });
  ASSERT_TRUE(test::waitFor([&] { return outcomes.size() == 2; }));
  EXPECT_FALSE(outcomes[1]);
  // The 404 is logged and the 200 is not.
  EXPECT_EQ(log.count("PTZ (Panasonic)"), 1);
}

}  // namespace
}  // namespace brv
