#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "free_port.h"
#include "outputs/enc/session.h"
#include "session_helpers.h"

using namespace brv::enc;

namespace {

// True once a socket on this machine is bound to the UDP port. It reads the
// kernel's table rather than trying to bind the port itself: a trial bind
// that overlapped ffprobe's own made ffprobe fail to open its input.
bool udpPortTaken(int port) {
  QFile table("/proc/net/udp");
  if (!table.open(QIODevice::ReadOnly)) return false;
  const QByteArray suffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  table.readLine();  // the heading
  for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 1 && fields[1].endsWith(suffix)) return true;
  }
  return false;
}

}  // namespace

TEST(UdpOutput, ReadByFfprobe) {
  const int port = brv::test::freeLoopbackPort(true);
  const QString url = QString("udp://127.0.0.1:%1").arg(port);
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-analyzeduration", "500000", "-probesize", "200000", "-show_entries",
                          "stream=codec_name", "-of", "csv=p=0", url + "?timeout=20000000"});
  ASSERT_TRUE(probe.waitForStarted());
  // A loaded machine can take seconds to start ffprobe and open the session.
  ASSERT_TRUE(
      brv::test::pollUntil([&] { return udpPortTaken(port) || probe.waitForFinished(0); }, 30000));
  ASSERT_EQ(probe.state(), QProcess::Running) << probe.readAllStandardError().toStdString();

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
