// The Teams client against the loopback stand-in of the service: guest
// token, push channel, conversation, lobby, admission, media and leave.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "app/bounded_network.h"
#include "app/remote_address.h"
#include "app/remote_connector.h"
#include "app/store.h"
#include "endless_https.h"
#include "engine/sources/video_frame.h"
#include "free_port.h"
#include "meetings/kit/remote_meeting.h"
#include "meetings/media/clock.h"
#include "meetings/media/video_sender.h"
#include "meetings/teams/links.h"
#include "meetings/teams/teams.h"
#include "slow_consumer.h"
#include "standin.h"
#include "test_support.h"
#include "tone_check.h"

namespace brv::teams {
namespace {

using test::TeamsStandin;
using test::useTestHosts;
using json = nlohmann::json;

const char* kMeetup =
    "https://teams.brv.test/l/meetup-join/19%3ameeting_x%40thread.v2/0?context="
    "%7b%22Tid%22%3a%22tenant-1%22%2c%22Oid%22%3a%22organizer-2%22%7d";

struct Recorder {
  std::vector<std::pair<std::string, std::string>> states;
  std::atomic<int> peersChanged{0};
  std::mutex mutex;
  std::map<std::string, std::array<int, 3>> colour;  // participant -> centre RGB
  std::atomic<int> frames{0};
  brv::test::SoundTail sound;

  Teams::Events events() {
    Teams::Events e;
    e.onState = [this](const std::string& s, const std::string& d) { states.emplace_back(s, d); };
    e.onPeers = [this] { ++peersChanged; };
    e.onVideo = [this](const std::string& id, bool, const std::shared_ptr<const VideoFrame>& f) {
      std::array<int, 3> rgb{};
      if (f && centreRgb(*f, rgb)) {
        std::lock_guard lock(mutex);
        colour[id] = rgb;
      }
      ++frames;
    };
    e.onAudio = [this](const float* samples, size_t n) { sound.push(samples, n); };
    return e;
  }
  // The centre pixel of a 4:2:0 picture, BT.601 limited range.
  static bool centreRgb(const VideoFrame& f, std::array<int, 3>& rgb) {
    if (f.width <= 0 || f.height <= 0 || !f.data[0]) return false;
    const int x = f.width / 2, y = f.height / 2;
    int u = 0, v = 0;
    if (f.format == PixFmt::I420 && f.data[1] && f.data[2]) {
      u = f.data[1][(y / 2) * f.stride[1] + x / 2];
      v = f.data[2][(y / 2) * f.stride[2] + x / 2];
    } else if (f.format == PixFmt::Nv12 && f.data[1]) {
      u = f.data[1][(y / 2) * f.stride[1] + (x / 2) * 2];
      v = f.data[1][(y / 2) * f.stride[1] + (x / 2) * 2 + 1];
    } else {
      return false;
    }
    const double c = f.data[0][y * f.stride[0] + x] - 16, d = u - 128, e = v - 128;
    const auto clamp = [](double t) { return std::clamp(int(std::lround(t)), 0, 255); };
    rgb = {clamp(1.164 * c + 1.596 * e), clamp(1.164 * c - 0.392 * d - 0.813 * e),
           clamp(1.164 * c + 2.017 * d)};
    return true;
  }
  bool reached(const std::string& state, int ms = 60000) {
    return brv::test::waitFor(
        [&] {
          for (const auto& s : states)
            if (s.first == state) return true;
          return false;
        },
        ms);
  }
  std::string lastDetail() const { return states.empty() ? std::string() : states.back().second; }
};

Link meetupLink() {
  Link link;
  EXPECT_TRUE(parseLink(QString::fromLatin1(kMeetup), link));
  return link;
}

bool near(const std::array<int, 3>& a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 12) return false;
  return true;
}

// A remote caller's meeting goes through the application's connector: with
// the service's stand-in unlisted in the settings (it stands for this
// machine's own services) nothing reaches it; listed (standing for the
// LAN), the guest gets as far as the lobby, as the operator's would.
TEST(TeamsSession, ARemoteCallersMeetingConnectsOnlyWhereTheRuleAllows) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  TeamsStandin standin;
  ASSERT_GT(standin.port(), 0);
  std::vector<std::string>& listed = Store::get().settings.web.localAddresses;
  const QString link = QString::fromLatin1(kMeetup);
  for (const bool listedHere : {false, true}) {
    SCOPED_TRACE(listedHere ? "listed" : "not listed");
    listed = listedHere ? std::vector<std::string>{"127.0.0.1:" + std::to_string(standin.port())}
                        : std::vector<std::string>{};
    Recorder rec;
    Teams teams(rec.events());
    teams.setRoute(meet::meetingProxy(true), meet::meetingAddressRule(true, link));
    teams.join(meetupLink(), "", false, false);
    if (listedHere) {
      ASSERT_TRUE(rec.reached("waiting", 60000)) << rec.lastDetail() << "\n" << standin.tail();
      // The leave takes the meeting's way too: once the rule no longer
      // allows the service, the connector judges the leave and refuses it,
      // and nothing of it reaches the service.
      RemoteConnector& connector = RemoteConnector::get();
      const auto told = connector.refused;
      int refusals = 0;
      connector.refused = [&refusals](const QString&, int, const QString&) { ++refusals; };
      listed.clear();
      connector.setRule(currentRemoteAddressRule());
      teams.leave();
      EXPECT_TRUE(brv::test::waitFor([&] { return refusals > 0; }))
          << "the leave went around the connector";
      EXPECT_FALSE(standin.waitFor("post", 3000, [](const json& e) {
        return e["path"] == "/conv/1/leave";
      })) << standin.tail();
      connector.refused = told;
    } else {
      ASSERT_TRUE(rec.reached("closed", 60000)) << rec.lastDetail();
      EXPECT_TRUE(standin.events("token").empty()) << standin.tail();
    }
  }
  listed.clear();
}

