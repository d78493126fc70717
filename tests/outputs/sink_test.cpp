#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ffmpeg_helpers.h"
#include "outputs/enc/clock.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/enc/secrets.h"
#include "outputs/enc/sink.h"
#include "outputs/record/recorder_plan.h"
#include "outputs/srt/srt_library.h"
#include "session_helpers.h"
#include "state/settings_recording.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace brv::enc;
using brv::test::pollUntil;

namespace {

// Streams of the sink tests: MPEG-4 video at 30 fps and 16-bit stereo PCM.
struct Streams {
  std::vector<StreamDesc> list;
  explicit Streams(bool video = true, AVCodecID audio = AV_CODEC_ID_PCM_S16LE) {
    if (video) {
      StreamDesc v;
      v.params = avcodec_parameters_alloc();
      v.params->codec_type = AVMEDIA_TYPE_VIDEO;
      v.params->codec_id = AV_CODEC_ID_MPEG4;
      v.params->width = 64;
      v.params->height = 64;
      v.timeBase = AVRational{1, 30};
      v.isVideo = true;
      list.push_back(v);
    }
    StreamDesc a;
    a.params = avcodec_parameters_alloc();
    a.params->codec_type = AVMEDIA_TYPE_AUDIO;
    a.params->codec_id = audio;
    a.params->sample_rate = 48000;
    av_channel_layout_default(&a.params->ch_layout, 2);
    a.params->format = AV_SAMPLE_FMT_S16;
    a.timeBase = AVRational{1, 48000};
    list.push_back(a);
  }
  ~Streams() {
    for (auto& s : list) avcodec_parameters_free(&s.params);
  }
};

struct Packet {
  AVPacket* p = av_packet_alloc();
  Packet(int64_t pts, bool key, int size = 16) {
    av_new_packet(p, size);
    std::memset(p->data, key ? 0xAA : 0x55, static_cast<size_t>(size));
    p->pts = p->dts = pts;
    if (key) p->flags |= AV_PKT_FLAG_KEY;
  }
  ~Packet() { av_packet_free(&p); }
};

void pushVideo(Sink& s, int64_t pts, bool key, int size = 16) { s.push(Packet(pts, key, size).p, 0, 1, 30); }
void pushAudio(Sink& s, int stream, int64_t pts, int size = 4096) { s.push(Packet(pts, false, size).p, stream, 1, 48000); }

// The steady clock of the encoder layer, moved by hand.
class FakeClock {
 public:
  FakeClock() {
    setClockForTesting([this] { return now_.load(); });
  }
  ~FakeClock() { setClockForTesting(nullptr); }
  void advance(int64_t us) { now_ += us; }

 private:
  std::atomic<int64_t> now_{1'000'000'000};
};

// Whether the sink's thread ends within `bound` of its join while `clock`
// stands still: a sink that waited for its time (a reconnect's pause, a
// delayed packet) instead of ending would never end. One that does not end
// is let go by moving the clock an hour on.
bool endsWithTheClockStill(Sink& sink, FakeClock& clock,
                           std::chrono::seconds bound = std::chrono::seconds(20)) {
  auto joined = std::async(std::launch::async, [&sink] { sink.join(); });
  if (joined.wait_for(bound) == std::future_status::ready) return true;
  clock.advance(3'600'000'000);
  joined.wait();
  return false;
}

// A TCP peer on 127.0.0.1 that accepts one connection and reads only when told.
class SlowPeer {
 public:
  SlowPeer() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int small = 16384;
    setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listen_, 1);
    thread_ = std::thread([this] {
      conn_ = accept(listen_, nullptr, nullptr);
      char buf[65536];
      while (!quit_) {
        if (!reading_) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        const ssize_t n = recv(conn_, buf, sizeof buf, 0);
        if (n <= 0) break;
        received_ += n;
      }
    });
  }
  ~SlowPeer() {
    quit_ = true;
    reading_ = true;
    if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    if (conn_ >= 0) ::close(conn_);
    ::close(listen_);
  }
  std::string url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
  void startReading() { reading_ = true; }
  int64_t received() const { return received_; }

