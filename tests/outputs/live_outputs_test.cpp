// The outputs against real peers on loopback: an RTMP server (nginx with
// the RTMP module, started by rtmp_loopback.sh), srt-live-transmit in both
// directions, the HTTP server's LAN HLS folder read with curl, and ffprobe
// on the External output's UDP stream. Pictures come from a synthetic
// compositor (flat frames of changing brightness) and a tone in every tap.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <cstdlib>

#include "app/store.h"
#include "net/http/http_server.h"
#include "net/http/route_registry.h"
#include "net/xml_state.h"
#include "outputs/enc/secrets.h"
#include "outputs/manager/outputs.h"
#include "session_helpers.h"
#include "state/api_error.h"
#include "synthetic_feed.h"
#include "test_support.h"

using brv::Outputs;
using brv::Store;

namespace {

// The shell exits with 0 when it finds the tool. A shell that cannot start gives a negative
// result, which also reads as missing.
bool have(const char* tool) { return QProcess::execute("sh", {"-c", QString("command -v %1 >/dev/null").arg(tool)}) == 0; }

// "codec,width,height" lines of ffprobe for a file or URL.
QString probe(const QString& target, int timeoutMs = 15000) {
  // Blocks until ffprobe ends or the time is up. After a timeout the result is what was written so
  // far, often nothing, and the callers' `contains` checks then fail.
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0", target});
  p.waitForFinished(timeoutMs);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Matches a part of any line the log holds, including lines from earlier steps, so a text waited
// for must not have been logged before.
bool logged(const std::string& text) {
  const auto& log = Outputs::get().log();
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Gives the connection 200 ms. The socket closes on return, so this can be polled until a server
// listens.
bool tcpOpen(int port) {
  QTcpSocket s;
  s.connectToHost("127.0.0.1", static_cast<quint16>(port));
  return s.waitForConnected(200);
}

// The feed supplies pictures and sound to the shared Outputs object while `run` is active. Its
// callback ends the run early by returning true; otherwise the time limit does, so the tests check
// the result again after each run.
class LiveOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Either variable is enough, as the two ctest entries set different ones. TearDown runs after
    // a skip too, so its stop calls must also work with nothing started.
    if (!std::getenv("BRV_TEST_LIVE") && !std::getenv("BRV_TEST_NGINX_PREFIX"))
      GTEST_SKIP() << "outside checks: run by the ctest entries outputs.live_loopback and outputs.rtmp_loopback";
    brv::enc::installLogMask();
    // Matches the 25 pictures a second that the tests ask of the feed.
    Store::get().settings.display.frameRate = "PAL 25p";
    Store::get().production.outputStatus = {};
  }
  void TearDown() override {
    auto& o = Outputs::get();
    o.stopStreaming(std::nullopt);
    o.stopSrt(std::nullopt);
    o.stopExternal();
    // Stopping goes on after the stop calls return. The wait keeps a closing output from reaching
    // into the next test, and the feed is still alive here because members are destroyed after
    // TearDown.
    brv::test::waitFor([&] { return o.stopping().empty(); }, 8000);
  }
  brv::test::SyntheticFeed feed{Outputs::get()};
};

}  // namespace

