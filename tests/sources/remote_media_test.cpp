// What the media reader opens for a remote caller's input: every address a
// demuxer opens from the first one (a playlist's segments, a concat list's
// files) is held to the remote callers' rule where it is opened, and a
// loopback service a playlist names sees no request.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netdb.h>
#include <sys/mount.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/host_lookup.h"
#include "media_test_support.h"
#include "page_server.h"
#include "path_flipper.h"
#include "rtsp_server.h"
#include "sources/media/media_address.h"
#include "sources/media/media_source.h"
#include "sources/media/remote_media.h"
#include "sources_test_support.h"
#include "test_support.h"

namespace brv {
namespace {

std::string fileText(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Opens `url` as the media reader opens a remote caller's address (`rule`
// set) or the operator's, and reads it to its end; the number of packets it
// read.
// `whitelist` replaces the protocols the reader allows.
int packetsRead(const std::string& url, const RemoteMediaRule* rule,
                const char* whitelist = nullptr) {
  AVFormatContext* format = avformat_alloc_context();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist",
              whitelist ? whitelist
              : rule    ? kRemoteMediaProtocols
                        : kMediaProtocolWhitelist,
              0);
  if (rule) checkEveryOpen(format, rule, &options);
  const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return 0;
  int packets = 0;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    ++packets;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return packets;
}

// A loopback HTTP server that keeps each connection open for further
// requests, as most servers do; it counts the connections it accepted.
class KeepAliveServer {
 public:
  explicit KeepAliveServer(test::Pages pages) : pages_(std::move(pages)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(fd_, 8) != 0) return;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
    accepting_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
        serving_.emplace_back([this, client] { serve(client); });
      }
    });
  }
  ~KeepAliveServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (accepting_.joinable()) accepting_.join();
    std::lock_guard lock(mutex_);
    for (int client : clients_) ::shutdown(client, SHUT_RDWR);
    for (std::thread& t : serving_) t.join();
    for (int client : clients_) ::close(client);
  }
  int port() const { return port_; }
  std::size_t connections() {
    std::lock_guard lock(mutex_);
    return clients_.size();
  }

 private:
  void serve(int client) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const std::size_t end = pending.find("\r\n\r\n");
      if (end == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        pending.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      const std::string line = pending.substr(0, pending.find("\r\n"));
      pending.erase(0, end + 4);
      const std::size_t start = line.find(' ') + 1;
      const auto page = pages_.find(line.substr(start, line.find(' ', start) - start));
      const std::string body = page == pages_.end() ? std::string() : page->second;
      const std::string reply = std::string("HTTP/1.1 ") +
                                (page == pages_.end() ? "404 Not Found" : "200 OK") +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: keep-alive\r\n\r\n" + body;
      if (::send(client, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
    }
  }

  test::Pages pages_;
  int fd_ = -1;
  int port_ = 0;
  std::thread accepting_;
  std::mutex mutex_;
  std::vector<int> clients_;
  std::vector<std::thread> serving_;
};

class RemoteMedia : public ::testing::Test {
 protected:
  // Names resolve to nothing here: the test asks no name server.
  void SetUp() override {
    setHostResolverForTests([](const QString&) { return QList<QHostAddress>{}; });
  }
  void TearDown() override { setHostResolverForTests({}); }
};

