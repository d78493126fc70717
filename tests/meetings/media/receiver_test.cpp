/*
 * Runs the video receiver with its own threads and watches it from outside through its statistics,
 * the RTCP packets it sends and the lines it logs. Intake is asynchronous, so the tests poll for a
 * state to be reached and sleep a fixed time when they must show that nothing happens. Whatever a
 * callback touches is guarded by a mutex or is atomic.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <mutex>

#include "meetings/media/packetizer.h"
#include "meetings/media/video_encoder.h"
#include "meetings/media/video_receiver.h"
#include "media_test_util.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace brv::media {
namespace {

using test::Bytes;

bool waitOn(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // One last look after the deadline, so a condition met during the final sleep still counts.
    if (t.elapsed() > ms) return done();
    QThread::msleep(5);
  }
  return true;
}

struct Rtcp {
  std::mutex mutex;
  std::vector<Bytes> packets;
  // The returned function holds a pointer to this object, which must therefore outlive every call
  // of it.
  RtcpSend fn() {
    return [this](const std::vector<std::uint8_t>& p) {
      std::lock_guard lock(mutex);
      packets.push_back(p);
    };
  }
  int plis() {
    std::lock_guard lock(mutex);
    int n = 0;
    // A picture loss indication is 12 bytes with type 206 in byte 1; the size check keeps out
    // longer feedback of the same type.
    for (const Bytes& p : packets) n += p.size() == 12 && p[1] == 206;
    return n;
  }
};

TEST(MediaVideoReceiver, IntakeRulesAndKeyFrameRequests) {
  VideoReceiver rx("r", nullptr);
  Rtcp rtcp;
  CodecMap map;
  map.codecs[98] = "vp9";
  rx.feedMode(map, rtcp.fn());
  // Shorter than 12 bytes: no feedback, no queue.
  const Bytes shortOne(11, 0x80);
  rx.push(shortOne.data(), shortOne.size());
  rx.requestKeyframe(true);
  EXPECT_EQ(rtcp.plis(), 0);  // no stream known yet
  const Bytes p = test::rtpPacket(98, 1, 0, 0xAB, {0x88, 0x00}, true);
  rx.push(p.data(), p.size());
  // A VP9 stream opens the VP9 decoder.
  ASSERT_TRUE(waitOn([&] { return rx.stats().codec == "vp9"; }));
  // The 11-byte packet was not counted.
  EXPECT_EQ(rx.stats().packets, 1u);
  // Unforced requests are at most one per 300 ms (counted from the last
  // attempt, the forced one above included); forced ones always go.
  QThread::msleep(320);
  rx.requestKeyframe(false);
  rx.requestKeyframe(false);
  EXPECT_EQ(rtcp.plis(), 1);
  rx.requestKeyframe(true);
  EXPECT_EQ(rtcp.plis(), 2);
  EXPECT_EQ(rx.stats().plis, 2u);
  // Never activated: nothing decoded, no forced requests.
  QThread::msleep(200);
  EXPECT_EQ(rx.stats().frames, 0u);
  EXPECT_EQ(rtcp.plis(), 2);
  // Two threads stop the receiver at the same time; both calls must return, and a later push must
  // change nothing.
  std::thread other([&] { rx.stop(); });
  rx.stop();
  other.join();
  rx.push(p.data(), p.size());
  EXPECT_EQ(rx.stats().packets, 1u);
}

// Qt takes a plain function pointer as message handler, so the collected lines have to be global.
// The mutex is needed because the receiver's threads log too.
std::mutex logMutex;
QStringList logLines;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& text) {
  std::lock_guard lock(logMutex);
  logLines << text;
}

TEST(MediaVideoReceiver, PictureOverTheSizeBoundDropsTheStreamWithOneLine) {
  VideoEncoder enc;
  std::string error;
  // Only the width breaks the 4096x2304 bound, and the small height keeps encoding quick.
  ASSERT_TRUE(enc.open(false, 4160, 64, 30, 500, &error)) << error;
  Vp8Packetizer vp8(1);
  RtpWriter writer(5, 96, 1);
  std::vector<Bytes> packets;
  for (int i = 0; i < 3; ++i) {
    av_frame_make_writable(enc.frame);
    enc.frame->pts = i * 3000;
    // Every picture is forced to be a key picture, so each of the three could start a decoder by
    // itself. One log line in the end therefore means that the later ones were not reported again.
    enc.frame->pict_type = AV_PICTURE_TYPE_I;
    avcodec_send_frame(enc.ctx, enc.frame);
    while (avcodec_receive_packet(enc.ctx, enc.packet) == 0) {
      for (Bytes& b : writer.packets(vp8.fragment(enc.packet->data, enc.packet->size), std::uint32_t(i * 3000)))
        packets.push_back(std::move(b));
      av_packet_unref(enc.packet);
    }
  }
  std::atomic<int> shown{0};
  {
    std::lock_guard lock(logMutex);
    logLines.clear();  // the lines of an earlier run in this process
  }
  const QtMessageHandler previous = qInstallMessageHandler(keepLog);
  {
    // The receiver lives in an inner scope so that it is destroyed while keepLog is still
    // installed; the previous handler comes back afterwards.
    VideoReceiver rx("big", [&](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame>) { ++shown; });
    CodecMap map;
    map.codecs[96] = "vp8";
    rx.feedMode(map, [](const std::vector<std::uint8_t>&) {});
    rx.retarget(1, true);
    for (const Bytes& b : packets) rx.push(b.data(), b.size());
    EXPECT_TRUE(waitOn([&] { return rx.stats().packets == packets.size(); }));
    // The packet count covers intake, not decoding, so the decoder gets some time to show a
    // picture wrongly.
    QThread::msleep(300);
    EXPECT_EQ(rx.stats().frames, 0u);
  }
  qInstallMessageHandler(previous);
  EXPECT_EQ(shown, 0);
  std::lock_guard lock(logMutex);
  EXPECT_EQ(logLines.filter("larger than 4096x2304").size(), 1) << logLines.join("\n").toStdString();
}

}  // namespace
}  // namespace brv::media