// Streams to a local server, kills and restarts that server to force a reconnect, and then
// searches everything the outputs wrote for the stream key.
TEST_F(LiveOutputs, RtmpToNginxWithReconnect) {
  const char* prefix = std::getenv("BRV_TEST_NGINX_PREFIX");
  if (!prefix) GTEST_SKIP() << "run by rtmp_loopback.sh";
  const QStringList nginxArgs = {"-p", prefix, "-c", QString(prefix) + "/nginx.conf"};
  auto nginx = std::make_unique<QProcess>();
  nginx->start("nginx", nginxArgs);
  ASSERT_TRUE(nginx->waitForStarted());
  // A started process need not be listening yet. 1935 is RTMP's default port, which the address
  // below leaves out.
  ASSERT_TRUE(brv::test::pollUntil([] { return tcpOpen(1935); }, 5000));

  // Capturing begins before the stream starts, so the start message and whatever is written until
  // the stop are searched for the key.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  brv::StreamDestination d;
  d.destination = "Custom RTMP Server";
  d.url = "rtmp://127.0.0.1/live";
  d.key = "sekret-7";
  d.hwEncoder = false;
  d.useStream1Quality = false;
  Store::get().production.streamingDestinations = {d};
  auto& o = Outputs::get();
  o.startStreaming(std::nullopt);
  ASSERT_EQ(o.entriesOf("stream").size(), 1u);
  // The shown target has the key masked, while ffprobe below needs the real one to read the
  // stream.
  EXPECT_EQ(o.entriesOf("stream")[0]->target, "rtmp://127.0.0.1/live/****");

  QProcess ffprobe;
  ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0",
                            "rtmp://127.0.0.1/live/sekret-7"});
  // Counts on through all three runs. With one callback per picture, every 12th is a health check
  // about each 0.48 s (12 / 25).
  int frames = 0;
  feed.run(15000, 25, [&] {
    if (++frames % 12 == 0) o.checkHealth();
    return ffprobe.state() == QProcess::NotRunning;
  });
  const QString probed = QString::fromUtf8(ffprobe.readAllStandardOutput());
  EXPECT_TRUE(probed.contains("h264,1280,720")) << probed.toStdString();
  EXPECT_TRUE(probed.contains("aac")) << probed.toStdString();

  // The server goes away and comes back.
  nginx->kill();
  // The old server must be gone before a new one can take the same port.
  nginx->waitForFinished();
  feed.run(20000, 25, [&] {
    if (++frames % 12 == 0) o.checkHealth();
    return logged("Stream 1: the connection is lost, reconnecting");
  });
  EXPECT_TRUE(logged("Stream 1: the connection is lost, reconnecting"));
  // A controller reading the state sees the stream still on and retrying.
  const auto reads = [](const char* text) {
    return brv::net::stateToXml().find(text) != std::string::npos;
  };
  // The two elements are matched as one text, so their order counts as well as their values: a
  // lost connection must not report the stream as off.
  EXPECT_TRUE(
      reads("<streaming>True</streaming><streamingReconnecting>True</streamingReconnecting>"));
  nginx = std::make_unique<QProcess>();
  nginx->start("nginx", nginxArgs);
  ASSERT_TRUE(nginx->waitForStarted());
  feed.run(20000, 25, [&] {
    if (++frames % 12 == 0) o.checkHealth();
    return logged("Stream 1: connected again");
  });
  EXPECT_TRUE(logged("Stream 1: connected again"));
  EXPECT_TRUE(
      reads("<streaming>True</streaming><streamingReconnecting>False</streamingReconnecting>"));
  // Taken before the stop, while the stream still has figures to report.
  const std::string stats = o.statsJson().toStdString() + o.statsLines();
  o.stopStreaming(std::nullopt);
  brv::test::waitFor([&] { return o.stopping().empty(); }, 8000);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  nginx->kill();
  nginx->waitForFinished();
  std::string log;
  for (const auto& l : o.log()) log += l + "\n";
  for (const std::string* text : std::initializer_list<const std::string*>{&out, &err, &stats, &log}) EXPECT_EQ(text->find("sekret-7"), std::string::npos) << *text;
  // Also proves that the capture worked: an empty one would pass the search for the key above.
  EXPECT_NE(out.find("[outputs] Stream 1: streaming to rtmp://127.0.0.1/live/****"), std::string::npos) << out;
}