TEST_F(RemoteMedia, EachNestedAddressIsJudgedByTheRule) {
  const QString folder = test::tempFolder() + "/remote-media";
  QDir().mkpath(folder);
  const QString clip = folder + "/clip.ts";
  {
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  RemoteMediaRule rule;
  rule.addresses.localAddresses = {"127.0.0.1:3000"};
  rule.folders = {folder};
  RemoteMediaRule network = rule;
  network.folders.clear();
  struct Case {
    std::string url;
    const RemoteMediaRule& rule;
    bool refused;
  } cases[] = {
      // Other machines, plain or wrapped for a playlist's encrypted segment.
      {"http://10.0.0.5/seg.ts", network, false},
      {"https://example.com/a.m3u8", network, false},
      {"crypto+http://10.0.0.5/seg.ts", network, false},
      {"rtmp://10.0.0.5/live/key", network, false},
      {"srt://10.0.0.5:9000?mode=caller", network, false},
      // This machine, unless the settings list the port.
      {"http://127.0.0.1:8000/x.ts", network, true},
      {"crypto+http://127.0.0.1:8000/x.ts", network, true},
      {"http://[::ffff:127.0.0.1]:8000/", network, true},
      {"http://[::ffff:0.0.0.0]:8000/", network, true},
      {"http://[::]:8000/", network, true},
      {"http://0.0.0.0:8000/", network, true},
      {"tcp://localhost:8000", network, true},
      {"udp://@:1234", network, true},
      {"http://127.0.0.1:3000/ok.ts", network, false},
      // Files: only in the rule's folders, never from a network address.
      {clip.toStdString(), rule, false},
      {"file://" + clip.toStdString(), rule, false},
      {"crypto:" + clip.toStdString(), rule, false},
      {clip.toStdString(), network, true},
      {"file:///etc/passwd", rule, true},
      {"/etc/passwd", rule, true},
      {"file:" + folder.toStdString() + "/../clip.ts", rule, true},
      // Protocols that wrap others or reach this machine's own sockets.
      {"concat:" + clip.toStdString() + "|" + clip.toStdString(), rule, true},
      {"subfile,,0,10,:" + clip.toStdString(), rule, true},
      {"tee:" + clip.toStdString(), rule, true},
      {"pipe:0", rule, true},
      {"fd:3", rule, true},
      {"data:video/mp2t;base64,AAAA", rule, true},
      {"unix:///run/dbus/system_bus_socket", rule, true},
      {"hls+http://10.0.0.5/pl.m3u8", network, true},
      {"cache:http://10.0.0.5/x.ts", network, true},
      {"async:http://10.0.0.5/x.ts", network, true},
      {"ftp://10.0.0.5/x.ts", network, true},
      {"gopher://10.0.0.5/", network, true},
      {"", network, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!remoteMediaRefusal(c.url, c.rule).isEmpty(), c.refused)
        << c.url << ": " << remoteMediaRefusal(c.url, c.rule).toStdString();
}

// A playlist from an address a remote caller may open lists a file outside
// its folders and a loopback service: the operator's reader plays both, a
// remote caller's opens neither, and the service sees no request.
TEST_F(RemoteMedia, APlaylistLeadsNowhereARemoteCallerMayNotGo) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string segment = test::mediaFixture(
      "remote-segment.ts",
      {"-f", "lavfi", "-i", "testsrc=d=1:s=64x48:r=10", "-c:v", "mpeg2video", "-f", "mpegts"});
  ASSERT_FALSE(segment.empty());
  test::PageServer canary(test::Pages{{"/x.ts", fileText(segment)}});
  const std::string playlist =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
      "#EXTINF:1.0,\nfile://" +
      segment + "\n#EXTINF:1.0,\nhttp://127.0.0.1:" + std::to_string(canary.port()) +
      "/x.ts\n#EXT-X-ENDLIST\n";
  // Its own playlist, whose segment it serves itself, plays.
  const std::string own =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg.ts\n#EXT-X-ENDLIST\n";
  test::PageServer lan(
      test::Pages{{"/pl.m3u8", playlist},
                  {"/moved.ts", "-> http://127.0.0.1:" + std::to_string(canary.port()) + "/x.ts"},
                  {"/own.m3u8", own},
                  {"/seg.ts", fileText(segment)}});
  // The playlist's server stands in for a machine of the LAN: the rule
  // lists its port.
  RemoteMediaRule rule;
  rule.addresses.localAddresses = {"127.0.0.1:" + std::to_string(lan.port())};
  rule.folders = {test::tempFolder() + "/remote-media-none"};
  const std::string lanAddress = "http://127.0.0.1:" + std::to_string(lan.port());

  // A playlist, and a redirect the server answers with.
  for (const char* path : {"/pl.m3u8", "/moved.ts"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(packetsRead(lanAddress + path, &rule), 0);
    EXPECT_TRUE(canary.requests().empty());
  }
  EXPECT_EQ(lan.requests().size(), 2u);
  EXPECT_GT(packetsRead(lanAddress + "/own.m3u8", &rule), 0);
  EXPECT_EQ(lan.requests().size(), 4u);

  // The operator's reader, the fixture's proof: the segments play.
  for (const char* path : {"/pl.m3u8", "/moved.ts"}) {
    SCOPED_TRACE(path);
    EXPECT_GT(packetsRead(lanAddress + path, nullptr), 0);
  }
  EXPECT_EQ(canary.requests().size(), 2u);
}

// A refused address is logged without its login, keys or tokens, the
// first address and a playlist's segment alike.
TEST_F(RemoteMedia, ARefusedAddressIsLoggedMasked) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string secret = "http://u:pa@ss-secret-61@127.0.0.1:9/x.ts?X-Amz-Signature=secret-62";
  test::PageServer lan(test::Pages{
      {"/pl.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + secret +
                       "\n#EXT-X-ENDLIST\n"}});
  RemoteMediaRule rule;
  rule.addresses.localAddresses = {"127.0.0.1:" + std::to_string(lan.port())};
  for (const std::string& url :
       {secret, "http://127.0.0.1:" + std::to_string(lan.port()) + "/pl.m3u8"}) {
    SCOPED_TRACE(url);
    test::WarningLog log;
    EXPECT_EQ(packetsRead(url, &rule), 0);
    const QString all = log.all().join('\n');
    EXPECT_FALSE(all.contains("secret-6")) << all.toStdString();
    EXPECT_GE(log.count("http://***@127.0.0.1:9/x.ts?X-Amz-Signature=***"), 1) << all.toStdString();
  }
}

// Each of the reader's defences holds by itself: the protocols a remote
// caller's network address may use leave out files, whatever the check of
// each open says; a variant playlist, and a segment the server redirects,
// are judged as they open like any segment; and each segment opens anew,
// so none is fetched over a connection opened for the one before it.
TEST_F(RemoteMedia, EachDefenceHoldsByItself) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string segment = test::mediaFixture(
      "remote-segment.ts",
      {"-f", "lavfi", "-i", "testsrc=d=1:s=64x48:r=10", "-c:v", "mpeg2video", "-f", "mpegts"});
  ASSERT_FALSE(segment.empty());
  const std::string media = fileText(segment);
  const auto playlist = [](const std::vector<std::string>& segments) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
    for (const std::string& s : segments) text += "#EXTINF:1.0,\n" + s + "\n";
    return text + "#EXT-X-ENDLIST\n";
  };
  test::PageServer canary(test::Pages{{"/x.ts", media}, {"/v.m3u8", playlist({"/x.ts"})}});
  const std::string service = "http://127.0.0.1:" + std::to_string(canary.port());
  test::PageServer lan(test::Pages{
      {"/files.m3u8", playlist({"file://" + segment})},
      {"/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n" + service + "/v.m3u8\n"},
      {"/moved.m3u8", playlist({"/moved.ts"})},
      {"/moved.ts", "-> " + service + "/x.ts"},
  });
  RemoteMediaRule rule;
  rule.addresses.localAddresses = {"127.0.0.1:" + std::to_string(lan.port())};
  const std::string lanAddress = "http://127.0.0.1:" + std::to_string(lan.port());

  // The protocols alone, without the check: no file for a network address.
  EXPECT_EQ(packetsRead(lanAddress + "/files.m3u8", nullptr, kRemoteMediaProtocols), 0);
  EXPECT_GT(packetsRead(lanAddress + "/files.m3u8", nullptr, kRemoteMediaFileProtocols), 0);

  // A variant playlist and a redirected segment, into this machine.
  for (const char* path : {"/master.m3u8", "/moved.m3u8"}) {
    SCOPED_TRACE(path);
    const std::size_t before = canary.requests().size();
    EXPECT_EQ(packetsRead(lanAddress + path, &rule), 0);
    EXPECT_EQ(canary.requests().size(), before);
    EXPECT_GT(packetsRead(lanAddress + path, nullptr), 0);  // the operator's: the fixture's proof
    EXPECT_GT(canary.requests().size(), before);
  }
}