 private:
  int listen_ = -1;
  std::atomic<int> conn_{-1};
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> reading_{false};
  std::atomic<bool> quit_{false};
  std::atomic<int64_t> received_{0};
};

// A port on 127.0.0.1 that nobody listens on.
int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

struct Events {
  std::atomic<int> keyframeRequests{0};
  std::mutex m;
  std::vector<std::pair<std::string, bool>> errors;
  void attach(Sink& s) {
    s.onKeyframeNeeded = [this] { keyframeRequests++; };
    s.onError = [this](const std::string& msg, bool fatal) {
      std::lock_guard lock(m);
      errors.emplace_back(msg, fatal);
    };
  }
};

}  // namespace

TEST(Sink, StartsAtKeyframeAndCutsEarlierAudio) {
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath("k.mkv");
  Streams streams;
  SinkSpec setup;
  setup.url = file.toStdString();
  setup.format = "matroska";
  Sink sink(1, setup, streams.list, 30, 1);
  sink.start();
  pushAudio(sink, 1, 0);       // 0 ms: before the keyframe, cut
  pushVideo(sink, 0, false);   // not a keyframe: dropped
  pushAudio(sink, 1, 2400);    // 50 ms: cut
  pushVideo(sink, 3, true);    // 100 ms: the start
  pushAudio(sink, 1, 4800);    // 100 ms: time 0
  pushAudio(sink, 1, 9600);    // 200 ms
  pushVideo(sink, 4, false);
  sink.finish();
  sink.finish();  // acts once
  sink.join();
  auto st = sink.stats();
  EXPECT_EQ(st.state, "Stopped");
  EXPECT_EQ(st.dropped, 1);
  EXPECT_TRUE(sink.done());
  const QStringList rows = brv::test::ffprobe({"-show_entries", "packet=stream_index,pts_time", "-of", "csv=p=0", file})
                               .split('\n', Qt::SkipEmptyParts);
  QStringList sorted = rows;
  sorted.sort();
  EXPECT_EQ(sorted, (QStringList{"0,0.000000", "0,0.033000", "1,0.000000", "1,0.100000"})) << rows.join(" ").toStdString();
}

// A fault-tolerant MP4 recording as the recorder sets it up, still open (as
// after a crash): everything but its last half second can be read already, even
// though its keyframes are two seconds apart.
TEST(Sink, AnOpenFaultTolerantMp4IsReadableUpToItsLastHalfSecond) {
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath("t.mp4");
  brv::RecorderSettings recorder;
  recorder.faultTolerant = true;
  const brv::PlanSettings settings;
  const brv::RecorderStart start =
      brv::recorderStart(recorder, 0, brv::recorderPlan(recorder, settings), settings, file.toStdString());
  Streams streams(true, AV_CODEC_ID_MP2);
  Sink sink(1, start.sink, streams.list, 30, 1);
  sink.start();
  for (int frame = 0; frame < 120; ++frame) {  // four seconds
    pushVideo(sink, frame, frame % 60 == 0, 2000);
    if (frame % 3 == 0) pushAudio(sink, 1, frame * 1600, 400);
  }
  double last = 0;
  pollUntil(
      [&] {
        const QStringList times =
            brv::test::ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", file})
                .split('\n', Qt::SkipEmptyParts);
        last = times.isEmpty() ? 0 : times.last().toDouble();
        return last >= 3.4;
      },
      10000);
  EXPECT_GE(last, 3.4);
  sink.finish();
  sink.join();
}