TEST(TeamsSession, GuestJoinLobbyAdmissionMediaAndLeave) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  TeamsStandin standin;
  ASSERT_GT(standin.port(), 0);
  Recorder rec;
  Teams teams(rec.events());
  teams.join(meetupLink(), "Desk", true, true);
  ASSERT_TRUE(rec.reached("waiting")) << rec.lastDetail() << "\n" << standin.tail();
  EXPECT_EQ(rec.states.front().first, "connecting");

  // The sign-in and the push channel as the service saw them.
  const auto token = standin.events("token");
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0]["path"], "/api/authsvc/v1.0/authz/visitor");
  EXPECT_EQ(token[0]["headers"]["Authorization"], "Bearer ");
  const auto ws = standin.events("ws-open");
  ASSERT_EQ(ws.size(), 1u);
  EXPECT_EQ(ws[0]["origin"], "https://teams.brv.test");
  EXPECT_EQ(ws[0]["query"]["dom"], "teams.brv.test");
  EXPECT_EQ(ws[0]["query"]["tc"],
            R"({"cv":"2026.42.01.1","hr":"","ua":"SkypeSpaces","v":"1415/26110101442"})");
  EXPECT_EQ(ws[0]["query"]["timeout"], "40");
  bool authenticated = false, heartbeat = false;
  for (const auto& f : standin.events("ws-in")) {
    const std::string frame = f["frame"];
    if (frame.rfind("5:::{\"args\":[{\"connectparams\":{},\"headers\":{\"X-MS-Migration\":\"True\","
                    "\"X-Skypetoken\":\"",
                    0) == 0 &&
        frame.find("\"name\":\"user.authenticate\"") != std::string::npos)
      authenticated = true;
    heartbeat |= frame == "2::";
  }
  EXPECT_TRUE(authenticated);
  EXPECT_TRUE(heartbeat);

  // The conversation request, field by field.
  const auto conv = standin.events("conv");
  ASSERT_EQ(conv.size(), 1u);
  const json& body = conv[0]["body"];
  EXPECT_EQ(conv[0]["path"], "/api/v2/epconv");
  EXPECT_EQ(conv[0]["client"], kClientId);
  EXPECT_EQ(body["conversationRequest"]["applicationType"], "Teams");
  EXPECT_EQ(body["groupChat"]["threadId"], "19:meeting_x@thread.v2");
  EXPECT_EQ(body["groupChat"]["messageId"], "0");
  EXPECT_EQ(body["meetingInfo"]["tenantId"], "tenant-1");
  EXPECT_EQ(body["meetingInfo"]["organizerId"], "organizer-2");
  EXPECT_FALSE(body.contains("meetingData"));
  EXPECT_EQ(body["participants"]["from"]["id"], "8:teams.guest-1");
  EXPECT_EQ(body["participants"]["from"]["displayName"], "Desk");
  EXPECT_EQ(body["endpointState"]["state"]["isMuted"], false);
  EXPECT_EQ(body["endpointCapabilities"], 71415);
  const json& media = body["callInvitation"]["mediaContent"];
  EXPECT_EQ(media["contentType"], "application/sdp-ngc-1.0");
  EXPECT_EQ(media["applyChannelParameters"]["multiChannelParameter"]["mediaParameter"],
            R"({"sendSideBWSeed":{"seedValueBitsPerSec":600000}})");
  const std::string blob = media["blob"];
  EXPECT_NE(blob.find("a=group:BUNDLE 0 1 2 3\r\n"), std::string::npos);
  EXPECT_NE(blob.find("m=x-data 1234 RTP/SAVP 127 126"), std::string::npos);
  const std::string acceptance = body["callInvitation"]["links"]["acceptance"];
  EXPECT_NE(acceptance.find("/callAgent/" + teams.callAgent() + "/"), std::string::npos);
  EXPECT_TRUE(
      standin.waitFor("post", 20000, [](const json& e) { return e["path"] == "/call/1/ack"; }));
  EXPECT_TRUE(standin.waitFor("mcp", 30000, [](const json& e) {
    return e["leg"] == "lobby" && e["msg"][0]["type"] == "syn" && e["seq"] == 0 &&
           e["source"] == -2;
  }));

  // The roster lists the two participants, not the guest itself.
  ASSERT_TRUE(brv::test::waitFor([&] { return teams.peers().size() == 2; }));
  // Listed in the order the first roster named them (ascending ids).
  EXPECT_EQ(teams.peers()[0].name, "Blue");
  EXPECT_EQ(teams.peers()[1].name, "Green");
  EXPECT_TRUE(teams.peers()[1].sharing);
  EXPECT_FALSE(teams.peers()[0].sharing);

  // Let in: the meeting leg connects and pictures arrive per wish.
  standin.command("admit");
  ASSERT_TRUE(rec.reached("connected", 90000)) << rec.lastDetail() << "\n" << standin.tail();
  EXPECT_TRUE(teams.admitted());
  teams.setWishes({{"8:p-green", 720}, {"8:p-blue", 360}});
  ASSERT_TRUE(brv::test::waitFor(
      [&] {
        std::lock_guard lock(rec.mutex);
        return rec.colour.count("8:p-green") && rec.colour.count("8:p-blue") &&
               near(rec.colour["8:p-green"], {0, 255, 0}) &&
               near(rec.colour["8:p-blue"], {0, 0, 255});
      },
      90000))
      << teams.statsJson().dump();
  // The meeting's 440 Hz tone (a peak of 8000 of 32768) arrives as itself
  // on both channels, judged on the last of two seconds.
  EXPECT_TRUE(brv::test::waitFor([&] { return rec.sound.frames() > 2 * 48000; }, 30000));
  brv::test::expectTone(rec.sound.last(48000), 440, 8000.0 / 32768, "the meeting's sound");
  const json stats = teams.statsJson();
  EXPECT_EQ(stats["slots"].size(), 3u);
  EXPECT_EQ(stats["state"], "connected");

  // Our camera: red 1280x720 pictures reach the service.
  std::atomic<bool> sending{true};
  std::thread camera([&] {
    media::SendPicture picture;
    while (sending) {
      picture.width = 1280;
      picture.height = 720;
      picture.data.assign(1280 * 720 * 3 / 2, 0);
      // NV12 red: Y 63, U 102, V 240 (BT.709 limited, as HD pictures are).
      std::fill(picture.data.begin(), picture.data.begin() + 1280 * 720, 63);
      for (size_t i = 1280 * 720; i + 1 < picture.data.size(); i += 2) {
        picture.data[i] = 102;
        picture.data[i + 1] = 240;
      }
      picture.timeUs = media::nowUs();
      teams.pushVideo(picture);
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
  });
  EXPECT_TRUE(standin.waitFor("frame", 90000, [](const json& e) {
    return e["w"] == 1280 && e["h"] == 720 && std::abs(int(e["rgb"][0]) - 255) <= 12 &&
           int(e["rgb"][1]) <= 12 && int(e["rgb"][2]) <= 12;
  }));
  EXPECT_TRUE(
      standin.waitFor("post", 30000, [](const json& e) { return e["path"] == "/call/2/params"; }));
  const size_t before = standin.events("frame").size();
  standin.command("limit");
  EXPECT_TRUE(
      brv::test::waitFor([&] { return teams.capFps() == 15 && teams.capKbps() == 720; }, 20000));
  EXPECT_TRUE(brv::test::waitFor(
      [&] {
        const auto f = standin.events("frame");
        return f.size() > before && f.back()["w"] <= 640 && f.back()["h"] <= 360;
      },
      60000));
  sending = false;
  camera.join();

  // Leave: the body goes out without the client waiting for its reply.
  const size_t posts = standin.events("post").size();
  teams.leave();
  EXPECT_EQ(teams.state(), "idle");
  EXPECT_EQ(standin.events("post").size(), posts);
  ASSERT_TRUE(
      standin.waitFor("post", 20000, [](const json& e) { return e["path"] == "/conv/1/leave"; }));
  for (const auto& e : standin.events("post"))
    if (e["path"] == "/conv/1/leave") {
      EXPECT_EQ(e["body"]["callTransactionEnd"]["phrase"], "CallEndReasonLocalUserInitiated");
      EXPECT_EQ(e["body"]["participants"]["from"]["id"], "8:teams.guest-1");
    }
}

}  // namespace
}  // namespace brv::teams