// Segments of a server that keeps connections open: a remote caller's
// reader opens each on a connection of its own, where the check of that
// open ran (the operator's reader keeps one connection for them all).
TEST_F(RemoteMedia, EachSegmentOpensAnew) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string segment = test::mediaFixture(
      "remote-segment.ts",
      {"-f", "lavfi", "-i", "testsrc=d=1:s=64x48:r=10", "-c:v", "mpeg2video", "-f", "mpegts"});
  ASSERT_FALSE(segment.empty());
  std::string list = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
  for (int i = 0; i < 3; ++i) list += "#EXTINF:1.0,\n/s" + std::to_string(i) + ".ts\n";
  list += "#EXT-X-ENDLIST\n";
  const std::string media = fileText(segment);
  KeepAliveServer server(
      {{"/pl.m3u8", list}, {"/s0.ts", media}, {"/s1.ts", media}, {"/s2.ts", media}});
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/pl.m3u8";
  RemoteMediaRule rule;
  rule.addresses.localAddresses = {"127.0.0.1:" + std::to_string(server.port())};

  ASSERT_GT(packetsRead(address, nullptr), 0);
  const std::size_t operatorConnections = server.connections();
  EXPECT_LT(operatorConnections, 4u)
      << "the fixture's proof: the operator's reader keeps connections";
  ASSERT_GT(packetsRead(address, &rule), 0);
  EXPECT_EQ(server.connections() - operatorConnections, 4u);  // the playlist and three segments
}