// A Matroska recording as the recorder sets it up, still open (as after a
// crash): the muxer keeps a cluster in memory until it closes it, and closes
// one at the latest after a quarter second, so all but about its last third
// of a second can be read even where keyframes are two seconds apart.
TEST(Sink, AnOpenMatroskaRecordingIsReadableUpToItsLastThirdOfASecond) {
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath("t.mkv");
  brv::RecorderSettings recorder;
  recorder.format = "AVI";
  recorder.aviFormat = "MKV";
  const brv::PlanSettings settings;
  const brv::RecorderPlan plan = brv::recorderPlan(recorder, settings);
  ASSERT_EQ(plan.container, "matroska");
  const brv::RecorderStart start =
      brv::recorderStart(recorder, 0, plan, settings, file.toStdString());
  Streams streams;
  Sink sink(1, start.sink, streams.list, 30, 1);
  sink.start();
  for (int frame = 0; frame < 120; ++frame) {  // four seconds
    pushVideo(sink, frame, frame % 60 == 0, 2000);
    if (frame % 3 == 0) pushAudio(sink, 1, frame * 1600, 400);
  }
  double last = 0;
  pollUntil(
      [&] {
        const QStringList times = brv::test::ffprobe({"-select_streams", "v:0", "-show_entries",
                                                      "packet=pts_time", "-of", "csv=p=0", file})
                                      .split('\n', Qt::SkipEmptyParts);
        last = times.isEmpty() ? 0 : times.last().toDouble();
        return last >= 3.6;
      },
      60000);
  EXPECT_GE(last, 3.6);
  sink.finish();
  sink.join();
}

