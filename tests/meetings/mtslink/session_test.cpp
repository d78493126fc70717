#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <mutex>

#include "app/bounded_network.h"
#include "build_dirs.h"
#include "endless_https.h"
#include "free_port.h"
#include "meetings/mtslink/mtslink.h"
#include "mtslink_standin.h"
#include "slow_consumer.h"
#include "tone_check.h"

namespace brv::mtslink {
namespace {

using test::MtsStandin;

// Which primary a decoded picture's centre is nearest to (coarse: BT.601).
std::string centreColour(const VideoFrame& f, double fx = 0.5, double fy = 0.5) {
  const int x = int(f.width * fx), y = int(f.height * fy);
  const int Y = f.data[0][y * f.stride[0] + x];
  int U = 128, V = 128;
  if (f.format == PixFmt::Nv12 || f.format == PixFmt::SemiPlanarYuv) {
    const std::uint8_t* uv = f.data[1] + (y / 2) * f.stride[1] + (x / 2) * 2;
    U = uv[0], V = uv[1];
  } else if (f.data[1] && f.data[2]) {
    U = f.data[1][(y / 2) * f.stride[1] + x / 2];
    V = f.data[2][(y / 2) * f.stride[2] + x / 2];
  }
  const double c = Y - 16, d = U - 128, e = V - 128;
  const double r = 1.164 * c + 1.596 * e, g = 1.164 * c - 0.392 * d - 0.813 * e, b = 1.164 * c + 2.017 * d;
  auto high = [](double v) { return v > 180; };
  auto low = [](double v) { return v < 80; };
  if (high(r) && high(g) && high(b)) return "white";
  if (low(r) && low(g) && low(b)) return "black";
  if (high(g) && low(r) && low(b)) return "green";
  if (high(b) && low(r) && low(g)) return "blue";
  if (high(r) && low(g) && low(b)) return "red";
  return "other";
}

struct Recorder {
  std::vector<std::pair<std::string, std::string>> states;
  int participantCalls = 0;
  std::mutex mutex;
  std::map<std::string, std::string> colour;  // participant (+"#share") -> last centre colour
  std::map<std::string, std::string> corner;
  std::atomic<std::uint64_t> frames{0}, audioFrames{0};
  brv::test::SoundTail sound;