namespace brv::teams {
namespace {

struct Row {
  QStringList options;
  const char* command;  // sent once the guest waits in the lobby; null = none
  const char* state;    // the state the row ends in
  const char* detail;   // the start of the failure text ("" = any)
};

void runRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options.join(' ').toStdString() + " " + (row.command ? row.command : ""));
    TeamsStandin standin(row.options);
    Recorder rec;
    Teams teams(rec.events());
    teams.join(meetupLink(), "", false, false);
    if (row.command) {
      ASSERT_TRUE(rec.reached("waiting")) << rec.lastDetail() << "\n" << standin.tail();
      ASSERT_TRUE(brv::test::waitFor([&] { return teams.peers().size() == 2; }));
      standin.command(row.command);
    }
    if (std::string(row.state) == "closed") {
      ASSERT_TRUE(rec.reached("closed", 90000)) << standin.tail();
      EXPECT_EQ(rec.lastDetail().rfind(row.detail, 0), 0u) << rec.lastDetail();
      EXPECT_EQ(teams.state(), "closed");
    } else {
      // The client goes on: the command is taken and the state holds.
      ASSERT_TRUE(rec.reached(row.state, 60000)) << rec.lastDetail() << "\n" << standin.tail();
      if (row.command) {
        ASSERT_TRUE(standin.waitFor("cmd"));
        // Whatever the command made the service push has been answered.
        ASSERT_TRUE(standin.waitFor("ws-in", 20000, [&](const json& e) {
          return std::string(e["frame"]).rfind("3:::", 0) == 0 &&
                 e["t"].get<double>() >= standin.events("cmd").back()["t"].get<double>();
        }));
        brv::test::waitFor([] { return false; }, 500);
      }
      EXPECT_EQ(teams.state(), row.state);
      EXPECT_EQ(teams.peers().size(), row.command ? 2u : teams.peers().size());
    }
  }
}