// The reader judges a remote caller's address again at each open: an input
// whose address now names the service is refused before it connects.
TEST_F(RemoteMedia, TheFirstAddressIsJudgedAtEveryOpen) {
  test::PageServer canary(test::Pages{{"/x.ts", "x"}});
  MediaOptions options;
  options.live = true;
  options.url = "http://127.0.0.1:" + std::to_string(canary.port()) + "/x.ts";
  options.remote = RemoteMediaRule{};
  MediaSource source(test::inputOfType("Stream"), options);
  test::InfoLog log;
  log.attach(source);
  source.start();
  const auto info = log.error();
  ASSERT_TRUE(info);
  EXPECT_EQ(*info->error, "Unable to open: the address is one a remote caller may not open");
  EXPECT_TRUE(canary.requests().empty());
}

// A remote caller's stream input at `url`, whose rule lets it reach the
// ports `listed` of this machine (servers standing in for the LAN's); runs
// until `done`.
void openUntil(const std::string& url, const std::vector<int>& listed,
               const std::function<bool()>& done) {
  MediaOptions options;
  options.live = true;
  options.url = url;
  RemoteMediaRule rule;
  for (int port : listed)
    rule.addresses.localAddresses.push_back("127.0.0.1:" + std::to_string(port));
  options.remote = rule;
  MediaSource source(test::inputOfType("Stream"), options);
  source.start();
  EXPECT_TRUE(test::eventually(done, 30000));
}

bool asked(test::RtspServer& server, const std::string& method) {
  const std::vector<std::string> methods = server.methods();
  return std::find(methods.begin(), methods.end(), method) != methods.end();
}

