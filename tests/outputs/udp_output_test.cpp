#include <gtest/gtest.h>

#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "outputs/enc/session.h"
#include "session_helpers.h"

using namespace brv::enc;

namespace {

// A free UDP port on 127.0.0.1.
int freeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// True once something else has bound the UDP port.
bool udpPortTaken(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0;
  ::close(fd);
  return taken;
}

}  // namespace

TEST(UdpOutput, ReadByFfprobe) {
  const int port = freeUdpPort();
  const QString url = QString("udp://127.0.0.1:%1").arg(port);
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-analyzeduration", "500000", "-probesize", "200000", "-show_entries",
                          "stream=codec_name", "-of", "csv=p=0", url + "?timeout=20000000"});
  ASSERT_TRUE(probe.waitForStarted());
  // A loaded machine can take seconds to start ffprobe and open the session.
  ASSERT_TRUE(brv::test::pollUntil([&] { return udpPortTaken(port); }, 30000));

  VideoSpec v;
  v.width = 640;
  v.height = 360;
  v.fpsNum = 30;
  v.fpsDen = 1;
  v.bitrateKbps = 1000;
  v.queueDepth = 100;
  auto tap = std::make_shared<RingTap>(2, 96000);
  Session s("External 1", v, AudioSpec{}, tap, false);
  SinkSpec sink;
  sink.url = url.toStdString() + "?pkt_size=1316";
  sink.format = "mpegts";
  sink.network = true;
  s.addSink(sink);
  s.start();
  ASSERT_TRUE(brv::test::pollUntil([&] { return s.ready.load(); }));
  ASSERT_TRUE(brv::test::pollUntil([&] {
    auto st = s.stats();
    return !st.sinks.empty() && st.sinks[0].state == "Running";
  }));
  std::vector<float> tone(2 * 48000, 0.1f);
  tap->write(tone.data(), 48000);
  brv::test::encodeFrames(s, 640, 360, 60);
  ASSERT_TRUE(probe.waitForFinished(30000));
  QStringList codecs = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  codecs.removeDuplicates();  // the program lists its streams again
  codecs.sort();
  EXPECT_EQ(codecs, (QStringList{"aac", "h264"}));
}
