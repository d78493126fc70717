/*
 * Starts and stops stream slots on the process-wide Outputs object and checks the entries, log,
 * output status and state XML that result. A test fills the Store's destination list through
 * slots(), calls startStreaming with a zero-based index or with nullopt for all slots, and reads
 * the outcome from Outputs and the Store. Slots whose quality matches share one encoder entry with
 * a sink for each, so entries and slots are counted separately. Both objects outlive a test, so
 * SetUp empties the slots and status, and TearDown stops the streams and waits for them to drain.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>

#include "app/host_lookup.h"
#include "app/store.h"
#include "net/xml_state.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/stream_functions.h"
#include "outputs/stream/stream_url.h"
#include "state/api_error.h"
#include "state/vocab/stream_helpers.h"
#include "test_support.h"

using brv::ApiError;
using brv::Outputs;
using brv::Store;
using brv::StreamDestination;

namespace {

// Stream slots that send MPEG-TS over UDP to loopback: nothing needs to
// listen, so the sessions run without a server.
StreamDestination udpSlot(int port, std::string quality = "H264 720p 2.5mbps AAC 128kbps") {
  StreamDestination d;
  d.destination = "Custom RTMP Server";
  d.url = "udp://127.0.0.1:" + std::to_string(port);
  // The quality decides whether slots share an encoder: two slots with the default text join one
  // entry, while another text gets an entry of its own.
  d.quality = std::move(quality);
  d.hwEncoder = false;
  d.useStream1Quality = false;
  return d;
}

class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    Store::get().production.streamingDestinations.clear();
    Store::get().production.outputStatus = {};
  }
  // Stopping is not finished when stopStreaming returns: entries remain in stopping() while they
  // close, so the next test must wait for that list to empty.
  void TearDown() override {
    Outputs::get().stopStreaming(std::nullopt);
    brv::test::waitFor([] { return Outputs::get().stopping().empty(); }, 5000);
  }
  // Replaces the configuration only. Streams already running go on until they are stopped, which
  // the tests use to change slots under a live stream.
  void slots(std::vector<StreamDestination> d) { Store::get().production.streamingDestinations = std::move(d); }
  // Returns the message of an ApiError, or an empty string when nothing was thrown. An exception
  // of another type passes through and fails the test.
  static std::string error(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const ApiError& e) {
      return e.what();
    }
    return "";
  }
  // Matches a part of a line anywhere in the log so far, not just in its newest line.
  static bool logged(const std::string& line) {
    const auto& log = Outputs::get().log();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(line) != std::string::npos; });
  }
};

}  // namespace

TEST_F(Streaming, NothingConfiguredAndOwnRendition) {
  auto& o = Outputs::get();
  slots({StreamDestination{}, StreamDestination{}});
  EXPECT_EQ(error([&] { o.startStreaming(std::nullopt); }),
            "No streaming destination configured: set one in Streaming Settings (the gear beside "
            "Stream)");

  // Slot 0 is Stream 1 itself, so it has no other stream to be a rendition of. Asked for by index,
  // that is an error; starting all slots passes over it and still starts slot 1.
  auto first = udpSlot(47001);
  first.destination = "Stream 1 Multi-Bitrate";
  slots({first, udpSlot(47002)});
  EXPECT_EQ(error([&] { o.startStreaming(0); }), "Stream 1 cannot be its own Multi-Bitrate rendition");
  EXPECT_EQ(error([&] { o.startStreaming(std::nullopt); }), "");
  EXPECT_TRUE(o.streamActive(1));
  EXPECT_FALSE(o.streamActive(0));
  // Starting what runs again is no error and starts nothing.
  slots({StreamDestination{}, udpSlot(47002)});
  // Slot 1 still runs from the start above, so the number of entries must stay the same.
  const auto before = o.entries().size();
  EXPECT_EQ(error([&] { o.startStreaming(std::nullopt); }), "");
  EXPECT_EQ(o.entries().size(), before);

  // No URL: with an index an error, without one a silent skip.
  StreamDestination noUrl;
  noUrl.destination = "Custom RTMP Server";
  slots({udpSlot(47003), noUrl, udpSlot(47004, "H264 1080p 4.5mbps AAC 128kbps")});
  o.stopStreaming(std::nullopt);
  // Indexes count from 0 and messages from 1: index 1 is reported as Stream 2.
  EXPECT_EQ(error([&] { o.startStreaming(1); }), "Stream 2: no URL configured");
  EXPECT_EQ(error([&] { o.startStreaming(std::nullopt); }), "");
  EXPECT_TRUE(o.streamActive(2));
  EXPECT_FALSE(o.streamActive(1));
}

// A rendition takes its URL and key from the first slot, with the key made distinct by the
// one-based slot number.
TEST_F(Streaming, RenditionKeys) {
  StreamDestination first = udpSlot(1);
  first.key = "live_%i";
  StreamDestination r;
  r.destination = "Stream 1 Multi-Bitrate";
  struct Case {
    std::string key;
    // The number put in is index + 1. It replaces %i where the key has one, so index 2 turns
    // "live_%i" into "live_3"; otherwise it is appended, so index 1 turns "abc" into "abc_2". An
    // empty key stays empty rather than becoming a bare suffix.
    int index;
    std::string want;
  } cases[] = {{"live_%i", 1, "live_2"}, {"live_%i", 2, "live_3"}, {"abc", 1, "abc_2"}, {"abc", 2, "abc_3"}, {"", 2, ""}};
  for (const auto& c : cases) {
    first.key = c.key;
    const auto d = brv::out::streamRendition(r, first, c.index);
    EXPECT_EQ(d.key, c.want) << c.key;
    EXPECT_EQ(d.url, first.url);
    EXPECT_FALSE(d.useStream1Quality);
  }
  // Without a URL of its own, the first slot's service name supplies the default URL for the
  // rendition.
  first.url.clear();
  first.destination = "YouTube";
  EXPECT_EQ(brv::out::streamRendition(r, first, 1).url, brv::streamDefaultUrl("YouTube"));
}

TEST_F(Streaming, SharedEncoderAndStopByIndex) {
  auto& o = Outputs::get();
  const double before = Store::get().production.outputStatus.streamingStart;
  // Slots 0 and 1 have the same quality and slot 2 another, so three started slots give two
  // entries, the first of them with two sinks.
  slots({udpSlot(47011), udpSlot(47012), udpSlot(47013, "H264 720p 1.5mbps AAC 96kbps")});
  o.startStreaming(0);
  const double started = Store::get().production.outputStatus.streamingStart;
  EXPECT_GT(started, before);
  o.startStreaming(1);
  EXPECT_EQ(Store::get().production.outputStatus.streamingStart, started) << "a joining slot keeps the start time";
  o.startStreaming(2);
  const auto streams = o.entriesOf("stream");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]->streamSinks.size(), 2u);
  EXPECT_EQ(streams[0]->name, "Stream 1");
  // Both values come from the quality text: 2.5mbps becomes 2500 kbps, and 720p becomes 1280x720.
  EXPECT_EQ(streams[0]->codec, "H264 baseline 2500 kbps");
  EXPECT_EQ(streams[0]->resolution, "1280x720");
  EXPECT_TRUE(logged("Stream 2: streaming to udp://127.0.0.1:47012?pkt_size=1316 (shared encoder)"));
  EXPECT_EQ(Store::get().production.outputStatus.streaming[0], true);

  // Only the sink of slot 1 leaves the shared entry; the encoder must go on because slot 0 still
  // uses it.
  o.stopStreaming(1);
  EXPECT_TRUE(logged("Stream 2 stopped"));
  EXPECT_EQ(streams[0]->streamSinks.size(), 1u);
  EXPECT_TRUE(o.streamActive(0));
  EXPECT_FALSE(o.streamActive(1));
  // This was the last sink of the shared encoder, so its entry goes too and just slot 2's remains.
  o.stopStreaming(0);
  EXPECT_EQ(o.entriesOf("stream").size(), 1u);
  EXPECT_FALSE(o.streamActive(0));
}

// A stream that never got a picture ends as a failure: each destination of
// its encoder keeps the reason in the state document and the harness's
// status until that destination starts again.
TEST_F(Streaming, AStreamThatNeverGotAPictureKeepsItsReasonInTheState) {
  auto& o = Outputs::get();
  // A reference into the Store, so later checks see each change without fetching the status again.
  const auto& status = Store::get().production.outputStatus;
  slots({udpSlot(47031), udpSlot(47032)});
  o.startStreaming(std::nullopt);
  ASSERT_EQ(o.entriesOf("stream").size(), 1u);  // one shared encoder
  // The condition is never true, which makes this a plain wait of 500 ms. Nothing in this test
  // calls onFrame, so the stream runs that long without a picture.
  brv::test::waitFor([] { return false; }, 500);
  EXPECT_EQ(brv::streamFailures(status), "");
  EXPECT_NE(brv::net::stateToXml().find("<streaming>True</streaming>"), std::string::npos);
  o.stopStreaming(std::nullopt);
  ASSERT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }));
  // Guards the indexing below, as streamingError is read by slot number.
  ASSERT_GE(status.streamingError.size(), 2u);
  // rfind with position 0 tests for a prefix. The prefix stops before the last digit of the
  // seconds, so a run of 0 to 9 seconds matches.
  for (int slot : {0, 1})
    EXPECT_EQ(status.streamingError[slot].rfind("no picture was written in 00:00:0", 0), 0u)
        << status.streamingError[slot];
  // The reasons are joined with "; ", each headed by its one-based stream number, and the same
  // text becomes the error attribute in the XML.
  const std::string reasons = brv::streamFailures(status);
  EXPECT_EQ(reasons.rfind("Stream 1: no picture was written", 0), 0u) << reasons;
  EXPECT_NE(reasons.find("; Stream 2: no picture was written"), std::string::npos) << reasons;
  EXPECT_NE(brv::net::stateToXml().find("<streaming error=\"" + reasons + "\">False</streaming>"),
            std::string::npos)
      << brv::net::stateToXml();
  EXPECT_EQ(brv::json(status)["streamingError"][1], status.streamingError[1]);
  EXPECT_TRUE(logged("Stream 1 failed: "));

  // Stream 2 starts again: its reason goes, stream 1's stays.
  o.startStreaming(1);
  EXPECT_EQ(status.streamingError[1], "");
  EXPECT_EQ(brv::streamFailures(status).rfind("Stream 1: no picture was written", 0), 0u);
  // Once the last reason is gone, the JSON leaves the streamingError field out altogether instead
  // of writing empty strings.
  o.startStreaming(0);
  EXPECT_EQ(brv::streamFailures(status), "");
  EXPECT_FALSE(brv::json(status).contains("streamingError"));
}

TEST_F(Streaming, LiveLanCleansItsFolderAndTakesOneSlot) {
  auto& o = Outputs::get();
  QTemporaryDir dir;
  // The hook refers to the local folder object, so it has to be cleared before this test returns.
  o.hooks.liveLanDir = [&] { return dir.path().toStdString(); };
  // The first three names stand for leftovers of an earlier HLS run, which the start must delete;
  // keep.txt is of another kind and must survive.
  for (const char* name : {"old.ts", "index.m3u8", "x.tmp", "keep.txt"}) brv::test::writeFile(dir.filePath(name), "x");
  StreamDestination lan;
  lan.destination = "LiveLAN";
  lan.quality = "Vertical H264 1280p 2.5mbps Main AAC 128kbps";
  lan.hwEncoder = false;
  lan.useStream1Quality = false;
  slots({lan, lan});
  EXPECT_EQ(error([&] { o.startStreaming(std::nullopt); }), "");  // the refused slot 2 is not reported
  EXPECT_EQ(error([&] { o.startStreaming(1); }), "Stream 2: LiveLAN already runs as Stream 1");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.txt"});
  const auto lans = o.entriesOf("livelan");
  ASSERT_EQ(lans.size(), 1u);
  EXPECT_EQ(lans[0]->resolution, "1280x720");
  EXPECT_EQ(lans[0]->target, "LiveLAN (/livelan/index.m3u8)");
  EXPECT_EQ(lans[0]->name, "Stream 1 (LiveLAN)");
  EXPECT_TRUE(logged("LiveLAN: HLS in " + dir.path().toStdString()));
  o.hooks.liveLanDir = [] { return std::string(); };
  // Slot 0 must stop first, since starting a running slot is no error and would never ask for the
  // folder.
  o.stopStreaming(0);
  EXPECT_EQ(error([&] { o.startStreaming(0); }), "Stream 1: no private folder for the LiveLAN files");
  o.hooks.liveLanDir = nullptr;
}

// A remote caller's plain RTMP stream connects to the address its check
// approved, never to the name again, which a name server may answer with
// another address the next time: the sink is given the address, and the
// connection arrives there.
TEST_F(Streaming, ARemoteCallersStreamGoesToTheApprovedAddress) {
  auto& o = Outputs::get();
  QTcpServer ingest;
  // Port 0 lets the system choose a free port, which is then built into the URL and the list of
  // local addresses.
  ASSERT_TRUE(ingest.listen(QHostAddress::LocalHost, 0));
  const std::string port = std::to_string(ingest.serverPort());
  brv::WebSettings& web = Store::get().settings.web;
  // A copy, put back at the end because later tests in the process use the same settings.
  const brv::WebSettings saved = web;
  // Allows exactly this loopback address and port for remote callers; port 1, used further down,
  // is not on the list and is refused.
  web.localAddresses = {"127.0.0.1:" + port};
  brv::setHostResolverForTests([](const QString& name) {
    return name == "ingest.test" ? QList<QHostAddress>{QHostAddress("127.0.0.1")}
                                 : QList<QHostAddress>{};
  });
  slots({udpSlot(47021)});
  std::string reply;
  // The value holds the slot index, a comma and the URL. The Tcp origin makes the call a remote
  // one, so the address is checked, and the slot is then recognised as set from outside.
  ASSERT_TRUE(brv::handleStreamFunction(
      o, "StreamingSetURL",
      brv::makeCall("StreamingSetURL", "", "0,rtmp://ingest.test:" + port + "/live/remote-key"),
      brv::CallOrigin::Tcp, &reply));
  ASSERT_TRUE(brv::isRemoteStreamAddress(
      brv::out::streamBaseUrl(Store::get().production.streamingDestinations[0])));
  o.startStreaming(0);
  EXPECT_TRUE(logged("Stream 1: streaming to rtmp://127.0.0.1:" + port + "/live/"))
      << Outputs::get().log().back();
  EXPECT_FALSE(logged("ingest.test"));
  // The server never answers the RTMP handshake; a connection arriving is proof enough of where
  // the stream went.
  EXPECT_TRUE(brv::test::waitFor([&] { return ingest.hasPendingConnections(); }));
  o.stopStreaming(std::nullopt);
  brv::test::waitFor([] { return Outputs::get().stopping().empty(); }, 5000);

  // An address the rule refuses is answered without its login or key.
  ASSERT_TRUE(brv::handleStreamFunction(
      o, "StreamingSetURL",
      brv::makeCall("StreamingSetURL", "", "0,rtmp://u:pa@ss-secret-71@127.0.0.1:1/live/secret-72"),
      brv::CallOrigin::Tcp, &reply));
  // The password itself contains an @, so hiding the login has to reach to the last @ before the
  // host, or the end of the password would show.
  const std::string refused = error([&] { o.startStreaming(0); });
  EXPECT_EQ(refused.rfind("Stream 1: Unable to open rtmp://***@127.0.0.1:1/live/***", 0), 0u)
      << refused;
  // The searched text begins both the marked part of the password and that of the key, so one
  // search covers both.
  EXPECT_EQ(refused.find("secret-7"), std::string::npos) << refused;
  brv::setHostResolverForTests({});
  web = saved;
}
