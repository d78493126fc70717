/*
 * Drives a Goloom session mostly without a server: JSON messages go straight into its dispatcher
 * through GoloomProbe, and the outcome is read from the session's accessors, its private state and
 * the callbacks gathered in Seen. Dispatching happens inside the receive call, so the checks
 * follow directly, with no waiting. A test marks the session as connected before it feeds
 * messages, except the watchdog test, which starts a real join towards a local port.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "goloom_probe.h"
#include "meetings/telemost/goloom.h"

namespace brv::telemost {
namespace {

using nlohmann::json;

// The callbacks keep a pointer to this object, so it has to stay in place and outlive the session.
// Declaring it before the Goloom gives that order, since locals are destroyed in reverse.
struct Seen {
  std::vector<std::pair<std::string, std::string>> states;
  int participants = 0;
  Goloom::Events events() {
    return {[this](const QString& s, const QString& d) { states.emplace_back(s.toStdString(), d.toStdString()); },
            [this] { ++participants; }, nullptr, nullptr};
  }
};

TEST(TelemostGoloom, PingIntervalIsClamped) {
  // The interval is held between 1000 and 30000 ms: 200 is raised, 60000 is lowered and 12000
  // passes. A missing key, a text or a configuration that is no object gives 5000.
  const std::pair<json, int> rows[] = {
      {json::object(), 5000},
      {{{"pingPongConfiguration", {{"pingInterval", 200}}}}, 1000},
      {{{"pingPongConfiguration", {{"pingInterval", 60000}}}}, 30000},
      {{{"pingPongConfiguration", {{"pingInterval", 12000}}}}, 12000},
      {{{"pingPongConfiguration", {{"pingInterval", "fast"}}}}, 5000},
      {{{"pingPongConfiguration", 7}}, 5000},
  };
  for (const auto& [hello, ms] : rows) EXPECT_EQ(Goloom::pingInterval(hello), ms) << hello.dump();
}

TEST(TelemostGoloom, SlotCountsRoundUpToFourAndStopAt48) {
  // The rows agree with the sum of both arguments plus two, rounded up to a multiple of four: 24 +
  // 3 + 2 = 29 gives 32, and 2 + 0 + 2 = 4 stays 4. For 60 the sum is over the ceiling, so 48
  // comes out.
  const int rows[][3] = {{0, 0, 4}, {2, 0, 4}, {3, 0, 8}, {24, 3, 32}, {42, 0, 44}, {43, 0, 48}, {60, 0, 48},
                         {1, 1, 4}, {2, 1, 8}};
  for (const auto& r : rows) EXPECT_EQ(Goloom::slotCount(r[0], r[1]), r[2]) << r[0] << " " << r[1];
}

TEST(TelemostGoloom, DescriptionsKeepTheParticipantList) {
  Seen seen;
  Goloom g(seen.events());
  GoloomProbe::connected(g, "me");
  // Both description messages carry the same uid, so a repeated uid must not make the session drop
  // the second one.
  auto desc = [](const char* type, json list) { return json{{"uid", "u"}, {type, {{"description", list}}}}; };
  // Five entries leave two peers: the session's own id, the empty id and the entry that is no
  // object are passed over without spoiling the rest.
  GoloomProbe::receive(g, desc("upsertDescription",
                               {{{"id", "a"}, {"meta", {{"name", "Anna"}, {"sendVideo", true}}}, {"networkScore", "GOOD"}},
                                {{"id", "me"}, {"meta", {{"name", "self"}}}},
                                {{"id", ""}},
                                {{"id", "b"}, {"meta", {{"name", 5}}}, {"sendAudio", "yes"}, {"networkScore",
                                                                                               "NETWORK_QUALITY_SCORE_UNSPECIFIED"}},
                                "not an object"}));
  ASSERT_EQ(g.peers().size(), 2u);
  EXPECT_EQ(g.peers()[0].name, "Anna");
  EXPECT_TRUE(g.peers()[0].sendVideo);
  EXPECT_EQ(g.peers()[1].name, "");  // a number is no name
  // The text "yes" is not taken for true; a flag of the wrong type reads as false.
  EXPECT_FALSE(g.peers()[1].sendAudio);
  EXPECT_EQ(g.peers()[1].networkScore, "");
  // The callback comes once per message, not once per peer added.
  EXPECT_EQ(seen.participants, 1);

  // A full update keeps known scores; a single id removes.
  GoloomProbe::receive(g, desc("updateDescription", {{{"id", "a"}, {"meta", {{"name", "Anna B"}}}}}));
  // The update replaces the whole list, so "b", which it does not name, is gone, while the score
  // of "a" survives although the message has none.
  ASSERT_EQ(g.peers().size(), 1u);
  EXPECT_EQ(g.peers()[0].networkScore, "GOOD");
  GoloomProbe::receive(g, {{"uid", "q"},
                           {"upsertParticipantsQualityReport",
                            {{"participantsQualityReport", {{{"participantId", "a"}, {"networkScore", "POOR"}}}}}}});
  EXPECT_EQ(g.peers()[0].networkScore, "POOR");
  GoloomProbe::receive(g, {{"uid", "s"}, {"selfQualityReport", {{"networkScore", "BAD"}}}});
  // The uid is new but the score is the same, so it is the unchanged value that keeps this report
  // from raising the callback count.
  GoloomProbe::receive(g, {{"uid", "s2"}, {"selfQualityReport", {{"networkScore", "BAD"}}}});
  EXPECT_EQ(GoloomProbe::selfScore(g), "BAD");
  const int before = seen.participants;
  GoloomProbe::receive(g, {{"uid", "r"}, {"removeDescription", {{"descriptionId", "a"}}}});
  EXPECT_TRUE(g.peers().empty());
  EXPECT_EQ(seen.participants, before + 1);
  EXPECT_EQ(before, 4);  // upsert, update, quality report, one self report
}

TEST(TelemostGoloom, SlotConfigurationsAndWishes) {
  Seen seen;
  Goloom g(seen.events());
  GoloomProbe::connected(g);
  GoloomProbe::setSlotsKey(g, 3);
  const int before = seen.participants;
  GoloomProbe::receive(g, {{"uid", "x"}, {"slotsConfig", {{"key", 2}, {"slots", json::array({json::object()})}}}});
  EXPECT_TRUE(g.slotTargets().empty());  // another key: ignored
  EXPECT_EQ(seen.participants, before);
  // Key 0 is accepted although the session's own key is 3, unlike the key 2 above.
  GoloomProbe::receive(
      g, {{"uid", "y"},
          {"slotsConfig",
           {{"key", 0},
            {"slots",
             {{{"participantVideoByMid", {{"participantId", "a"}, {"mid", "1"}}}},
              {{"participantVideoByMid", {{"participantId", "b"}, {"mid", "2"}}},
               {"participantScreenSharingByMid", {{"participantId", "b"}, {"mid", "3"}}}},
              {{"participantVideoByMid", "odd"}},
              7,
              {{"participantVideoByMid", {{"participantId", 9}, {"mid", "4"}}}}}}}}});
  const auto t = g.slotTargets();
  // Malformed entries keep their place with an empty peer instead of being dropped. A target's
  // index is its slot number, and the wishes below are matched to slots by it.
  ASSERT_EQ(t.size(), 5u);
  // When a slot carries both a video and a screen share, the share wins: mid "3", not "2".
  EXPECT_EQ(t[1].mid, "3");
  EXPECT_TRUE(t[1].sharing);
  EXPECT_TRUE(t[2].peer.empty());
  EXPECT_TRUE(t[4].peer.empty());
  // A share is listed under the peer's id with "#share" added, and the slots with an empty peer
  // contribute nothing.
  EXPECT_EQ(g.inSlots(), (std::set<std::string>{"a", "b#share"}));
  EXPECT_EQ(seen.participants, before + 1);

  // A wish sizes its slot; the share key applies only to the share slot.
  g.setWishes({{"a", {640, 360}}, {"b", {1920, 1080}}});
  auto slots = GoloomProbe::lastSlots(g);
  // Two wishes ask for four slots, in line with slotCount(2, 0), though the server's configuration
  // held five.
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[0], std::make_pair(640, 360));
  // Slot 1 shows the share of "b", so the wish for the plain "b" does not size it and it stays at
  // 0 by 0.
  EXPECT_EQ(slots[1], std::make_pair(0, 0));
  const int key = GoloomProbe::slotsKey(g);
  g.setWishes({{"a", {640, 360}}, {"b", {1920, 1080}}});
  EXPECT_EQ(GoloomProbe::slotsKey(g), key);  // equal wishes send nothing
  g.setWishes({{"a", {640, 360}}, {"b#share", {1920, 1080}}});
  EXPECT_EQ(GoloomProbe::lastSlots(g)[1], std::make_pair(1920, 1080));
  // A changed set of wishes goes out under the next key, one higher than the last.
  EXPECT_EQ(GoloomProbe::slotsKey(g), key + 1);
}

TEST(TelemostGoloom, ServerErrorsEndTheSessionOnce) {
  // The description is preferred to the code, and with neither the payload itself is printed, so
  // an empty object reads "{}".
  const std::pair<json, std::string> rows[] = {
      {{{"code", "E1"}}, "Telemost: E1"},
      {json::object(), "Telemost: {}"},
      {{{"code", "E2"}, {"description", "Room closed"}}, "Telemost: Room closed"},
  };
  for (const auto& [payload, reason] : rows) {
    Seen seen;
    Goloom g(seen.events());
    GoloomProbe::connected(g);
    GoloomProbe::receive(g, {{"uid", "e"}, {"serverError", payload}});
    // The session is already closed here; a second failure must neither add a state nor replace
    // the first reason.
    g.fail("again");
    ASSERT_EQ(seen.states.size(), 1u);
    EXPECT_EQ(seen.states[0], std::make_pair(std::string("closed"), reason));
    EXPECT_EQ(g.state().toStdString(), "closed");
  }
}

TEST(TelemostGoloom, WatchdogCountsFromTheJoinUntilTheHello) {
  Seen seen;
  Goloom g(seen.events());
  JoinInfo info;
  info.mediaServerUrl = "wss://127.0.0.1:1/none";
  // Set before the join, which is when the session begins to connect.
  qputenv("BRV_TELEMOST_BIND", "127.0.0.1");
  g.join(info, "", true, true, true);
  ASSERT_EQ(seen.states.front().first, "connecting");
  // Messages keep coming, but no hello: the time still counts from the join.
  GoloomProbe::receive(g, {{"uid", "v"}, {"vadActivity", json::object()}});
  // A time far beyond the limit, so the test need not wait. Half of the maximum leaves room for
  // sums with it that would otherwise overflow.
  g.checkWatchdog(std::numeric_limits<std::int64_t>::max() / 2);
  // The connection to port 1 is real and may fail before the watchdog is asked. The session is
  // then closed with another reason, and the watchdog cannot be judged.
  if (seen.states.back().first == "closed" && seen.states.back().second.find("lost") != std::string::npos)
    GTEST_SKIP() << "the socket failed first";
  EXPECT_EQ(seen.states.back(), std::make_pair(std::string("closed"), std::string("The Telemost media server does not answer")));
}

TEST(TelemostGoloom, StatisticsOfAnIdleSessionAndInvalidUtf8) {
  // This session has no callbacks, so the message received further down must be handled without
  // them.
  Goloom g({});
  const json idle = g.statsJson();
  EXPECT_EQ(idle["state"], "idle");
  EXPECT_EQ(idle["network"], "");
  EXPECT_EQ(idle["slotsKey"], 0);
  EXPECT_TRUE(idle["video"].empty() && idle["audio"].empty() && idle["slots"].empty());
  EXPECT_FALSE(idle.contains("send"));
  // The two bytes are not valid UTF-8, on which a plain dump() throws. Each has to come out as
  // U+FFFD, the bytes EF BF BD.
  GoloomProbe::setTargets(g, {{"bad\xff\xfe", "1", false}});
  const std::string line = g.statsLine();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find("bad\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos) << line;
  // With exceptions turned off, parse reports bad input as a discarded value.
  EXPECT_FALSE(json::parse(line, nullptr, false).is_discarded());
  // A message with invalid UTF-8 is read with replacement characters.
  GoloomProbe::connected(g);
  // Handed over as raw bytes because receive() would call dump(), which throws on the invalid byte
  // before the session saw it.
  GoloomProbe::receiveRaw(g, "{\"uid\":\"u\",\"upsertDescription\":{\"description\":[{\"id\":\"x\",\"meta\":{\"name\":\"A\xff\"}}]}}");
  ASSERT_EQ(g.peers().size(), 1u);
  EXPECT_EQ(g.peers()[0].name, "A\xEF\xBF\xBD");
}

}  // namespace
}  // namespace brv::telemost