// An RTSP server the rule lets the input reach redirects it into a service
// of this machine, or names that service as the source of its RTP: the
// service sees no request and no datagram.
TEST_F(RemoteMedia, RtspRedirectsAndSourcesStayOutOfThisMachine) {
  test::PageServer canary(test::Pages{});
  test::RtspServer redirecting([&](const std::string&, const std::string&) {
    return "RTSP/1.0 302 Found\r\nLocation: rtsp://127.0.0.1:" + std::to_string(canary.port()) +
           "/cam\r\n";
  });
  // The reader tries again after the refusal: a second OPTIONS.
  openUntil("rtsp://127.0.0.1:" + std::to_string(redirecting.port()) + "/cam", {redirecting.port()},
            [&] { return redirecting.methods().size() >= 2; });
  EXPECT_TRUE(canary.requests().empty());

  test::UdpCanary rtp;
  ASSERT_GT(rtp.port(), 0);
  std::string base;
  test::RtspServer sourcing([&](const std::string& method, const std::string& request) {
    if (method == "OPTIONS")
      return std::string("RTSP/1.0 200 OK\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n");
    if (method == "DESCRIBE") {
      const std::string sdp =
          "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=cam\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
          "m=video 0 RTP/AVP 33\r\na=control:track1\r\n";
      return "RTSP/1.0 200 OK\r\nContent-Base: " + base +
             "/\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) +
             "\r\n\r\n" + sdp;
    }
    if (method == "SETUP") {
      const std::size_t at = request.find("client_port=");
      const std::string client =
          at == std::string::npos
              ? "0-1"
              : request.substr(at + 12, request.find_first_of(";\r", at) - at - 12);
      return "RTSP/1.0 200 OK\r\nSession: 12345678\r\nTransport: RTP/AVP/UDP;unicast;client_port=" +
             client + ";server_port=" + std::to_string(rtp.port()) + "-" +
             std::to_string(rtp.port() + 1) + ";source=127.0.0.1\r\n";
    }
    return std::string("RTSP/1.0 200 OK\r\nSession: 12345678\r\n");
  });
  base = "rtsp://127.0.0.1:" + std::to_string(sourcing.port()) + "/cam";
  // The reader sends its first datagrams as the SETUP is answered, before
  // it asks to PLAY.
  openUntil(base, {sourcing.port()},
            [&] { return asked(sourcing, "PLAY") || rtp.datagrams() > 0; });
  EXPECT_EQ(rtp.datagrams(), 0);
}

// What the process holds in memory, in MiB.
double residentMiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

// An HTTP server on loopback that answers each request with a playlist
// that never ends: entries as fast as the reader takes them.
class EndlessPlaylist {
 public:
  EndlessPlaylist() {
    fd_ = test::boundLoopback(SOCK_STREAM, 0);
    ::listen(fd_, 8);
    port_ = test::boundPort(fd_);
    thread_ = std::thread([this] { serve(); });
  }
  ~EndlessPlaylist() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  // Connections the reader closed, and the most bytes one of them took.
  int closed() const { return closed_; }
  std::int64_t mostSent() const { return mostSent_; }

 private:
  void serve() {
    std::string entries;
    for (int i = 0; i < 4000; ++i) entries += "#EXTINF:1,\nsegment" + std::to_string(i) + ".ts\n";
    while (!stop_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char request[4096];
      ::recv(client, request, sizeof request, 0);
      std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nConnection: "
          "close\r\n\r\n#EXTM3U\n#EXT-X-TARGETDURATION:1\n";
      std::int64_t sent = ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
      // Up to 256 MiB, past any bound a reader should keep.
      while (!stop_ && sent < (256LL << 20)) {
        const ssize_t n = ::send(client, entries.data(), entries.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
        mostSent_ = std::max<std::int64_t>(mostSent_, sent);
      }
      ::close(client);
      ++closed_;
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> closed_{0};
  std::atomic<std::int64_t> mostSent_{0};
  std::thread thread_;
};

// An input of a playlist without end, a remote caller's and the operator's
// own (a camera or server on the network may send it to either): the reader
// keeps no more than the bound of it, and the memory is back once the input
// goes.
TEST_F(RemoteMedia, AnEndlessPlaylistTakesBoundedMemoryAndGivesItBack) {
  for (const bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "a remote caller's input" : "the operator's input");
    EndlessPlaylist server;
    const double before = residentMiB();
    double during = 0;
    {
      MediaOptions options;
      options.live = true;
      options.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/endless.m3u8";
      if (remote) {
        RemoteMediaRule rule;
        rule.addresses.localAddresses = {"127.0.0.1:" + std::to_string(server.port())};
        options.remote = rule;
      }
      MediaSource source(test::inputOfType("Stream"), options);
      test::InfoLog log;
      log.attach(source);
      source.start();
      // Until the server has written its 256 MiB or the reader stopped taking.
      ASSERT_TRUE(test::eventually([&] { return server.closed() > 0; }, 110000));
      during = residentMiB();
      EXPECT_TRUE(log.error(30000));
    }
    const double after = residentMiB();
    std::printf("RSS %.0f MiB before, %.0f while reading (%lld bytes sent), %.0f after\n", before,
                during, static_cast<long long>(server.mostSent()), after);
    EXPECT_LT(server.mostSent(), 3 * kMaxManifestBytes);
    EXPECT_LT(during - before, 64);
    EXPECT_LT(after - before, 32);
  }
}

// Opens `url` as the media reader opens a remote caller's address (`rule`
// set) or the operator's, and closes it again: what avformat_open_input
// answered.
int openResult(const std::string& url, const RemoteMediaRule* rule) {
  AVFormatContext* format = avformat_alloc_context();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist",
              rule ? kRemoteMediaProtocols : kMediaProtocolWhitelist, 0);
  if (rule)
    checkEveryOpen(format, rule, &options);
  else
    boundEveryOpen(format);
  const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened >= 0) avformat_close_input(&format);
  return opened;
}

