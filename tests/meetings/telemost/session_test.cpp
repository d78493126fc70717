#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "app/bounded_network.h"
#include "engine/sources/video_frame.h"
#include "meetings/media/clock.h"
#include "meetings/media/video_sender.h"
#include "meetings/telemost/goloom.h"
#include "meetings/telemost/join_request.h"
#include "telemost_standin.h"
#include "tone_check.h"

namespace brv::telemost {
namespace {

using test::TelemostStandin;

// A macro and not a function, because GTEST_SKIP returns from the function it is written in: it
// has to stand in the test body itself.
#define NEED_TELEMOST_STANDIN() \
  if (!test::haveStandinPackages()) GTEST_SKIP() << "python3-aiohttp/aiortc are not installed"

// What the session reported, from every thread it reports on.
struct Events {
  // Guards states and centre, which the callbacks write while the test reads them through last(),
  // lastDetail() and of().
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> states;
  int participants = 0;
  // Peer to the Y and U of the last picture's centre.
  std::map<std::string, std::pair<int, int>> centre;
  std::atomic<int> frames{0};
  std::atomic<std::uint64_t> audioFrames{0};
  brv::test::SoundTail sound;
  // The callbacks capture this, so an Events has to outlive the Goloom it is given to; the tests
  // declare it first so that it is destroyed last.
  Goloom::Events events() {
    return {[this](const QString& s, const QString& d) {
              std::lock_guard lock(mutex);
              states.emplace_back(s.toStdString(), d.toStdString());
            },
            [this] { ++participants; },
            [this](const std::string& peer, bool, std::shared_ptr<const VideoFrame> f) {
              // A null or empty picture leaves the last centre standing, so of() goes on answering
              // with the previous colour.
              if (!f || f->width <= 0) return;
              const int x = f->width / 2, y = f->height / 2;
              const int Y = f->data[0][y * f->stride[0] + x];
              int U = 0;
              // Nv12 interleaves U and V in one half-size plane: at a width of 1280, x is 640 and
              // its U sits at byte 640 of the row. Other formats are read as having a U plane of
              // their own, where the same pixel is byte 320.
              if (f->format == PixFmt::Nv12) U = f->data[1][(y / 2) * f->stride[1] + (x / 2) * 2];
              else U = f->data[1][(y / 2) * f->stride[1] + x / 2];
              std::lock_guard lock(mutex);
              centre[peer] = {Y, U};
              ++frames;
            },
            [this](const float* samples, std::size_t n) {
              sound.push(samples, n);
              audioFrames += n;
            }};
  }
  std::string last() {
    std::lock_guard lock(mutex);
    return states.empty() ? "" : states.back().first;
  }
  std::string lastDetail() {
    std::lock_guard lock(mutex);
    return states.empty() ? "" : states.back().second;
  }
  // A peer without a picture yet gives -1 for both values, which neither colour check accepts: -1
  // is 42 away from blue's Y of 41, and the tolerance ends below 25.
  std::pair<int, int> of(const std::string& peer) {
    std::lock_guard lock(mutex);
    const auto it = centre.find(peer);
    return it == centre.end() ? std::make_pair(-1, -1) : it->second;
  }
};

// Blocks until the answer is in or 30 s have passed. The error text is dropped and a timeout
// returns a default JoinInfo, which is why the first test looks at roomId before it goes on.
JoinInfo joinInfo() {
  BoundedNetworkAccess manager;
  QObject context;
  JoinInfo got;
  bool done = false;
  requestJoin(manager, "https://telemost.brv.test/j/12345678901234", "Studio", &context,
              [&](JoinInfo info, QString, bool) { got = std::move(info), done = true; });
  brv::test::waitFor([&] { return done; }, 30000);
  return got;
}

// Green and blue in BT.601 limited range: Y about 145 and 41, U 54 and 240.
bool isGreen(std::pair<int, int> c) { return std::abs(c.first - 145) < 25 && std::abs(c.second - 54) < 25; }
// The two ranges cannot be confused: blue takes a Y from 17 to 65, green one from 121 to 169.
bool isBlue(std::pair<int, int> c) { return std::abs(c.first - 41) < 25 && std::abs(c.second - 240) < 25; }

TEST(TelemostSession, ConnectsShowsParticipantsMovesSlotsAndLeavesOnce) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  const JoinInfo info = joinInfo();
  ASSERT_FALSE(info.roomId.empty());
  Events seen;
  Goloom g(seen.events());
  g.join(info, "Studio", true, true, true);
  // No wait here: join() has to report this state before it returns.
  EXPECT_EQ(seen.last(), "connecting");
  ASSERT_TRUE(brv::test::waitFor([&] { return seen.last() == "connected"; }, 30000)) << seen.lastDetail();
  ASSERT_TRUE(standin.waitFor("recv hello ok"));
  EXPECT_EQ(g.pingIntervalMs(), 1000);
  ASSERT_TRUE(brv::test::waitFor([&] { return g.peers().size() == 2; }));
  g.setWishes({{"p-green", {1280, 720}}, {"p-blue", {640, 360}}});
  // Both colours must be right at the same moment, which shows that pictures are credited to the
  // right participant and not merely that video arrives.
  ASSERT_TRUE(brv::test::waitFor(
      [&] { return isGreen(seen.of("p-green")) && isBlue(seen.of("p-blue")); }, 60000))
      << standin.lines().join("\n").toStdString();
  ASSERT_TRUE(standin.waitFor("recv subscriberSdpAnswer"));
  ASSERT_TRUE(standin.waitFor("recv publisherSdpOffer"));
  ASSERT_TRUE(standin.waitFor("recv updatePublisherTrackDescription"));
  EXPECT_TRUE(standin.waitFor("recv webrtcIceCandidate"));
  EXPECT_TRUE(standin.waitFor("recv ping"));
  // The participants' 440 Hz tone (a peak of 8000 of 32768) arrives as
  // itself on both channels, judged on the last of two seconds.
  ASSERT_TRUE(brv::test::waitFor([&] { return seen.sound.frames() > 2 * 48000; }, 30000));
  // The newest 48000 frames are one second, so the start of the sound is left out; the expected
  // peak is about 0.244.
  brv::test::expectTone(seen.sound.last(48000), 440, 8000.0 / 32768, "the meeting's sound");

