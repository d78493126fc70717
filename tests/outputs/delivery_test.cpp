// Outputs judged by what their destinations took: the rule, a file sink
// whose writes are held (a FIFO nobody reads), and a stream to nginx's RTMP
// module that stops reading while the stream runs. The sinks' clock is moved
// forward by hand, so minutes of a held write take a moment.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "added_lines.h"
#include "app/store.h"
#include "engine/engine_test_support.h"
#include "net/xml_state.h"
#include "outputs/enc/secrets.h"
#include "outputs/enc/sink.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/shortfall.h"
#include "state/output_status.h"
#include "synthetic_feed.h"
#include "test_support.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

using brv::Outputs;
using brv::Store;

namespace {

// Starts Stream 1 to an RTMP server on this machine's `port`.
void streamToLocalRtmp(quint16 port, const std::string& key) {
  brv::StreamDestination d;
  d.destination = "Custom RTMP Server";
  d.url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live";
  d.key = key;
  d.hwEncoder = false;
  d.useStream1Quality = false;
  Store::get().production.streamingDestinations = {d};
  Outputs::get().startStreaming(std::nullopt);
}

// The first sink of the running stream, as it is now.
brv::enc::SinkStats firstStreamSink() {
  const auto entries = Outputs::get().entriesOf("stream");
  const auto stats = entries.empty() ? brv::enc::SessionStats{} : entries[0]->session->stats();
  return stats.sinks.empty() ? brv::enc::SinkStats{} : stats.sinks[0];
}

}  // namespace