// The ProRes recording as the recorder sets it up: while open, all but its
// last half second can be read; a clean stop finishes it in place as a
// regular MOV, its index appended and no fragment header left.
TEST(Sink, ProResMovIsReadableWhileOpenAndFinishedInPlaceAtTheStop) {
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath("p.mov");
  brv::RecorderSettings recorder;
  recorder.format = "FFMPEG";
  recorder.ffmpegCodec = "ProRes";
  const brv::PlanSettings settings;
  const brv::RecorderStart start =
      brv::recorderStart(recorder, 0, brv::recorderPlan(recorder, settings), settings, file.toStdString());
  Streams streams;
  Sink sink(1, start.sink, streams.list, 30, 1);
  Events events;
  events.attach(sink);
  sink.start();
  for (int frame = 0; frame < 120; ++frame) {  // four seconds, every picture a keyframe
    pushVideo(sink, frame, true, 2000);
    if (frame % 3 == 0) pushAudio(sink, 1, frame * 1600, 6400);
  }
  const auto pictures = [&] {
    return brv::test::ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", file})
        .split('\n', Qt::SkipEmptyParts);
  };
  double last = 0;
  pollUntil(
      [&] {
        const QStringList times = pictures();
        last = times.isEmpty() ? 0 : times.last().toDouble();
        return last >= 3.4;
      },
      10000);
  EXPECT_GE(last, 3.4);
  sink.finish();
  sink.join();
  EXPECT_TRUE(events.errors.empty()) << events.errors[0].first;
  EXPECT_EQ(pictures().size(), 120);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  QStringList top;
  for (qint64 at = 0; at + 8 <= bytes.size();) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    const qint64 size = (qint64(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    top << QString::fromLatin1(bytes.constData() + at + 4, 4);
    if (size < 8) break;
    at += size;
  }
  EXPECT_FALSE(top.contains("moof")) << top.join(" ").toStdString();
  EXPECT_EQ(top.last(), "moov") << top.join(" ").toStdString();
  EXPECT_EQ(top.count("moov"), 1);
}

// A file the finish cannot handle (here a plain MOV, not fragmented) is
// kept as written, and the sink says so once, as a warning.
TEST(Sink, AFinishThatFailsKeepsTheFileAndSaysSoOnce) {
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath("plain.mov");
  SinkSpec setup;
  setup.url = file.toStdString();
  setup.format = "mov";
  setup.finishInPlaceAtClose = true;
  Streams streams;
  Sink sink(1, setup, streams.list, 30, 1);
  Events events;
  events.attach(sink);
  sink.start();
  for (int frame = 0; frame < 30; ++frame) pushVideo(sink, frame, true, 2000);
  sink.finish();
  sink.join();
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_FALSE(events.errors[0].second);
  EXPECT_NE(events.errors[0].first.find("Unable to finish " + file.toStdString()), std::string::npos)
      << events.errors[0].first;
  EXPECT_EQ(brv::test::ffprobe({"-select_streams", "v", "-show_entries", "stream=nb_frames", "-of", "csv=p=0", file})
                .trimmed(),
            "30");
}

TEST(Sink, AudioOnlySinkStartsAtFirstPacket) {
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath("a.mkv");
  Streams streams(false);
  SinkSpec setup;
  setup.url = file.toStdString();
  setup.format = "matroska";
  Sink sink(1, setup, streams.list, 30, 1);
  sink.start();
  pushAudio(sink, 0, 4800);
  pushAudio(sink, 0, 9600);
  sink.finish();
  sink.join();
  EXPECT_EQ(brv::test::ffprobe({"-show_entries", "packet=pts_time", "-of", "csv=p=0", file}).split('\n', Qt::SkipEmptyParts),
            (QStringList{"0.000000", "0.100000"}));
}

TEST(Sink, DelayedNetworkStreamDiscardsOnStop) {
  FakeClock clock;
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath("d.mkv");
  Streams streams;
  SinkSpec setup;
  setup.url = file.toStdString();
  setup.format = "matroska";
  setup.network = true;
  setup.delaySeconds = 30;
  Sink sink(1, setup, streams.list, 30, 1);
  sink.start();
  ASSERT_TRUE(pollUntil([&] { return sink.stats().state == "Running"; }));
  pushVideo(sink, 0, true);
  pushAudio(sink, 1, 0);
  clock.advance(29'000'000);  // not yet due
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(sink.stats().bytes, 0);
  // Stopped, what waits for its time is dropped: the sink ends though the
  // clock never reaches it.
  sink.finish();
  EXPECT_TRUE(endsWithTheClockStill(sink, clock));
  EXPECT_EQ(sink.stats().bytes, 0);
  EXPECT_EQ(sink.stats().state, "Stopped");
}

TEST(Sink, FallsBehindDropsQueueAndResumesAtKeyframe) {
  for (bool video : {true, false}) {
    SCOPED_TRACE(video ? "video" : "audio only");
    FakeClock clock;
    SlowPeer peer;
    Streams streams(video, AV_CODEC_ID_MP2);
    const int audioStream = video ? 1 : 0;
    SinkSpec setup;
    setup.url = peer.url();
    setup.format = "mpegts";
    setup.network = true;
    setup.maxLatencySeconds = 2;
    setup.ioOptions["send_buffer_size"] = "16384";
    Sink sink(1, setup, streams.list, 30, 1);
    Events events;
    events.attach(sink);
    sink.start();
    ASSERT_TRUE(pollUntil([&] { return sink.stats().state == "Running"; }));
    // Far more than the socket buffers hold: the writer blocks.
    for (int i = 0; i < 256; ++i) {
      // Sound alongside the pictures, so the muxer's interleaving lets them out.
      if (video) pushVideo(sink, i, true, 65536);
      pushAudio(sink, audioStream, i * 1600, video ? 1024 : 65536);
    }
    ASSERT_TRUE(pollUntil([&] {
      const auto b = sink.stats().bytes;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.stats().bytes == b;
    }));
    clock.advance(3'100'000);
    EXPECT_EQ(sink.stats().state, "Stalled");
    const auto droppedBefore = sink.stats().dropped;
    if (video) {
      pushVideo(sink, 100, false);  // behind by 3.1 s: the queue goes
      EXPECT_EQ(events.keyframeRequests, 1);
      EXPECT_GT(sink.stats().dropped, droppedBefore + 1);
      const auto afterDrop = sink.stats().dropped;
      pushVideo(sink, 101, false);  // still waiting for a keyframe
      pushAudio(sink, audioStream, 200000);
      EXPECT_EQ(sink.stats().dropped, afterDrop + 1);
      pushVideo(sink, 102, true, 1000);
    } else {
      // Without video the sink never waits for a keyframe: the packet that
      // found the queue too old is queued.
      pushAudio(sink, 0, 200000, 1000);
      EXPECT_EQ(events.keyframeRequests, 0);
      EXPECT_EQ(sink.stats().dropped, 0);
    }
    const auto bytesStalled = sink.stats().bytes;
    peer.startReading();
    ASSERT_TRUE(pollUntil([&] { return sink.stats().bytes >= bytesStalled + 1000; }));
    EXPECT_EQ(sink.stats().state, "Running");
    sink.finish();
    sink.join();
    EXPECT_EQ(sink.stats().state, "Stopped");
  }
}

TEST(Sink, OpenFailureWithoutReconnectIsFatal) {
  Streams streams;
  SinkSpec setup;
  setup.url = "tcp://127.0.0.1:" + std::to_string(closedPort());
  setup.target = "test peer";
  setup.format = "mpegts";
  setup.network = true;
  Sink sink(1, setup, streams.list, 30, 1);
  Events events;
  events.attach(sink);
  sink.start();
  sink.join();
  auto st = sink.stats();
  EXPECT_EQ(st.state, "Error");
  EXPECT_EQ(st.error.rfind("Unable to open test peer: ", 0), 0u) << st.error;
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_TRUE(events.errors[0].second);
  EXPECT_EQ(events.errors[0].first, st.error);

  SinkSpec bad;
  bad.format = "nosuchmuxer";
  Sink unsupported(2, bad, streams.list, 30, 1);
  unsupported.start();
  unsupported.join();
  EXPECT_EQ(unsupported.stats().error, "Unsupported container nosuchmuxer");
}

// An SRT output through FFmpeg that reaches nobody says so in the program's
// own words, not FFmpeg's "Input/output error" after the URL.
TEST(Sink, AFailedFfmpegSrtOpenIsToldInTheProgramsWords) {
  if (!brv::enc::hasProtocol("srt", true)) GTEST_SKIP() << "FFmpeg has no SRT";
  brv::enc::installLogMask();
  Streams streams;
  SinkSpec setup;
  const int port = closedPort();
  setup.url =
      "srt://127.0.0.1:" + std::to_string(port) + "?mode=caller&latency=20000&pkt_size=1316";
  setup.target = "srt://127.0.0.1:" + std::to_string(port) + " (Caller)";
  setup.format = "mpegts";
  setup.network = true;
  setup.ioOptions["protocol_whitelist"] = "srt";
  Sink sink(1, setup, streams.list, 30, 1);
  Events events;
  events.attach(sink);
  sink.start();
  sink.join();
  const auto st = sink.stats();
  EXPECT_EQ(st.state, "Error");
  const std::string start = "SRT connection to 127.0.0.1:" + std::to_string(port) + " failed: ";
  EXPECT_EQ(st.error.rfind(start, 0), 0u) << st.error;
  // The reason is the SRT library's, which FFmpeg's SRT shares with the
  // program's own connection.
  if (brv::srt::api().available) {
    EXPECT_EQ(st.error.find("Input/output error"), std::string::npos) << st.error;
  }
  EXPECT_GT(st.error.size(), start.size());
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_EQ(events.errors[0].first, st.error);
}

TEST(Sink, ReconnectsUntilFinished) {
  FakeClock clock;
  Streams streams;
  SinkSpec setup;
  setup.url = "tcp://127.0.0.1:" + std::to_string(closedPort());
  setup.format = "mpegts";
  setup.network = true;
  setup.reconnect = true;
  Sink sink(1, setup, streams.list, 30, 1);
  Events events;
  events.attach(sink);
  sink.start();
  ASSERT_TRUE(pollUntil([&] {
    std::lock_guard lock(events.m);
    return events.errors.size() == 1;
  }));
  EXPECT_FALSE(events.errors[0].second);
  EXPECT_EQ(sink.stats().state, "Reconnecting");
  EXPECT_EQ(sink.stats().reconnects, 0);
  clock.advance(3'000'000);  // the 3 s wait ends: one more try
  ASSERT_TRUE(pollUntil([&] { return sink.stats().reconnects == 1; }));
  ASSERT_TRUE(pollUntil([&] {
    std::lock_guard lock(events.m);
    return events.errors.size() == 2;
  }));
  // Finishing during the wait ends the sink without waiting it out: the
  // clock never reaches its end.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  sink.finish();
  EXPECT_TRUE(endsWithTheClockStill(sink, clock));
  EXPECT_EQ(sink.stats().state, "Stopped");
}

// A sink that connects again asks the encoder for a keyframe: the new
// connection must start with one. The first connection has nobody to answer;
// the peer listens before the second try.
TEST(Sink, ReconnectedSinkAsksForAKeyframe) {
  FakeClock clock;
  const int port = closedPort();
  Streams streams;
  SinkSpec setup;
  setup.url = "tcp://127.0.0.1:" + std::to_string(port);
  setup.format = "mpegts";
  setup.network = true;
  setup.reconnect = true;
  Sink sink(1, setup, streams.list, 30, 1);
  Events events;
  events.attach(sink);
  sink.start();
  ASSERT_TRUE(pollUntil([&] { return sink.stats().state == "Reconnecting"; }));
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  EXPECT_EQ(events.keyframeRequests, 0);
  clock.advance(3'000'000);
  ASSERT_TRUE(pollUntil([&] { return sink.stats().reconnects == 1 && sink.stats().state == "Running"; }));
  EXPECT_EQ(events.keyframeRequests, 1);
  sink.abort();
  sink.join();
  ::close(listener);
}

TEST(Sink, HevcInMovIsTaggedHvc1) {
  if (!avcodec_find_encoder_by_name("libx265")) GTEST_SKIP() << "no libx265";
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("h.mov").toStdString();
  VideoSpec v;
  v.codec = "hevc";
  v.width = 128;
  v.height = 72;
  v.fpsNum = 30;
  v.fpsDen = 1;
  v.queueDepth = 50;
  Session s("hevc", v, AudioSpec{}, nullptr, true);
  SinkSpec sink;
  sink.url = path;
  sink.format = "mov";
  s.addSink(sink);
  s.start();
  brv::test::encodeFrames(s, 128, 72, 5);
  EXPECT_EQ(brv::test::ffprobe({"-show_entries", "stream=codec_name,codec_tag_string", "-of", "csv=p=0",
                                QString::fromStdString(path)})
                .trimmed(),
            "hevc,hvc1");
}

TEST(Sink, StatsRateAndSrtFields) {
  FakeClock clock;
  Streams streams;
  SinkSpec setup;
  setup.format = "null";
  setup.tag = 3;
  setup.label = "Stream 4";
  Sink sink(7, setup, streams.list, 30, 1);
  auto first = sink.stats();
  EXPECT_EQ(first.state, "Starting");
  EXPECT_EQ(first.id, 7);
  EXPECT_EQ(first.tag, 3);
  EXPECT_EQ(first.lossPct, -1);
  EXPECT_EQ(first.rttMs, -1);
  sink.start();
  ASSERT_TRUE(pollUntil([&] { return sink.stats().state == "Running"; }));
  pushVideo(sink, 0, true, 125000);
  ASSERT_TRUE(pollUntil([&] { return sink.stats().bytes == 125000; }));
  clock.advance(500'000);
  EXPECT_EQ(sink.stats().kbps, 0);  // within a second: the previous rate
  clock.advance(500'000);
  EXPECT_DOUBLE_EQ(sink.stats().kbps, 1000);
  sink.finish();
  sink.join();
}