  // The server moves the participants to each other's slot.
  standin.ws(R"({"swap":true})");
  standin.push(R"({"uid":"m1","slotsConfig":{"key":0,"slots":[)"
               R"({"participantVideoByMid":{"participantId":"p-green","mid":"1"}},)"
               R"({"participantVideoByMid":{"participantId":"p-blue","mid":"0"}}]}})");
  // Each peer must now show the colour the other one had.
  ASSERT_TRUE(brv::test::waitFor([&] { return isBlue(seen.of("p-green")) && isGreen(seen.of("p-blue")); }, 30000));

  const nlohmann::json stats = g.statsJson();
  EXPECT_EQ(stats["state"], "connected");
  EXPECT_EQ(stats["video"].size(), 2u);
  EXPECT_EQ(stats["audio"].size(), 1u);
  EXPECT_TRUE(stats.contains("send"));
  // The stats keep the order of the pushed list, not of the mids: p-green stands first there
  // although its mid is 1.
  EXPECT_EQ(stats["slots"][0]["peer"], "p-green");

  // The return picture reaches the publisher connection.
  media::SendPicture picture;
  picture.width = 320, picture.height = 240;
  // One luma byte per pixel and two quarter-size chroma planes: 320 * 240 * 3 / 2 = 115200 bytes.
  picture.data.assign(320 * 240 * 3 / 2, 128);
  // Offers a picture about every 50 ms until one is counted as sent, at most 60 times or some 3 s.
  // The waitFor on a condition that stays false is a plain pause.
  for (int i = 0; i < 60 && g.statsJson()["send"]["frames"].get<std::uint64_t>() == 0; ++i) {
    media::SendPicture p = picture;
    g.pushVideo(p);
    brv::test::waitFor([] { return false; }, 50);
  }
  EXPECT_GT(g.statsJson()["send"]["frames"].get<std::uint64_t>(), 0u);