TEST(Delivery, TheRuleFailsMostOfTheRunningTimeAndNotABlip) {
  struct Case {
    double ranMs, undeliveredMs;
    bool network;
    std::string said;
  };
  const std::vector<Case> cases = {
      {338'000, 222'000, true, "it reached no one for 00:03:42 of its 00:05:38"},
      {338'000, 222'000, false, "its file did not grow for 00:03:42 of its 00:05:38"},
      {338'000, 169'000, true, ""},  // half, not more
      {15'000, 9'900, true, ""},     // most of a short run, but a blip
      {15'000, 10'000, true, "it reached no one for 00:00:10 of its 00:00:15"},
      {3'600'000, 0, true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(brv::out::deliveryShortfall({c.ranMs, c.undeliveredMs, c.network}), c.said)
        << c.ranMs << " " << c.undeliveredMs;
}

// At an output's end its destination is judged over the time the end line
// gives, "(00:00:30, …): it reached no one for 00:00:26 of its 00:00:30",
// never over a second span of the destination's own; a listener's wait too.
TEST(Delivery, AnEndedOutputsDestinationIsToldOverTheOutputsTime) {
  using brv::out::Delivery;
  using brv::out::overOutputRun;
  EXPECT_EQ(brv::out::deliveryShortfall(overOutputRun({29'000, 25'000, true}, 30'000)),
            "it reached no one for 00:00:26 of its 00:00:30");
  EXPECT_EQ(brv::out::noCaller(overOutputRun({5'400, 5'400, true, false, "", true}, 6'200)),
            "no caller reached it in 00:00:06");
  // A destination whose own clock ran longer keeps its own figures.
  EXPECT_EQ(brv::out::deliveryShortfall(overOutputRun({338'000, 222'000, true}, 20'000)),
            "it reached no one for 00:03:42 of its 00:05:38");
}

// A destination that refused every try fails however short the run, with
// its refusal; one still connecting when stopped, or a listener that no
// caller reached, is not failed by it.
TEST(Delivery, ADestinationNeverReachedFailsWithItsRefusal) {
  using brv::out::Delivery;
  const std::string refused = "Unable to open rtmp://127.0.0.1:9/live/****: Connection refused";
  struct Case {
    Delivery d;
    std::string said, noCaller;
  };
  const std::vector<Case> cases = {
      {{2'000, 2'000, true, false, refused}, "it reached no one: " + refused, ""},
      {{2'000, 2'000, false, false, "Permission denied"},
       "its file was never opened: Permission denied",
       ""},
      {{2'000, 2'000, true, false, ""}, "", ""},        // still connecting
      {{2'000, 0, true, true, "Broken pipe"}, "", ""},  // reached, then lost
      {{6'000, 6'000, true, false, "", true}, "", "no caller reached it in 00:00:06"},
      {{6'000, 6'000, true, false, "SRT bind failed: Address in use", true},
       "it reached no one: SRT bind failed: Address in use",
       ""},
      {{6'000, 1'000, true, true, "", true}, "", ""},  // a caller came
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brv::out::deliveryShortfall(c.d), c.said) << c.d.refusal;
    EXPECT_EQ(brv::out::noCaller(c.d), c.noCaller) << c.d.refusal;
  }
}

// A file sink whose writes are held counts the time held as time its file
// did not grow, and its file grows again when the reader comes back.
TEST(Delivery, AFileSinkCountsItsHeldWrites) {
  QTemporaryDir dir;
  const std::string fifo = dir.filePath("held.ts").toStdString();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The read end is open (so the sink's open does not wait) but unread.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  AVCodecParameters* params = avcodec_parameters_alloc();
  params->codec_type = AVMEDIA_TYPE_VIDEO;
  params->codec_id = AV_CODEC_ID_H264;
  params->width = 320;
  params->height = 240;
  brv::enc::StreamDesc video{params, AVRational{1, 25}, true};
  brv::enc::SinkSpec setup;
  setup.url = fifo;
  setup.format = "mpegts";
  setup.maxLatencySeconds = 0;
  setup.label = setup.target = fifo;
  {
    brv::enc::Sink sink(1, setup, {video}, 25, 1);
    sink.start();
    AVPacket* packet = av_packet_alloc();
    // Far more than the pipe holds: the writer is held on one of them.
    for (int i = 0; i < 100; ++i) {
      // Bytes of their own for each: the sink holds the packets pushed
      // before, and when it lets one go is counted inside FFmpeg.
      av_packet_unref(packet);
      av_new_packet(packet, 4096);
      std::fill(packet->data, packet->data + 4096, std::uint8_t{0x5a});
      packet->data[0] = packet->data[1] = packet->data[2] = 0;
      packet->data[3] = 1;
      packet->pts = packet->dts = i;
      packet->flags = i % 25 == 0 ? AV_PKT_FLAG_KEY : 0;
      packet->data[4] = i % 25 == 0 ? 0x65 : 0x41;
      sink.push(packet, 0, 1, 25);
    }
    av_packet_free(&packet);
    ASSERT_TRUE(brv::test::waitFor([&] { return sink.stats().bytes > 0; }));
    const auto held = [&] {
      const std::int64_t before = sink.stats().bytes;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.stats().bytes == before;
    };
    ASSERT_TRUE(brv::test::waitFor(held, 10000));
    brv::enc::Sink::advanceClockForTesting(120'000'000);
    EXPECT_EQ(sink.stats().state, "Stalled");
    EXPECT_GE(sink.stats().undeliveredMs, 120'000);
    // The reader drains the pipe: the writes go on and the sink ends.
    sink.finish();
    std::vector<char> buffer(65536);
    const bool ended = brv::test::waitFor(
        [&] {
          while (read(reader, buffer.data(), buffer.size()) > 0) {
          }
          return sink.done();
        },
        10000);
    ASSERT_TRUE(ended);
    sink.join();
    const brv::enc::SinkStats s = sink.stats();
    EXPECT_EQ(s.bytes, 100 * 4096);
    EXPECT_GE(s.undeliveredMs, 120'000);
    EXPECT_LE(s.undeliveredMs, s.ranMs);
    EXPECT_EQ(brv::out::deliveryShortfall({s.ranMs, s.undeliveredMs, s.network})
                  .rfind("its file did not grow for 00:02:0", 0),
              0u)
        << s.ranMs << " " << s.undeliveredMs;
  }
  close(reader);
  avcodec_parameters_free(&params);
}

// A recording whose file stops growing (its writes held: a FIFO nobody
// reads stands in for a disk that hangs) ends failed with how long, in the
// state and the log.
TEST(Delivery, ARecordingWhoseFileStoppedGrowingEndsFailed) {
  // What this test's outputs log, not what earlier ones left in the log.
  const brv::test::AddedLines added(Outputs::get());
  Store::get().production.outputStatus = {};
  QTemporaryDir dir;
  const std::string fifo = dir.filePath("held.wav").toStdString();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);
  auto& o = Outputs::get();
  brv::test::SyntheticFeed feed{o};
  brv::enc::VideoSpec video;
  video.enabled = false;
  brv::enc::AudioSpec audio;
  audio.codec = "pcm_s16le";
  audio.bitrateKbps = 0;
  brv::enc::SinkSpec sink;
  sink.url = sink.target = fifo;
  sink.format = "wav";
  sink.label = "Recording";
  const auto entry = o.createSession("record", 0, "Recording", video, audio, "Master", {}, {sink});
  entry->file = fifo;
  const auto stats = [&] {
    const auto s = entry->session->stats();
    return s.sinks.empty() ? brv::enc::SinkStats{} : s.sinks[0];
  };
  // Until its writer is seen held.
  feed.run(30000, 25, [&] { return stats().state == "Stalled"; });
  ASSERT_EQ(stats().state, "Stalled");
  brv::enc::Sink::advanceClockForTesting(150'000'000);
  o.stopEntry(entry);
  std::vector<char> buffer(65536);
  const bool stopped = brv::test::waitFor(
      [&] {
        while (read(reader, buffer.data(), buffer.size()) > 0) {
        }
        return o.stopping().empty();
      },
      20000);
  close(reader);
  ASSERT_TRUE(stopped);
  const auto& error = Store::get().production.outputStatus.recordingError;
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("its file did not grow for 00:02:3", 0), 0u) << *error;
  EXPECT_TRUE(added.has("Recording failed: " + fifo + " (")) << added.text();
  EXPECT_TRUE(added.has("): its file did not grow for 00:02:3")) << added.text();
}

// A stream whose listener stops reading: the status shows the connection
// down while it runs, and when it stops it ends failed with how long it
// reached no one, in the state, the log and a toast.
TEST(Delivery, AStreamWhoseListenerStopsReadingEndsFailed) {
  // What this test's outputs log, not what earlier ones left in the log.
  const brv::test::AddedLines added(Outputs::get());
  const char* module = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
  if (QProcess::execute("sh", {"-c", "command -v nginx >/dev/null"}) != 0 || !QFile::exists(module))
    GTEST_SKIP() << "nginx or its RTMP module is missing";
  brv::enc::installLogMask();
  Store::get().settings.display.frameRate = "PAL 25p";
  Store::get().production.outputStatus = {};
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("logs"));
  quint16 port = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
  }
  ASSERT_TRUE(brv::test::writeFile(
      dir.filePath("nginx.conf"),
      QString("load_module %1;\ndaemon off;\nmaster_process off;\npid %2/nginx.pid;\n"
              "error_log %2/logs/error.log;\nevents {}\nrtmp {\n  server {\n"
              "    listen 127.0.0.1:%3;\n    application live { live on; }\n  }\n}\n")
          .arg(module, dir.path())
          .arg(port)
          .toUtf8()));
  QProcess nginx;
  nginx.start("nginx", {"-p", dir.path(), "-c", dir.filePath("nginx.conf")});
  ASSERT_TRUE(nginx.waitForStarted());
  const auto listening = [&] {
    QTcpSocket s;
    s.connectToHost("127.0.0.1", port);
    return s.waitForConnected(200);
  };
  ASSERT_TRUE(brv::test::waitFor(listening, 10000));

  auto& o = Outputs::get();
  brv::test::SyntheticFeed feed{o};
  std::vector<std::string> toasts;
  o.hooks.toast = [&](const QString& text, int) { toasts.push_back(text.toStdString()); };
  streamToLocalRtmp(port, "held");
  ASSERT_EQ(o.entriesOf("stream").size(), 1u);
  const auto sink = firstStreamSink;
  // Until it runs, and the health check (which also runs on its own
  // timer, and sees a stream still connecting as down) says it is up.
  const auto& status = Store::get().production.outputStatus;
  const auto up = [&] { return !status.streamingDown.empty() && !status.streamingDown[0]; };
  feed.run(20000, 25, [&] {
    o.checkHealth();
    return sink().state == "Running" && sink().bytes > 0 && up();
  });
  ASSERT_GT(sink().bytes, 0);
  ASSERT_TRUE(up());

  // The listener stops reading; the sinks' clock runs faster than the
  // feed's from now on, so a held write is seen as one soon.
  ASSERT_EQ(kill(static_cast<pid_t>(nginx.processId()), SIGSTOP), 0);
  int frames = 0;
  feed.run(90000, 25, [&] {
    brv::enc::Sink::advanceClockForTesting(100'000);
    if (++frames % 5 == 0) o.checkHealth();
    return !status.streamingDown.empty() && status.streamingDown[0];
  });
  ASSERT_TRUE(!status.streamingDown.empty() && status.streamingDown[0]) << sink().state;
  brv::enc::Sink::advanceClockForTesting(240'000'000);
  feed.run(200, 25);
  const brv::test::WarningCapture warnings;
  o.stopStreaming(std::nullopt);
  const bool stopped = brv::test::waitFor([&] { return o.stopping().empty(); }, 20000);
  kill(static_cast<pid_t>(nginx.processId()), SIGCONT);
  nginx.kill();
  nginx.waitForFinished();
  o.hooks.toast = nullptr;
  ASSERT_TRUE(stopped);

  ASSERT_FALSE(status.streamingError.empty());
  EXPECT_EQ(status.streamingError[0].rfind("it reached no one for 00:04:", 0), 0u)
      << status.streamingError[0];
  EXPECT_NE(brv::streamFailures(status).find("Stream 1: it reached no one for 00:04:"),
            std::string::npos);
  EXPECT_NE(brv::net::stateToXml().find("<streaming error=\"Stream 1: it reached no one"),
            std::string::npos);
  EXPECT_TRUE(
      added.has("Stream 1 failed: rtmp://127.0.0.1:" + std::to_string(port) + "/live/**** ("))
      << added.text();
  EXPECT_TRUE(added.has("): it reached no one for 00:04:")) << added.text();
  EXPECT_FALSE(added.has("Stream 1 finished")) << added.text();
  EXPECT_TRUE(warnings.warnings().join("\n").contains("): it reached no one for 00:04:"))
      << "the application's log says it at the warning level";
  EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(), [](const std::string& t) {
    return t.rfind("Stream 1 failed: it reached no one for 00:04:", 0) == 0;
  }));
}

namespace {

// A port of this machine that nothing listens on: bound, then let go.
quint16 closedPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace

// A stream to a port nothing listens on ends failed within seconds, with
// the refusal as its reason, in the log, the state and a toast: not
// finished, and not blamed on the encoder.
TEST(Delivery, AStreamThatNeverConnectedEndsFailedWithTheRefusal) {
  // What this test's outputs log, not what earlier ones left in the log.
  const brv::test::AddedLines added(Outputs::get());
  brv::enc::installLogMask();
  Store::get().settings.display.frameRate = "PAL 25p";
  Store::get().production.outputStatus = {};
  const quint16 port = closedPort();
  ASSERT_NE(port, 0);
  auto& o = Outputs::get();
  brv::test::SyntheticFeed feed{o};
  std::vector<std::string> toasts;
  o.hooks.toast = [&](const QString& text, int) { toasts.push_back(text.toStdString()); };
  streamToLocalRtmp(port, "refused");
  ASSERT_EQ(o.entriesOf("stream").size(), 1u);
  const auto sinkError = [] { return firstStreamSink().error; };
  // Six seconds, and until its first try was refused.
  const auto start = std::chrono::steady_clock::now();
  feed.run(60000, 25, [&] {
    return std::chrono::steady_clock::now() - start >= std::chrono::seconds(6) &&
           !sinkError().empty();
  });
  ASSERT_NE(sinkError(), "");
  o.stopStreaming(std::nullopt);
  const bool stopped = brv::test::waitFor([&] { return o.stopping().empty(); }, 20000);
  o.hooks.toast = nullptr;
  ASSERT_TRUE(stopped);

  const std::string target = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/****";
  const std::string reason = "it reached no one: Unable to open " + target + ": Connection refused";
  EXPECT_TRUE(added.has("Stream 1 failed: " + target + " (")) << added.text();
  EXPECT_TRUE(added.has("): " + reason)) << added.text();
  EXPECT_FALSE(added.has("Stream 1 finished")) << added.text();
  EXPECT_FALSE(added.has("the encoder did not keep up")) << added.text();
  const auto& status = Store::get().production.outputStatus;
  ASSERT_FALSE(status.streamingError.empty());
  EXPECT_EQ(status.streamingError[0], reason);
  EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(),
                          [&](const std::string& t) { return t == "Stream 1 failed: " + reason; }));
}

// An SRT listener that no caller reached ends saying so, not how many
// pictures it wrote.
TEST(Delivery, AnSrtListenerThatNoCallerReachedSaysSo) {
  // What this test's outputs log, not what earlier ones left in the log.
  const brv::test::AddedLines added(Outputs::get());
  auto& o = Outputs::get();
  if (Outputs::srtMethod().empty()) GTEST_SKIP() << "no SRT here";
  Store::get().settings.display.frameRate = "PAL 25p";
  const quint16 port = closedPort();
  ASSERT_NE(port, 0);
  brv::OutputSlot slot;
  slot.srt = true;
  slot.srtSettings.type = "Listener";
  slot.srtSettings.hostname = "127.0.0.1";
  slot.srtSettings.port = port;
  slot.srtSettings.hwEncoder = false;
  auto& slots = Store::get().settings.outputs.slots;
  const auto kept = slots;
  slots = {slot};
  brv::test::SyntheticFeed feed{o};
  o.startSrt(0);
  ASSERT_TRUE(o.active("srt", 0));
  feed.run(2000, 25);
  o.stopSrt(0);
  const bool stopped = brv::test::waitFor([&] { return o.stopping().empty(); }, 20000);
  slots = kept;
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(
      added.has("SRT Output 1 finished: srt://127.0.0.1:" + std::to_string(port) + " (Listener) ("))
      << added.text();
  EXPECT_TRUE(added.has("): no caller reached it in 00:00:0")) << added.text();
  EXPECT_FALSE(added.has("of them were written")) << added.text();
}

#if defined(__SANITIZE_THREAD__)
// For `make tsan` only, which runs it by name and expects its report: the
// stream's sink thread reports a refused connection, which the outputs queue
// to the GUI thread (queueCall); the queued call's log line writes a counter
// unguarded, and the sink thread writes it too once it sees (through a
// relaxed flag, which orders nothing) that the queued call ran. Nothing
// orders the two writes, so ThreadSanitizer must report them, through the
// outputs' own threads and queued call, however the threads' other locks
// happen to be taken.
namespace {
int plantedRefusals = 0;
std::atomic<bool> plantedLogged{false};
}  // namespace

TEST(OutputsTsanPlanted, DISABLED_ACounterTheSinkThreadAndAQueuedErrorWriteIsReported) {
  brv::enc::installLogMask();
  Store::get().settings.display.frameRate = "PAL 25p";
  Store::get().production.outputStatus = {};
  const quint16 port = closedPort();
  ASSERT_NE(port, 0);
  auto& o = Outputs::get();
  brv::test::SyntheticFeed feed{o};
  o.hooks.sessionMade = [](brv::enc::Session& session) {
    session.onError = [report = session.onError](const std::string& message, bool fatal, int tag) {
      report(message, fatal, tag);
      for (int i = 0; i < 500 && !plantedLogged.load(std::memory_order_relaxed); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ++plantedRefusals;
    };
  };
  const QMetaObject::Connection logged =
      QObject::connect(&o, &Outputs::logAdded, [](const QString& line) {
        if (!line.contains("Connection refused") || plantedLogged.load(std::memory_order_relaxed))
          return;
        ++plantedRefusals;
        plantedLogged.store(true, std::memory_order_relaxed);
      });
  streamToLocalRtmp(port, "planted");
  feed.run(20000, 25, [] { return plantedLogged.load(std::memory_order_relaxed); });
  o.stopStreaming(std::nullopt);
  EXPECT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }, 20000));
  QObject::disconnect(logged);
  o.hooks.sessionMade = nullptr;
  EXPECT_TRUE(plantedLogged.load(std::memory_order_relaxed));
}
#endif