// A LAN service that answers the join's requests with 200 and a body
// without end: the join ends at the bound of the first answer, the client
// holding no more than the bound and two chunks however slowly this thread
// takes what arrives, and the memory stays bounded.
TEST(TeamsSession, AnEndlessAnswerEndsTheJoinAtItsBound) {
  brv::test::EndlessHttps server({"teams.brv.test", "push.brv.test", "teams.live.brv.test"});
  ASSERT_GT(server.port(), 0);
  qputenv("BRV_TEAMS_BIND", "127.0.0.1");
  useTestHosts();
  const double before = brv::test::residentMiB();
  takeMostHeldByBoundedReplies();
  {
    brv::test::SlowConsumer loaded;
    Recorder rec;
    Teams teams(rec.events());
    teams.join(meetupLink(), "", false, false);
    ASSERT_TRUE(rec.reached("closed", 30000)) << rec.lastDetail();
    EXPECT_EQ(rec.lastDetail().rfind("Teams did not let a guest in (the answer is larger", 0), 0u)
        << rec.lastDetail();
  }
  EXPECT_TRUE(brv::test::waitFor([&] { return server.ended() > 0; }, 30000));
  EXPECT_LE(takeMostHeldByBoundedReplies(), kMaxAnswerBytes + 2 * kReadChunkBytes);
  // The first client starts the media engine's threads and libraries too.
  EXPECT_TRUE(brv::test::residentGrowthBelow(before, 128));
}

// With no server to answer, the join ends with a network fault that names
// the host, not with a refusal of the guest.
TEST(TeamsSession, NoReachableServerIsANetworkFault) {
  brv::test::sendHostsNowhere({"teams.brv.test", "push.brv.test", "teams.live.brv.test"});
  useTestHosts();
  Recorder rec;
  Teams teams(rec.events());
  teams.join(meetupLink(), "", false, false);
  ASSERT_TRUE(rec.reached("closed", 30000)) << rec.lastDetail();
  const QString reason = QString::fromStdString(rec.lastDetail());
  EXPECT_TRUE(reason.startsWith("Teams cannot be reached (") &&
              reason.endsWith("): check the network connection") &&
              reason.contains("refused", Qt::CaseInsensitive))
      << reason.toStdString();
}