  g.leave();
  EXPECT_EQ(g.state().toStdString(), "idle");
  ASSERT_TRUE(standin.waitFor("recv leaveRoom"));
  ASSERT_TRUE(standin.waitFor("ws closed"));
  // Counted only after the socket has closed, when a second leaveRoom would already have been
  // seen.
  EXPECT_EQ(standin.count("recv leaveRoom"), 1);
  EXPECT_EQ(g.statsJson()["video"].size(), 0u);
  for (const QString& l : standin.lines()) EXPECT_FALSE(l.contains(TelemostStandin::kCredential)) << l.toStdString();
}

TEST(TelemostSession, FailuresGiveTheirReasons) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  struct Row {
    const char* ws;
    // Compared as a prefix, so a row can stop before a variable part, as the drop row does after
    // its bracket.
    const char* reason;
    bool silent;  // the server talks but never greets
  };
  const Row rows[] = {
      {R"({"mode":"error"})", "Telemost: Room closed", false},
      {R"({"mode":"drop"})", "The connection to Telemost was lost (", false},
      {R"({"mode":"nohello"})", "The Telemost media server does not answer", true},
  };
  const JoinInfo info = joinInfo();
  for (const Row& row : rows) {
    standin.ws(row.ws);
    const int hellos = standin.count("recv hello");
    Events seen;
    Goloom g(seen.events());
    g.join(info, "Studio", true, true, true);
    if (row.silent) {
      // The watchdog's check as it runs once the silence has lasted.
      ASSERT_TRUE(standin.waitFor("recv hello", 30000, hellos + 1));
      brv::test::waitFor([] { return false; }, 1200);
      EXPECT_EQ(seen.last(), "connecting");
      // The time is passed in, so the test steps 21 s ahead instead of waiting; it has to be in
      // microseconds on the clock of media::nowUs().
      g.checkWatchdog(media::nowUs() + 21'000'000);
    }
    ASSERT_TRUE(brv::test::waitFor([&] { return seen.last() == "closed"; }, 60000)) << row.ws;
    EXPECT_EQ(seen.lastDetail().rfind(row.reason, 0), 0u) << row.ws << ": " << seen.lastDetail();
  }
  // The signalling refuses a wrong web origin.
  standin.ws(R"({"mode":"normal"})");
  // The JoinInfo was fetched earlier, so only the WebSocket meets the wrong host. hosts() is
  // shared by the whole process; the next TelemostStandin sets webHost back.
  hosts().webHost = QStringLiteral("elsewhere.brv.test");
  Events seen;
  Goloom g(seen.events());
  g.join(info, "Studio", true, true, true);
  ASSERT_TRUE(brv::test::waitFor([&] { return seen.last() == "closed"; }, 30000));
  EXPECT_NE(seen.lastDetail().find("WebSocket refused"), std::string::npos) << seen.lastDetail();
}

TEST(TelemostSession, OddServerMessages) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  standin.ws(R"({"mode":"many","badname":true})");
  const JoinInfo info = joinInfo();
  test::LogLines log;
  Events seen;
  Goloom g(seen.events());
  g.join(info, "Studio", false, false, false);
  ASSERT_TRUE(brv::test::waitFor([&] { return g.peers().size() == 1001; }, 30000)) << g.peers().size();
  // A thousand participants and a thousand slots: still 48 asked for.
  ASSERT_TRUE(standin.waitFor("recv setSlots", 20000, 2));
  const QString slots = standin.last("recv setSlots");
  // Each slot asked for carries one width, so counting the key counts the slots.
  EXPECT_EQ(slots.count("\"width\""), 48) << slots.toStdString();
  ASSERT_TRUE(brv::test::waitFor([&] { return g.slotTargets().size() == 1000; }));
  bool replaced = false;
  // EF BF BD is U+FFFD in UTF-8: two replacement characters have to stand between Bad and Name.
  for (const Peer& p : g.peers()) replaced |= p.name == "Bad\xEF\xBF\xBD\xEF\xBF\xBDName";
  EXPECT_TRUE(replaced);
  EXPECT_EQ(standin.count("recv publisherSdpOffer"), 0);  // not publishing

  const int acks = standin.count("recv ack");
  standin.push(R"({"uid":"q1","mystery":{"a":1}})");
  // Both messages go through the same control file, so the second waits until the first is
  // reported as pushed; otherwise it could replace it unread.
  ASSERT_TRUE(standin.waitFor("pushed"));
  standin.push(R"({"uid":"q2","mystery":{"a":2}})");
  ASSERT_TRUE(standin.waitFor("pushed", 20000, 2));
  ASSERT_TRUE(standin.waitFor("recv ack", 20000, acks + 2));
  EXPECT_TRUE(standin.waitFor("recv ack q2"));
  // Two messages of the same unknown kind are both acknowledged, but logged once.
  EXPECT_EQ(log.count("Telemost: message mystery"), 1);
  g.leave();
}

}  // namespace
}  // namespace brv::telemost