// The bounds hold for the playlist read so far, not for one read of it: a
// playlist just past either bound, which the reader takes in many reads, is
// refused, and one just below both opens, for a remote caller's input and
// the operator's alike.
TEST_F(RemoteMedia, APlaylistPastABoundIsRefusedOverManyReads) {
  if (!test::haveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  const std::string segment = test::mediaFixture(
      "bound-segment.ts",
      {"-f", "lavfi", "-i", "testsrc=d=1:s=64x48:r=10", "-c:v", "mpeg2video", "-f", "mpegts"});
  ASSERT_FALSE(segment.empty());
  // Tag lines of padding up to `bytes`, then `entries` segments.
  const auto playlist = [](std::int64_t bytes, std::int64_t entries) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n";
    const std::string entry = "#EXTINF:1.0,\nseg.ts\n";
    const std::string end = "#EXT-X-ENDLIST\n";
    const std::int64_t tail = entries * std::int64_t(entry.size()) + std::int64_t(end.size());
    while (std::int64_t(text.size()) + tail < bytes) {
      const std::int64_t room = bytes - tail - std::int64_t(text.size());
      text +=
          "#" + std::string(std::size_t(std::clamp<std::int64_t>(room - 2, 0, 998)), 'p') + "\n";
    }
    for (std::int64_t i = 0; i < entries; ++i) text += entry;
    return text + end;
  };
  test::PageServer server(
      test::Pages{{"/bytes-over.m3u8", playlist(kMaxManifestBytes + 4096, 1)},
                  {"/bytes-under.m3u8", playlist(kMaxManifestBytes - 4096, 1)},
                  {"/entries-over.m3u8", playlist(0, kMaxManifestEntries + 10)},
                  {"/entries-under.m3u8", playlist(0, kMaxManifestEntries - 10)},
                  {"/seg.ts", fileText(segment)}});
  RemoteMediaRule rule;
  rule.addresses.localAddresses = {"127.0.0.1:" + std::to_string(server.port())};
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* path;
    bool refused;
  } cases[] = {{"/bytes-over.m3u8", true},
               {"/bytes-under.m3u8", false},
               {"/entries-over.m3u8", true},
               {"/entries-under.m3u8", false}};
  for (const RemoteMediaRule* given :
       {static_cast<const RemoteMediaRule*>(&rule), static_cast<const RemoteMediaRule*>(nullptr)})
    for (const Case& c : cases) {
      const int opened = openResult(base + c.path, given);
      EXPECT_EQ(opened < 0, c.refused)
          << c.path << (given ? " (remote)" : " (operator)") << ": " << opened;
      if (c.refused) {
        EXPECT_EQ(opened, AVERROR(EFBIG)) << c.path;
      }
    }
}

// The hosts file of the rebinding check below and how its lookups of the
// name fall. An open of the reader looks the name up a few times (its check
// of the address, the demuxer's check of it, the connection's lookup); the
// lookup at `loopAt` of an open answers this machine and the others the
// other machine. The file is set for each lookup as the one before it ends,
// so a lookup the rule does not see (the system's, made apart from the
// rule) reads what the rule's next one would have. `loopAt` moves one on
// with each open, from the first lookup to one past the last the open
// before made: every lookup of an open, and the read just after its last,
// draws this machine in turn.
struct Rebinding {
  std::mutex mutex;
  QString hosts;
  bool on = false;
  int made = 0;  // lookups of the name in this open
  int loopAt = 1;
};
Rebinding& rebinding() {
  static Rebinding* kept = new Rebinding;  // lookups may end after the check
  return *kept;
}
const QByteArray kRebindLan = "10.77.0.9 rebind.test\n";
const QByteArray kRebindLoop = "127.0.0.1 rebind.test\n";  // as long as the LAN line