TEST(TeamsSession, SignInFailures) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  runRows({
      {{"token=none"}, nullptr, "closed", "Teams did not let a guest in ("},
      {{"token=bad"}, nullptr, "closed", "Teams gave an unknown guest token"},
      // The token request is not followed to another host.
      {{"token=redirect"},
       nullptr,
       "closed",
       "Teams did not let a guest in (redirected, not followed)"},
      {{"token=401"}, nullptr, "waiting", ""},
  });
}

TEST(TeamsSession, ConversationFailures) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  runRows({
      {{"conv=404"}, nullptr, "closed", "There is no such Teams meeting"},
      {{"conv=500"}, nullptr, "closed", "Teams did not open the meeting (HTTP 500)"},
      {{"conv=notjson"},
       nullptr,
       "closed",
       "Teams did not open the meeting (HTTP 200): <html>oops</html>"},
      {{"accept=nomedia"}, nullptr, "closed", "Teams accepted the call without media"},
  });
}

TEST(TeamsSession, AdmissionFailures) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  runRows({
      {{"offer=vp8only"}, "admit", "closed", "Teams offered no video Teams' client could take"},
      {{"offer=many"}, "admit", "closed", "Teams' media offer was not accepted: it has 5"},
      {{"offer=badcandidate"},
       "admit",
       "closed",
       "Teams' media offer was not accepted: a malformed candidate"},
      {{"answer=404"},
       "admit",
       "closed",
       "Teams refused Brivane's media answer (HTTP 404) refused refused"},
  });
}

TEST(TeamsSession, CallEnds) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  runRows({
      {{}, "end 410", "closed", "Brivane was removed from the meeting"},
      {{}, "end 0 x", "closed", "Nobody let Brivane into the meeting (x)"},
  });
}

TEST(TeamsSession, BadInputFromTheService) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  runRows({
      // A callback for another call agent is answered but not acted on.
      {{}, "wrongagent", "waiting", ""},
      // A packed body that unpacks past 16 MiB reads as no body.
      {{}, "bomb 64", "waiting", ""},
      // Roster members of the wrong type read as absent.
      {{}, "rosterjunk", "waiting", ""},
  });
  // A push frame over the WebSocket bound ends the channel and the join.
  runRows({{{},
            "oversize",
            "closed",
            "The connection to Teams was lost (WebSocket message too large)"}});
}

TEST(TeamsSession, SlotsPerOfferVariant) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  struct Variant {
    QStringList options;
    size_t slots;
    std::vector<std::string> directions;  // of the answer's descriptions
  } variants[] = {
      {{"cameras=8", "share=1"},
       9,
       {"sendrecv", "recvonly", "recvonly", "recvonly", "recvonly", "recvonly", "recvonly"}},
      {{"cameras=0", "share=1"}, 1, {"recvonly"}},
      {{"cameras=2", "share=0"}, 2, {"sendrecv", "recvonly"}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.options.join(' ').toStdString());
    TeamsStandin standin(v.options);
    Recorder rec;
    Teams teams(rec.events());
    teams.join(meetupLink(), "", true, true);
    ASSERT_TRUE(rec.reached("waiting")) << rec.lastDetail() << "\n" << standin.tail();
    standin.command("admit");
    ASSERT_TRUE(standin.waitFor("post", 180000, [](const json& e) {
      return e["path"] == "/call/2/answer";
    })) << standin.tail();
    EXPECT_EQ(teams.statsJson()["slots"].size(), v.slots);
    for (const auto& e : standin.events("post")) {
      if (e["path"] != "/call/2/answer") continue;
      const json& d = e["body"]["mediaAnswer"]["mediaContent"]["mediaDescriptions"]["descriptions"];
      ASSERT_EQ(d.size(), v.directions.size()) << d.dump();
      for (size_t i = 0; i < d.size(); ++i)
        EXPECT_EQ(d[i]["direction"], v.directions[i]) << d.dump();
      if (v.directions[0] == "sendrecv") {
        EXPECT_EQ(d[0]["label"], "main-video");
      }
      EXPECT_EQ(e["body"]["mediaAnswer"]["mediaContent"]["mediaLegId"], "LEG2");
    }
  }
}

}  // namespace
}  // namespace brv::teams