// Runs both slots with each sending method, so four streams in all. The receiver takes the
// opposite role to the slot: it listens for the Caller and calls the Listener.
TEST_F(LiveOutputs, SrtBothMethodsBothDirections) {
  if (!have("srt-live-transmit")) GTEST_SKIP() << "srt-live-transmit missing";
  auto& slots = Store::get().settings.outputs.slots;
  slots.assign(2, brv::OutputSlot{});
  for (auto& s : slots) {
    s.resolution = "HD720";
    s.srtSettings.hwEncoder = false;
    s.srtSettings.latency = 120;
  }
  // Ports the kernel hands out now, not fixed ones: another run of these
  // tests beside this one (a second make test) would hold those.
  const auto unusedUdpPort = [] {
    // Port 0 lets the kernel choose. The socket closes on return, so the number is free but not
    // reserved, and a second call can get the same one again.
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return static_cast<int>(socket.localPort());
  };
  const int callerPort = unusedUdpPort();
  int listenerPort = unusedUdpPort();
  while (listenerPort == callerPort) listenerPort = unusedUdpPort();
  const QString caller = QString::number(callerPort), listener = QString::number(listenerPort);
  slots[0].srtSettings.type = "Caller";
  slots[0].srtSettings.hostname = "127.0.0.1";
  slots[0].srtSettings.port = callerPort;
  slots[1].srtSettings.type = "Listener";
  slots[1].srtSettings.hostname = "127.0.0.1";
  slots[1].srtSettings.port = listenerPort;
  auto& o = Outputs::get();
  for (const char* method : {"ffmpeg", "libsrt"}) {
    qputenv("BRV_SRT_METHOD", method);
    // Without this check, a method that was not taken up would make both rounds test the same
    // sender.
    ASSERT_EQ(Outputs::srtMethod(), method);
    for (int slot : {0, 1}) {
      QProcess receiver;
      // The receiver starts first here, so the calling output finds somebody listening.
      if (slot == 0)
        receiver.start("srt-live-transmit",
                       {"-q", "srt://:" + caller + "?mode=listener", "file://con"});
      QByteArray ts;
      o.startSrt(slot);
      if (slot == 1) {
        EXPECT_TRUE(logged("SRT Output 2: listening without a pass phrase"));
        // Gives the listening output 300 ms to open its port before the receiver calls it.
        feed.run(300, 25);
        receiver.start("srt-live-transmit", {"-q", "srt://127.0.0.1:" + listener, "file://con"});
      }
      ASSERT_TRUE(receiver.waitForStarted());
      // At least 2.5 s of stream, then until the received stream holds both
      // pictures and sound: on a loaded machine the receiver can take
      // seconds to connect.
      QTemporaryDir dir;
      QElapsedTimer running;
      running.start();
      qint64 probedAt = 0;
      feed.run(30000, 25, [&] {
        // Read at every callback, even when no probe is due, so that the received bytes keep being
        // collected.
        ts += receiver.readAllStandardOutput();
        // The first probe comes at 2.5 s and the next at least 1 s after the start of the one
        // before, as each rewrites the file and reads it from the beginning.
        if (running.elapsed() < 2500 || running.elapsed() - probedAt < 1000) return false;
        probedAt = running.elapsed();
        brv::test::writeFile(dir.filePath("a.ts"), ts);
        const QString got = probe(dir.filePath("a.ts"));
        return got.contains("h264,1280,720") && got.contains("aac");
      });
      o.stopSrt(slot);
      brv::test::waitFor([&] { return o.stopping().empty(); }, 8000);
      receiver.kill();
      receiver.waitForFinished();
      // Collects what arrived after the last callback, then probes once more, since the run may
      // have ended at its time limit.
      ts += receiver.readAllStandardOutput();
      brv::test::writeFile(dir.filePath("a.ts"), ts);
      const QString probed = probe(dir.filePath("a.ts"));
      EXPECT_TRUE(probed.contains("h264,1280,720")) << method << " slot " << slot << ": " << probed.toStdString();
      EXPECT_TRUE(probed.contains("aac")) << method << " slot " << slot;
    }
    // Only the libsrt method adds its name to the line.
    EXPECT_TRUE(logged("SRT Output 1: srt://127.0.0.1:" + caller.toStdString() + " (Caller)" +
                       (std::string(method) == "libsrt" ? " via libsrt" : "")));
  }
  // The environment belongs to the whole process, so later tests would otherwise keep the last
  // method.
  qunsetenv("BRV_SRT_METHOD");
}