// Sets the hosts file for the open's next lookup; `r` held.
void setNextRebindAnswer(Rebinding& r) {
  const QByteArray& line = r.made + 1 == r.loopAt ? kRebindLoop : kRebindLan;
  // By name, not a kept descriptor: a lookup ending after the check is
  // over writes nothing (the file is gone) rather than to a reused one.
  const int fd = ::open(r.hosts.toLocal8Bit().constData(), O_WRONLY);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written =
      ::pwrite(fd, line.constData(), static_cast<std::size_t>(line.size()), 0);
  ::close(fd);
}

// Resolves `name` as the system does (on the lookup's worker, which holds
// no remote caller's rule), sets the file for the next lookup and forgets
// the kept answers, so that lookup asks the file again.
QList<QHostAddress> lookUpAndTurn(const QString& name) {
  QList<QHostAddress> found;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answer = nullptr;
  if (::getaddrinfo(name.toLatin1().constData(), nullptr, &hints, &answer) == 0) {
    for (const addrinfo* at = answer; at; at = at->ai_next)
      if (at->ai_addr) found << QHostAddress(at->ai_addr);
    ::freeaddrinfo(answer);
  }
  if (name != QLatin1String("rebind.test")) return found;
  Rebinding& r = rebinding();
  std::lock_guard lock(r.mutex);
  if (!r.on) return found;
  ++r.made;
  setNextRebindAnswer(r);
  setHostResolverForTests(&lookUpAndTurn);
  return found;
}

// An open of the reader ended (it failed, as each does here).
void rebindOpenEnded() {
  Rebinding& r = rebinding();
  std::lock_guard lock(r.mutex);
  r.loopAt = r.loopAt > r.made ? 1 : r.loopAt + 1;
  r.made = 0;
  setNextRebindAnswer(r);
}

// A name that answers another machine and this machine in turn, from a
// hosts file (in a mount and network namespace of its own, where the other
// machine is unreachable) that changes between the lookups of one open:
// over a few reconnections of the reader each of its lookups, and a read
// of the name after them, is answered this machine while the ones before
// it were answered the other. The loopback service the name leads to sees
// no request; a connection that resolved the name apart from the lookup
// the rule approved would reach it within the first few reconnections.
TEST_F(RemoteMedia, ANameThatRebindsNeverLeadsTheReaderToThisMachine) {
  if (!qEnvironmentVariableIsSet("BRV_REBIND_NAMESPACE")) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BRV_REBIND_NAMESPACE", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare",
                {"-mn", "--propagation", "private", QCoreApplication::applicationFilePath(),
                 "--gtest_filter=RemoteMedia.ANameThatRebindsNeverLeadsTheReaderToThisMachine"});
    ASSERT_TRUE(child.waitForFinished(110000));
    const QString output = QString::fromUtf8(child.readAll());
    if (output.contains("[  SKIPPED ]") || child.exitCode() == 127 ||
        output.contains("unshare failed"))
      GTEST_SKIP() << output.right(600).toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.right(4000).toStdString();
    return;
  }
  if (QProcess::execute("ip", {"link", "set", "lo", "up"}) != 0) GTEST_SKIP() << "no loopback";
  QTemporaryDir dir;
  Rebinding& r = rebinding();
  {
    std::lock_guard lock(r.mutex);
    r.hosts = dir.filePath("hosts");
    QFile file(r.hosts);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kRebindLoop);  // the first lookup's answer, at loopAt 1
  }
  if (::mount(r.hosts.toLocal8Bit().constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "no bind mount here";

  test::PageServer canary(test::Pages{{"/rb.ts", "x"}});
  // The connection's lookups refused for drawing this machine (not those
  // whose answer came too late on a busy machine).
  static std::atomic<int> refusals{0};
  refusals = 0;
  const QtMessageHandler before =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.startsWith("network: a connection for a remote caller to rebind.test") &&
            message.contains("rebind.test answers 127.0.0.1"))
          ++refusals;
      });
  {
    std::lock_guard lock(r.mutex);
    r.on = true;
  }
  setHostResolverForTests(&lookUpAndTurn);
  bool drawn = false;
  {
    MediaOptions options;
    options.live = true;
    options.reconnectMs = 20;
    options.url = "http://rebind.test:" + std::to_string(canary.port()) + "/rb.ts";
    options.remote = RemoteMediaRule{};
    MediaSource source(test::inputOfType("Stream"), options);
    source.onInfo = [](const SourceInfo& info) {
      if (info.error) rebindOpenEnded();
    };
    source.start();
    // Until the connection's lookups have drawn this machine five times
    // (each a chance to reach the service), or the service was reached.
    drawn = test::eventually([&] { return refusals >= 5 || !canary.requests().empty(); }, 60000);
  }
  {
    std::lock_guard lock(r.mutex);
    r.on = false;
  }
  setHostResolverForTests({});
  qInstallMessageHandler(before);
  ::umount("/etc/hosts");
  EXPECT_TRUE(canary.requests().empty()) << canary.requests().size() << " requests";
  EXPECT_TRUE(drawn) << "the connection drew this machine " << refusals.load()
                     << " times within a minute";
  std::printf("%d refused lookups of the name\n", refusals.load());
}

