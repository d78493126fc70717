// The meeting setup and the service's status, and the service against the
// stand-in: lobby text, connection, a drop and the rejoin, leaving.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "meetings/teams/meeting_service.h"
#include "meetings/teams/meeting_setup.h"
#include "standin.h"
#include "test_support.h"

namespace brv::teams {
namespace {

using json = nlohmann::json;

TEST(TeamsMeetingSetup, JsonDefaultsAndClamps) {
  MeetingSetup s;
  s.name = "Other";
  // Values out of range are clamped, 50 to 200 here and 9000 to 4000 below. Values of the wrong
  // type, "yes" and 7, fall back to the defaults true and "720P".
  from_json(json::parse(R"({"link":"https://x","kbps":50,"direct":"yes","resolution":7})"), s);
  EXPECT_EQ(s.link, "https://x");
  EXPECT_EQ(s.name, "Brivane");  // a missing key gives the default, not the old value
  EXPECT_EQ(s.kbps, 200);
  EXPECT_TRUE(s.direct);
  EXPECT_EQ(s.resolution, "720P");
  from_json(json::parse(R"({"kbps":9000})"), s);
  EXPECT_EQ(s.kbps, 4000);
  from_json(json::parse("[1]"), s);  // not an object: unchanged
  EXPECT_EQ(s.kbps, 4000);
  MeetingSetup back;
  from_json(json(s), back);
  EXPECT_EQ(json(back), json(s));
  // nlohmann's json sorts object keys, so the dump has a fixed order and pins down both the key
  // names and the defaults.
  EXPECT_EQ(json(MeetingSetup{}).dump(),
            R"({"audioSource":"Master","blackCards":false,"direct":true,"kbps":1500,"link":"",)"
            R"("name":"Brivane","resolution":"720P","videoSource":"Output 1"})");
  EXPECT_EQ(returnAudios().size(), 9);
  EXPECT_EQ(returnVideos().last(), "None");
}

TEST(TeamsMeetingSetup, ChoicesAndStatusTexts) {
  EXPECT_EQ(dataMode(json::parse(R"({"data":"Share"})")), DataMode::Share);
  EXPECT_EQ(dataMode(json::parse(R"({"data":"Auto"})")), DataMode::Auto);
  // An unknown choice or a null value counts as Video.
  EXPECT_EQ(dataMode(json::parse(R"({"data":"Other"})")), DataMode::Video);
  EXPECT_EQ(dataMode(json()), DataMode::Video);
  EXPECT_EQ(resolutionRows(json::parse(R"({"resolution":"360P"})"), "1080P"), 360);
  EXPECT_EQ(resolutionRows(json::object(), "1080P"), 1080);
  // The input's own choice wins over the fallback even when it is unknown: "4K" gives 720 rows,
  // not the 180 of the fallback.
  EXPECT_EQ(resolutionRows(json::parse(R"({"resolution":"4K"})"), "180P"), 720);
  struct Case {
    const char* state;
    const char* error;
    const char* text;
  } cases[] = {
      {"connected", "x", "Connected"},
      {"waiting", "", "Waiting in the lobby — somebody in the meeting has to let Brivane in"},
      {"joining", "", "Connecting…"},
      {"reconnecting", "", "Reconnecting…"},
      {"reconnecting", "lost", "Reconnecting… (lost)"},
      {"failed", "bad", "Error: bad"},
      {"idle", "Disconnected", "Disconnected"},
      {"idle", "", "Not connected"},
  };
  // An error is ignored once connected, put in brackets while reconnecting, and shown alone when
  // idle.
  for (const Case& c : cases) {
    Status s;
    s.state = QString::fromUtf8(c.state);
    s.error = QString::fromUtf8(c.error);
    EXPECT_EQ(statusText(s), QString::fromUtf8(c.text)) << c.state;
  }
  // The delay grows by 1500 ms per drop up to 10 s: the sixth drop gives 9000, and the seventh
  // would give 10500 but is cut to 10000.
  for (const auto& [drops, ms] : std::vector<std::pair<unsigned, int>>{
           {1, 1500}, {2, 3000}, {6, 9000}, {7, 10000}, {40, 10000}})
    EXPECT_EQ(MeetingService::rejoinDelayMs(drops), ms) << drops;
}

TEST(TeamsMeetingService, LobbyConnectedDropRejoinAndLeave) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  test::TeamsStandin standin;
  MeetingService service;
  int changes = 0;
  service.onChanged = [&] { ++changes; };
  int started = 0;
  service.startReturn = [&] { ++started; };
  MeetingSetup setup;
  // With an empty link the join fails within the call, so the status can be read without waiting.
  service.joinMeeting(setup);
  EXPECT_EQ(service.status().state, "failed");
  EXPECT_EQ(service.status().error, "The meeting link is not set (Teams Setup)");

  setup.link = "https://teams.brv.test/l/meetup-join/19%3ameeting_x%40thread.v2/0";
  service.joinMeeting(setup);
  EXPECT_EQ(service.status().text, "Connecting…");
  // A meetup-join link has no meeting code to show, so the status carries the general word
  // "meeting".
  EXPECT_EQ(service.status().meeting, "meeting");
  ASSERT_TRUE(brv::test::waitFor([&] { return service.status().state == "waiting"; }, 60000))
      << standin.tail();
  EXPECT_TRUE(service.status().text.startsWith("Waiting in the lobby — "));
  service.joinMeeting(setup);  // a pending join is left alone
  // One "conv" event means that the second joinMeeting sent no request of its own.
  EXPECT_EQ(standin.events("conv").size(), 1u);
  // The participants are known while still in the lobby, before anybody lets the service in.
  ASSERT_TRUE(brv::test::waitFor([&] { return service.participants().size() == 2; }));
  EXPECT_GT(service.version(), 3u);
  EXPECT_EQ(service.participants()[1].name, "Green");
  EXPECT_TRUE(service.participants()[1].share);
  EXPECT_FALSE(service.participants()[1].muted);

  standin.command("admit");
  ASSERT_TRUE(brv::test::waitFor([&] { return service.status().state == "connected"; }, 90000))
      << standin.tail();
  EXPECT_EQ(service.status().text, "Connected");
  // startReturn has run once by the time the status is "connected".
  EXPECT_EQ(started, 1);

  // A push frame over the bound ends the channel; the service joins again.
  standin.command("oversize");
  ASSERT_TRUE(brv::test::waitFor([&] { return service.status().state == "reconnecting"; }, 60000));
  EXPECT_EQ(service.status().text,
            "Reconnecting… (The connection to Teams was lost (WebSocket message too large))");
  // A second "conv" event proves a real new join and not just a changed status. Nobody has
  // admitted this one, so it ends in the lobby again.
  ASSERT_TRUE(brv::test::waitFor([&] { return standin.events("conv").size() == 2; }, 60000))
      << standin.tail();
  ASSERT_TRUE(brv::test::waitFor([&] { return service.status().state == "waiting"; }, 60000));

  // Muting works without being connected and shows in the status at once.
  service.muteSelf(true);
  EXPECT_TRUE(service.status().mutedSelf);
  service.leaveMeeting();
  EXPECT_EQ(service.status().text, "Disconnected");
  EXPECT_FALSE(service.active());
  EXPECT_TRUE(
      standin.waitFor("post", 20000, [](const json& e) { return e["path"] == "/conv/1/leave"; }));
  EXPECT_GT(changes, 5);
}

}  // namespace
}  // namespace brv::teams
