// What the media reader opens for a remote caller's input: every address a
// demuxer opens from the first one (a playlist's segments, a concat list's
// files) is held to the remote callers' rule where it is opened, and a
// loopback service a playlist names sees no request.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/host_lookup.h"
#include "media_test_support.h"
#include "page_server.h"
#include "sources/media/media_address.h"
#include "sources/media/media_source.h"
#include "sources/media/remote_media.h"
#include "sources_test_support.h"

namespace brv {
namespace {

std::string fileText(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Opens `url` as the media reader opens a remote caller's address (`rule`
// set) or the operator's, and reads it to its end; the number of packets it
// read.
int packetsRead(const std::string& url, const RemoteMediaRule* rule) {
  AVFormatContext* format = avformat_alloc_context();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist",
              rule ? kRemoteMediaProtocols : kMediaProtocolWhitelist, 0);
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
  test::PageServer lan(
      test::Pages{{"/pl.m3u8", playlist},
                  {"/moved.ts", "-> http://127.0.0.1:" + std::to_string(canary.port()) + "/x.ts"}});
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

  // The operator's reader, the fixture's proof: the segments play.
  for (const char* path : {"/pl.m3u8", "/moved.ts"}) {
    SCOPED_TRACE(path);
    EXPECT_GT(packetsRead(lanAddress + path, nullptr), 0);
  }
  EXPECT_EQ(canary.requests().size(), 2u);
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

}  // namespace
}  // namespace brv