  MtsLink::Events events() {
    MtsLink::Events e;
    e.onState = [this](const std::string& s, const std::string& t) { states.push_back({s, t}); };
    e.onParticipants = [this] { ++participantCalls; };
    e.onFrame = [this](const std::string& id, bool screen, std::shared_ptr<const VideoFrame> f) {
      ++frames;
      std::lock_guard lock(mutex);
      const std::string key = screen ? id + "#share" : id;
      colour[key] = centreColour(*f);
      corner[key] = centreColour(*f, 0.25, 0.25);
    };
    e.onAudio = [this](const float* samples, std::size_t n) {
      sound.push(samples, n);
      audioFrames += n;
    };
    return e;
  }
  std::string colourOf(const std::string& key) {
    std::lock_guard lock(mutex);
    return colour.count(key) ? colour[key] : std::string();
  }
  std::string cornerOf(const std::string& key) {
    std::lock_guard lock(mutex);
    return corner.count(key) ? corner[key] : std::string();
  }
  std::string lastText() const { return states.empty() ? std::string() : states.back().second; }
};

Link sessionLink() {
  Link l;
  EXPECT_TRUE(parseLink("https://mts.brv.test/j/org/123456789/session/2222", l));
  return l;
}

#define REQUIRE_STANDIN(s)                                                         \
  if (!test::haveAiortc()) GTEST_SKIP() << "python3-aiortc or python3-aiohttp missing"; \
  MtsStandin s;                                                                    \
  ASSERT_TRUE(s.running())

media::SendPicture redPicture() {
  media::SendPicture p;
  p.width = 1280;
  p.height = 720;
  p.data.assign(std::size_t(p.width * p.height), 81);  // red in BT.601 limited range
  for (int i = 0; i < p.width * p.height / 2; i += 2) {
    p.data.push_back(90);
    p.data.push_back(240);
  }
  return p;
}

TEST(MtsLinkSession, JoinsReceivesPinsSharesAndSends) {
  REQUIRE_STANDIN(standin);
  Recorder rec;
  MtsLink client(rec.events());
  client.join(sessionLink(), "Brivane Test", true, true);
  EXPECT_EQ(client.state, "connecting");
  ASSERT_TRUE(brv::test::waitFor([&] { return client.state == "connected"; }, 60000)) << rec.lastText();
  EXPECT_EQ(standin.count("/api/event/"), 0);  // the link names its session
  EXPECT_EQ(standin.count("guestlogin nickname=Brivane%20Test"), 1);
  EXPECT_EQ(standin.count("POST /api/eventsessions/2222/conferences hasAudio=true&hasVideo=true"), 1);
  ASSERT_TRUE(brv::test::waitFor([&] { return client.peers.size() == 3; }));
  EXPECT_EQ(client.peers[0].name, "Green");
  EXPECT_EQ(client.peers[1].id, "2");
  EXPECT_TRUE(client.peers[2].screen);
  EXPECT_EQ(client.peerId.rfind("peer", 0), 0u);
  // The first answer's pin request carries the one empty key.
  EXPECT_TRUE(standin.waitFor(QStringLiteral("pin %1 [\"\"]").arg(QString::fromStdString(client.peerId))));

  client.setWishes({{"1", 1}, {"2", 1}, {"3#share", 1}});
  EXPECT_TRUE(standin.waitFor("[\"k-blue\", \"k-green\"]"));
  EXPECT_TRUE(standin.waitFor("player s-white"));
  ASSERT_TRUE(brv::test::waitFor(
      [&] { return rec.colourOf("1") == "green" && rec.colourOf("2") == "blue" && rec.colourOf("3#share") == "white"; },
      60000))
      << rec.colourOf("1") << " " << rec.colourOf("2") << " " << rec.colourOf("3#share");
  EXPECT_EQ(rec.cornerOf("3#share"), "black");
  // The room's 440 Hz tone (a peak of 8000 of 32768) arrives as itself on
  // both channels, judged on the last of two seconds.
  ASSERT_TRUE(brv::test::waitFor([&] { return rec.sound.frames() > 2 * 48000; }, 30000));
  brv::test::expectTone(rec.sound.last(48000), 440, 8000.0 / 32768, "the room's sound");

  // The return feed: a red picture and a 1 kHz tone reach the server.
  std::vector<float> tone(960 * 2);
  std::int64_t phase = 0;
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(brv::test::waitFor(
      [&] {
        media::SendPicture p = redPicture();
        client.pushVideo(p);
        while (phase + 960 <= clock.elapsed() * 48) {  // the tone at its own pace
          for (std::size_t i = 0; i < 960; ++i, ++phase)
            tone[2 * i] = tone[2 * i + 1] = 0.3f * float(std::sin(2 * M_PI * 1000.0 * double(phase) / 48000.0));
          client.pushAudio(tone.data(), 960);
        }
        return standin.count("video11 1280 720 2") > 0 && standin.count("audio0 hz 99") + standin.count("audio0 hz 100") > 0;
      },
      60000))
      << standin.lines().filter("video11").join("\n").toStdString() << standin.lines().filter("audio0").join("\n").toStdString();

  const nlohmann::json stats = client.statsJson();
  EXPECT_EQ(stats["state"], "connected");
  EXPECT_EQ(stats["slots"].size(), 8u);
  EXPECT_EQ(stats["screens"].size(), 1u);
  EXPECT_EQ(stats["peer"].get<std::string>(), client.peerId.substr(0, 12));
  EXPECT_GT(stats["send"]["frames"].get<std::int64_t>(), 0);
  EXPECT_GT(stats["audioPackets"].get<std::uint64_t>(), 0u);

  // A second share opens a second player; a refused one (404) is dropped
  // without a close request.
  ASSERT_TRUE(standin.command(
      R"(peers {"screensharings": [{"userId": "3", "publicKey": "s-white", "typeMedia": "screensharing"}, )"
      R"({"userId": "2", "publicKey": "s-two", "typeMedia": "screensharing"}, )"
      R"({"userId": "1", "publicKey": "s-404", "typeMedia": "screensharing"}]})"));
  client.setWishes({{"1", 1}, {"2", 1}, {"3#share", 1}, {"2#share", 1}, {"1#share", 1}});
  ASSERT_TRUE(brv::test::waitFor([&] { return client.peers[1].screen && client.peers[0].screen; }));
  EXPECT_TRUE(standin.waitFor("player s-two"));
  EXPECT_TRUE(standin.waitFor("/stream/s-404/player"));
  ASSERT_TRUE(brv::test::waitFor([&] { return client.players.size() == 2; }));
  EXPECT_TRUE(client.players.count("s-white") && client.players.count("s-two"));
  EXPECT_TRUE(brv::test::waitFor([&] { return rec.colourOf("2#share") == "white"; }, 60000));

  // Leaving against a server that never answers the close returns at once.
  ASSERT_TRUE(standin.command("set close silent"));
  const int closesBefore = standin.count("close ");
  QElapsedTimer t;
  t.start();
  client.leave();
  // Well under the close request's own 5 s limit, which a leave that waited
  // for the answer would reach; loose enough for a loaded machine.
  EXPECT_LT(t.elapsed(), 4000);
  EXPECT_EQ(client.state, "idle");
  EXPECT_TRUE(client.peers.empty());
  EXPECT_TRUE(client.closePending());
  EXPECT_TRUE(standin.waitFor("close peer"));
  // The two players and the session: three closes, none for the refused one.
  EXPECT_TRUE(brv::test::waitFor([&] { return standin.count("close ") >= closesBefore + 3; }));
  brv::test::waitFor([] { return false; }, 500);
  EXPECT_EQ(standin.count("close "), closesBefore + 3);
  // A join meanwhile waits for the close (at most 1.5 s) and then goes on.
  client.join(sessionLink(), "Brivane Test", true, true);
  EXPECT_EQ(standin.count("guestlogin"), 1);
  EXPECT_TRUE(brv::test::waitFor([&] { return standin.count("guestlogin") == 2; }));
  EXPECT_TRUE(brv::test::waitFor([&] { return client.state == "connected"; }, 60000)) << rec.lastText();
}

struct FailRow {
  const char* setting;
  const char* value;
  bool withSession;
  const char* reason;
};

TEST(MtsLinkSession, EachFailureEndsTheJoinWithItsText) {
  REQUIRE_STANDIN(standin);
  const FailRow rows[] = {
      {"event", "404", false, "There is no such MTS Link meeting"},
      {"event", "nosession", false, "The link does not name a meeting session (copy the link from the meeting itself)"},
      {"event", "badid", false, "MTS Link sent an id Brivane does not use in a request"},
      {"guest", "404", true, "There is no such MTS Link meeting: gone"},
      {"guest", "500", true, "MTS Link did not let a guest in (HTTP 500): busy"},
      {"guest", "moderated", true, "The meeting's host has to accept Brivane (moderated entry is not supported yet)"},
      {"guest", "noid", true, "MTS Link gave no guest id"},
      {"token", "none", true, "MTS Link gave no media token (the meeting has not started?)"},
      {"conference", "none", true, "MTS Link gave Brivane no place in the meeting (HTTP 409)"},
  };
  const char* defaults[][2] = {{"event", "ok"}, {"guest", "ok"}, {"token", "ok"}, {"conference", "ok"}};
  for (const FailRow& r : rows) {
    for (auto& d : defaults) ASSERT_TRUE(standin.command(QStringLiteral("set %1 %2").arg(d[0], d[1])));
    ASSERT_TRUE(standin.command(QStringLiteral("set %1 %2").arg(r.setting, r.value)));
    Recorder rec;
    MtsLink client(rec.events());
    Link link;
    ASSERT_TRUE(parseLink(r.withSession ? "https://mts.brv.test/j/o/42/session/2222" : "https://mts.brv.test/o/42", link));
    client.join(link, "", false, false);
    ASSERT_TRUE(brv::test::waitFor([&] { return client.state == "closed"; })) << r.reason;
    ASSERT_EQ(rec.states.size(), 2u) << r.reason;
    EXPECT_EQ(rec.states[1], (std::pair<std::string, std::string>{"closed", r.reason}));
    EXPECT_TRUE(client.guestId.empty() && client.privateKey.empty() && client.conferenceId.empty());
  }
  EXPECT_EQ(standin.count("../x"), 0);  // the refused id never went out
  EXPECT_GE(standin.lines().filter(QRegularExpression("guestlogin nickname=Brivane$")).size(), 1);  // no name: "Brivane"
}

// With no server to answer, the join ends with a network fault, whether
// the link names its session or only its meeting: not with what an empty
// answer of a reached server would mean (a link without a session).
TEST(MtsLinkSession, NoReachableServerIsANetworkFault) {
  brv::test::sendHostsNowhere({"mts.brv.test", "api.mts.brv.test", "rtc.mts.brv.test"});
  setSettingsExt("mtslink", {{"serviceDomains", {"mts.brv.test"}},
                             {"webHost", "mts.brv.test"},
                             {"apiHost", "api.mts.brv.test"},
                             {"mediaHost", "rtc.mts.brv.test"}});
  for (const char* text :
       {"https://mts.brv.test/o/42", "https://mts.brv.test/j/o/42/session/2222"}) {
    Recorder rec;
    MtsLink client(rec.events());
    Link link;
    ASSERT_TRUE(parseLink(text, link));
    client.join(link, "", false, false);
    ASSERT_TRUE(brv::test::waitFor([&] { return client.state == "closed"; }, 30000)) << text;
    const QString reason = QString::fromStdString(rec.lastText());
    EXPECT_TRUE(reason.startsWith("MTS Link cannot be reached (") &&
                reason.endsWith("): check the network connection") &&
                reason.contains("refused", Qt::CaseInsensitive))
        << text << ": " << reason.toStdString();
  }
}

// A LAN server that answers each REST call of the join with 200 and a body
// without end: the join ends at the bound of the first answer, the client
// holding no more than the bound and two chunks however slowly this thread
// takes what arrives, the memory stays bounded, and the leave gives it back.
TEST(MtsLinkSession, AnEndlessAnswerEndsTheJoinAtItsBound) {
  brv::test::EndlessHttps server({"mts.brv.test", "api.mts.brv.test", "rtc.mts.brv.test"});
  ASSERT_GT(server.port(), 0);
  qputenv("BRV_MTSLINK_BIND", "127.0.0.1");
  setSettingsExt("mtslink", {{"serviceDomains", {"mts.brv.test"}},
                             {"webHost", "mts.brv.test"},
                             {"apiHost", "api.mts.brv.test"},
                             {"mediaHost", "rtc.mts.brv.test"}});
  const double before = brv::test::residentMiB();
  for (const char* text :
       {"https://mts.brv.test/o/42", "https://mts.brv.test/j/o/42/session/2222"}) {
    const int ended = server.ended();
    takeMostHeldByBoundedReplies();
    Recorder rec;
    {
      brv::test::SlowConsumer loaded;
      MtsLink client(rec.events());
      Link link;
      ASSERT_TRUE(parseLink(text, link));
      client.join(link, "", false, false);
      ASSERT_TRUE(brv::test::waitFor([&] { return client.state == "closed"; }, 30000)) << text;
      EXPECT_FALSE(rec.lastText().empty()) << text;
      EXPECT_TRUE(client.guestId.empty() && client.privateKey.empty()) << text;
    }
    EXPECT_TRUE(brv::test::waitFor([&] { return server.ended() > ended; }, 30000)) << text;
    EXPECT_LE(takeMostHeldByBoundedReplies(), kMaxAnswerBytes + 2 * kReadChunkBytes) << text;
  }
  // The first client starts the media engine's threads and libraries too.
  EXPECT_TRUE(brv::test::residentGrowthBelow(before, 128));
}

TEST(MtsLinkSession, MediaRefusalsEndedMeetingsAndBrokenTracks) {
  REQUIRE_STANDIN(standin);
  {  // a JSON error instead of an answer: at most 160 bytes of it
    ASSERT_TRUE(standin.command("set join json"));
    Recorder rec;
    MtsLink client(rec.events());
    client.join(sessionLink(), "B", true, true);
    ASSERT_TRUE(brv::test::waitFor([&] { return client.state == "closed"; }, 30000));
    const std::string prefix = "MTS Link's media server refused Brivane (HTTP 200) ";
    EXPECT_EQ(rec.lastText().rfind(prefix + "{\"error\"", 0), 0u) << rec.lastText();
    EXPECT_EQ(rec.lastText().size(), prefix.size() + 160);
    ASSERT_TRUE(standin.command("set join ok"));
  }
  {  // a track that cannot be made fails the session with its text
    Recorder rec;
    MtsLink client(rec.events());
    client.trackHook = [](const std::string& mid) {
      if (mid == "5") throw std::runtime_error("fake track failure");
    };
    client.join(sessionLink(), "B", true, true);
    ASSERT_TRUE(brv::test::waitFor([&] { return client.state == "closed"; }, 30000));
    EXPECT_EQ(rec.lastText(), "The media connection could not be prepared: fake track failure");
    EXPECT_TRUE(client.slots.empty());
  }
  {  // a media token under an error status still goes on; wrong-typed lists
     // count as missing; then the meeting ends
    ASSERT_TRUE(standin.command("set token errstatus"));
    ASSERT_TRUE(standin.command("set poll wrongtype"));
    Recorder rec;
    MtsLink client(rec.events());
    client.join(sessionLink(), "B", false, false);
    ASSERT_TRUE(brv::test::waitFor([&] { return client.state == "connected"; }, 60000)) << rec.lastText();
    ASSERT_TRUE(brv::test::waitFor([&] { return client.peers.size() == 2; }));
    EXPECT_EQ(client.peers[0].id, "5");
    EXPECT_FALSE(client.peers[0].hasVideo);
    EXPECT_EQ(client.peers[0].name, "5");
    ASSERT_TRUE(standin.command("set poll 403"));
    ASSERT_TRUE(brv::test::waitFor([&] { return client.state == "closed"; }));
    EXPECT_EQ(rec.lastText(), "The meeting ended");
    EXPECT_TRUE(client.peers.empty());
  }
}

TEST(MtsLinkSession, ACrowdGetsEightPinsAndAPlayerPerShare) {
  REQUIRE_STANDIN(standin);
  ASSERT_TRUE(standin.command("crowd 500 30"));
  ASSERT_TRUE(standin.command("set player refuse"));
  Recorder rec;
  MtsLink client(rec.events());
  client.join(sessionLink(), "B", false, false);
  ASSERT_TRUE(brv::test::waitFor([&] { return client.state == "connected"; }, 60000)) << rec.lastText();
  ASSERT_TRUE(brv::test::waitFor([&] { return client.peers.size() == 500; }));
  std::map<std::string, int> wishes;
  for (const Peer& p : client.peers) {
    wishes[p.id] = 720;
    if (p.screen) wishes[p.id + "#share"] = 1080;
  }
  client.setWishes(wishes);
  EXPECT_TRUE(standin.waitFor(R"(["c000", "c001", "c002", "c003", "c004", "c005", "c006", "c007"])"));
  EXPECT_TRUE(brv::test::waitFor([&] { return standin.count("/player?") == 30; }, 30000)) << standin.count("/player?");
  // Every one was refused: no player stays and, without peer ids, none is closed.
  EXPECT_TRUE(brv::test::waitFor([&] { return client.players.empty(); }, 30000));
  client.leave();
  EXPECT_TRUE(standin.waitFor("close peer"));
  EXPECT_EQ(standin.count("close "), 1);
}

}  // namespace
}  // namespace brv::mtslink