TEST_F(LiveOutputs, LiveLanServedOverHttp) {
  if (!have("curl")) GTEST_SKIP() << "curl missing";
  QTemporaryDir lan, web;
  auto& o = Outputs::get();
  // The hook holds a reference to the local directory but lives in the shared object, so it is
  // cleared at the end.
  o.hooks.liveLanDir = [&] { return lan.path().toStdString(); };
  brv::HttpRouteRegistry::freeze();
  brv::net::HttpServer server;
  brv::WebSettings web_;
  QTcpSocket probeSocket;
  // Tries ports 47300 to 47399 until the server runs, so one that is taken does not fail the test.
  for (int port = 47300; port < 47400 && !server.isRunning(); ++port) {
    web_.port = port;
    QString error;
    server.start(web_, web.path(), lan.path(), &error);
  }
  ASSERT_TRUE(server.isRunning());
  brv::StreamDestination d;
  d.destination = "LiveLAN";
  d.hwEncoder = false;
  Store::get().production.streamingDestinations = {d};
  o.startStreaming(0);
  const QString base = QString("http://127.0.0.1:%1/livelan/hls/").arg(server.port());
  // It streams until the playlist lists a segment and the newest one read
  // back holds pictures and sound: a loaded machine's encoder takes seconds
  // longer for its first segments, and the oldest listed may go meanwhile.
  QTemporaryDir out;
  QProcess curl;
  // Remembers what the last curl was sent for, since one process serves both requests. A playlist
  // with names leads to a segment; whatever fails or is incomplete leads back to the playlist.
  enum class Asked { Nothing, Playlist, Segment } asked = Asked::Nothing;
  QString playlist, probed;
  QStringList names;
  QElapsedTimer streaming;
  streaming.start();
  qint64 askedAt = 0;
  feed.run(90000, 25, [&] {
    // The 500 ms count from the last playlist request. Asking for a segment leaves `askedAt`
    // alone, so its answer is usually handled as soon as curl ends.
    if (curl.state() != QProcess::NotRunning || streaming.elapsed() - askedAt < 500) return false;
    if (asked == Asked::Playlist && curl.exitCode() == 0) {
      playlist = QString::fromUtf8(curl.readAllStandardOutput());
      names.clear();
      for (auto it = QRegularExpression("seg\\d{5}\\.ts").globalMatch(playlist); it.hasNext();)
        names << it.next().captured();
      if (!names.isEmpty()) {
        // With -f an HTTP error gives a nonzero exit code, so a segment that has gone meanwhile is
        // not probed and a fresh playlist is fetched.
        curl.start("curl", {"-sf", "-o", out.filePath("s.ts"), base + names.last()});
        asked = Asked::Segment;
        return false;
      }
    } else if (asked == Asked::Segment && curl.exitCode() == 0) {
      probed = probe(out.filePath("s.ts"));
      if (probed.contains("h264") && probed.contains("aac")) return true;
    }
    curl.start("curl", {"-sf", base + "index.m3u8"});
    asked = Asked::Playlist;
    askedAt = streaming.elapsed();
    return false;
  });
  EXPECT_GE(names.size(), 1) << playlist.toStdString();
  // The playlist must stay a short window of the newest segments, and the missing end mark tells
  // players that the stream goes on.
  EXPECT_LE(names.size(), 6);
  EXPECT_FALSE(playlist.contains("#EXT-X-ENDLIST"));
  EXPECT_TRUE(probed.contains("h264,1280,720")) << probed.toStdString();
  EXPECT_TRUE(probed.contains("aac")) << probed.toStdString();
  o.stopStreaming(std::nullopt);
  brv::test::waitFor([&] { return o.stopping().empty(); }, 8000);
  server.stop();
  o.hooks.liveLanDir = nullptr;
}

TEST_F(LiveOutputs, ExternalOneReadByFfprobe) {
  Store::get().settings.external.outputs.assign(1, brv::ExternalOutput{});
  auto& e = Store::get().settings.external.outputs[0];
  e.udp = true;
  e.useStreaming = false;
  e.size = "640x360";
  e.frameRate = "PAL 25p";
  auto& o = Outputs::get();
  QProcess ffprobe;
  // The reader starts before the sender because UDP does not keep packets for a reader that comes
  // later. The timeout is in microseconds, so 8000000 is 8 s.
  ffprobe.start("ffprobe",
                {"-v", "error", "-show_entries", "stream=codec_name,profile,width,height", "-of",
                 "csv=p=0", "udp://127.0.0.1:5000?timeout=8000000"});
  ASSERT_TRUE(ffprobe.waitForStarted());
  // Time for ffprobe to open the port before the first packet is sent.
  feed.run(300, 25);
  o.startExternal();
  // Until a probe has found pictures and sound: one that gave up before a
  // loaded machine's encoder sent anything is started again.
  QString probed;
  feed.run(90000, 25, [&] {
    if (ffprobe.state() != QProcess::NotRunning) return false;
    // Replaced by each finished probe, so the checks at the end judge the last one. `arguments()`
    // returns those of the previous start, so the retry is the same command.
    probed = QString::fromUtf8(ffprobe.readAllStandardOutput());
    if (probed.contains("h264") && probed.contains("aac")) return true;
    ffprobe.start("ffprobe", ffprobe.arguments());
    return false;
  });
  // The stream carries the profile it was asked for, not Constrained Baseline.
  EXPECT_TRUE(probed.contains("h264,Main,640,360")) << probed.toStdString();
  EXPECT_TRUE(probed.contains("aac")) << probed.toStdString();
}