// A WAV file of a tenth of a second of silence at `rate`.
QByteArray wavAt(int rate) {
  const auto word = [](QByteArray& to, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i) to.append(char((v >> (8 * i)) & 0xff));
  };
  const quint32 samples = quint32(rate) / 10, data = samples * 2;
  QByteArray wav("RIFF");
  word(wav, 36 + data, 4);
  wav += "WAVEfmt ";
  word(wav, 16, 4);
  word(wav, 1, 2);  // PCM
  word(wav, 1, 2);  // mono
  word(wav, quint32(rate), 4);
  word(wav, quint32(rate) * 2, 4);
  word(wav, 2, 2);
  word(wav, 16, 2);
  wav += "data";
  word(wav, data, 4);
  wav.append(QByteArray(int(data), '\0'));
  return wav;
}

// The sample rate of the first stream `url` opens to under `rule`, 0 when
// it does not open.
int sampleRateOpened(const std::string& url, const RemoteMediaRule& rule) {
  AVFormatContext* format = avformat_alloc_context();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", kRemoteMediaFileProtocols, 0);
  checkEveryOpen(format, &rule, &options);
  const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return 0;
  const int rate = format->nb_streams > 0 ? format->streams[0]->codecpar->sample_rate : 0;
  avformat_close_input(&format);
  return rate;
}

// A remote caller's file is the file read: while a local program swaps its
// name (or its folder) between the file and a link to one outside the
// folders, each open reads the file inside or nothing, never the other.
TEST_F(RemoteMedia, AFileOrFolderSwappedForALinkNeverOpensWhatTheLinkLeadsTo) {
  QTemporaryDir shared, outside;
  ASSERT_TRUE(test::writeFile(outside.filePath("clip.wav"), wavAt(11025)));
  RemoteMediaRule rule;
  rule.folders = {shared.path()};
  using Kind = test::PathFlipper::Kind;
  struct Case {
    const char* what;
    Kind kind;
    QString named;   // what flips
    QString opened;  // what the caller names
    QString target;  // where the link leads
  } cases[] = {
      {"the file", Kind::File, shared.filePath("clip.wav"), shared.filePath("clip.wav"),
       outside.filePath("clip.wav")},
      {"its folder", Kind::Folder, shared.filePath("deck"), shared.filePath("deck/clip.wav"),
       outside.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PathFlipper flip(c.kind, c.named, wavAt(8000), c.target, "clip.wav");
    int inside = 0, leaked = 0;
    for (int i = 0; flip.more(i, 600, 200, inside > 0); ++i) {
      const int rate = sampleRateOpened(c.opened.toStdString(), rule);
      inside += rate == 8000;
      leaked += rate == 11025;
    }
    EXPECT_EQ(leaked, 0) << inside << " opens of the file inside";
    EXPECT_GT(inside, 0);
  }
}

}  // namespace
}  // namespace brv
