// A live stream fed by the ffmpeg command line over UDP on loopback: the
// source reports the disconnection when the sender stops and clears it when
// the sender comes back. Also the FFmpeg capability report.
#include <gtest/gtest.h>

#include <QProcess>

#include "free_port.h"
#include "media_test_support.h"
#include "sources/media/ffmpeg_info.h"
#include "sources/media/media_source.h"
#include "sources_test_support.h"

namespace brv {
namespace {

struct Sender {
  QProcess process;
  Sender(int port, double seconds) {
    process.start(QStringLiteral("ffmpeg"),
                  {"-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                   "testsrc2=s=320x180:r=25", "-t", QString::number(seconds), "-c:v", "libx264", "-g", "5",
                   "-tune", "zerolatency", "-f", "mpegts", QStringLiteral("udp://127.0.0.1:%1?pkt_size=1316").arg(port)});
    process.waitForStarted();
  }
  ~Sender() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();  // this process only, by its own handle
      process.waitForFinished();
    }
  }
};

TEST(MediaStream, UdpStreamReportsDisconnectAndReconnect) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const int port = test::freeLoopbackPort(true);
  MediaOptions options;
  options.live = true;
  options.url = QStringLiteral("udp://127.0.0.1:%1?timeout=500000").arg(port).toStdString();
  options.reconnectMs = 200;
  MediaSource source(test::inputOfType("Stream"), options);
  test::InfoLog log;
  log.attach(source);
  auto sender = std::make_unique<Sender>(port, 10.0);
  source.start();
  auto opened = log.opened(15000);  // ffmpeg starts slowly on a busy machine
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->width, 320);
  ASSERT_TRUE(test::eventually([&] { return source.feed->current() != nullptr; }, 10000));
  sender.reset();  // the sender stops
  auto lost = log.waitFor(
      [](const SourceInfo& i) { return i.error == std::string("Stream disconnected, reconnecting\u2026"); },
      10000);
  ASSERT_TRUE(lost);
  // The sender comes back: a new open clears the error.
  log.attach(source);
  sender = std::make_unique<Sender>(port, 10.0);
  EXPECT_TRUE(log.opened(15000));
  EXPECT_FALSE(source.position());
  EXPECT_EQ(source.queueDropped(), -1);
}

TEST(FfmpegReport, ProtocolsAndCandidates) {
  const FfmpegInfo info = ffmpegInfo();
  EXPECT_FALSE(info.version.empty());
  EXPECT_TRUE(ffmpegHasProtocol("file"));
  EXPECT_FALSE(ffmpegHasProtocol(""));
  EXPECT_FALSE(ffmpegHasProtocol("fil"));
  const std::vector<std::string> candidates{"h264_videotoolbox", "hevc_videotoolbox", "h264_nvenc", "hevc_nvenc",
                                            "h264_qsv", "hevc_qsv", "h264_amf", "hevc_amf", "h264_vaapi",
                                            "hevc_vaapi", "libx264", "libx265"};
  for (const std::string& name : info.encoders)
    EXPECT_NE(std::find(candidates.begin(), candidates.end(), name), candidates.end()) << name;
  EXPECT_EQ(sharedCudaDevice(), nullptr);
}

}  // namespace
}  // namespace brv
