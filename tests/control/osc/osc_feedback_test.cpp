/*
 * Checks what the OSC server sends out: the full state list, changes between ticks, meters,
 * subscriptions and single sends. Tests change the Store or the switcher's tally, mostly call the
 * ticks by hand, and read the server's log through entries('>') or the datagrams on a loopback
 * socket. The first tick to a target carries the whole state and later ones only differences from
 * what was last sent, so the log is cleared between steps. The Store is shared, so SetUp rebuilds
 * it before a test constructs its OscFixture.
 */
#include <gtest/gtest.h>

#include "control/osc/osc_fixture.h"

namespace brv::test {
namespace {

using osc::Arg;

class OscFeedback : public ::testing::Test {
 protected:
  // The odd values each serve an expectation: 33.3333 and 0.12345 show rounding to three decimals,
  // "gone" matches no input and is reported as 0, and one set streaming flag is enough for
  // streaming 1. A change here alters the exact texts below.
  void SetUp() override {
    resetProduction();
    Store& store = Store::get();
    addInput("k1", "Cam").audio.volume = 75;
    addInput("k2", "").audio.volume = 33.3333;
    addInput("k3", "Clip").audio.muted = true;
    store.production.active = "k1";
    store.production.preview = "gone";
    store.production.overlays[0].input = "k3";
    store.production.overlays[0].phase = "on";
    store.production.overlays[1].input = "k2";  // off: reports 0
    store.production.tbar = 0.12345;
    store.production.fadeToBlack = true;
    store.production.outputStatus.streaming[2] = true;
    store.production.audio.master.volume = 50;
    // The stored page counts from 0 and the address from 1, so 2 is reported as 3.
    setSettingsExt("deck", {{"page", 2}});
  }
};

std::string line(const osc::Message& m) {
  std::string text = m.address + " " + m.typeTags();
  for (const Arg& a : m.args) text += " " + a.display();
  return text;
}

TEST_F(OscFeedback, SnapshotOfAFixture) {
  OscFixture f;
  // Both tallies come from the switcher: a run-time status published
  // before the last cut (a stale program tally) is not read.
  auto status = std::make_shared<RunTimeStatus>();
  status->programTally = {"k3"};
  f.engine.frameLoop().publish(status);
  // k2 is in both sets and program wins, so it reports 1. k3 is preview only and reports 2, not
  // the 1 that the published status would give.
  f.engine.switcher().setTally({"k1", "k2"}, {"k2", "k3"});
  const std::vector<osc::Message> list = f.server->snapshot();
  std::vector<std::string> lines;
  for (const auto& m : list) lines.push_back(line(m));
  const std::vector<std::string> expected = {
      "/brv/active ,i 1", "/brv/preview ,i 0", "/brv/inputs ,i 3",
      "/brv/tally/1 ,i 1", "/brv/input/1/volume ,f 0.75", "/brv/input/1/name ,s \"Cam\"", "/brv/input/1/mute ,i 0",
      "/brv/tally/2 ,i 1", "/brv/input/2/volume ,f 0.333", "/brv/input/2/name ,s \"\"", "/brv/input/2/mute ,i 0",
      "/brv/tally/3 ,i 2", "/brv/input/3/volume ,f 1", "/brv/input/3/name ,s \"Clip\"", "/brv/input/3/mute ,i 1",
      "/brv/master/volume ,f 0.5", "/brv/master/mute ,i 0",
      "/brv/overlay/1 ,i 3", "/brv/overlay/2 ,i 0", "/brv/overlay/3 ,i 0", "/brv/overlay/4 ,i 0",
      "/brv/overlay/5 ,i 0", "/brv/overlay/6 ,i 0", "/brv/overlay/7 ,i 0", "/brv/overlay/8 ,i 0",
      "/brv/ftb ,i 1", "/brv/tbar ,f 0.123", "/brv/recording ,i 0", "/brv/streaming ,i 1",
      "/brv/external ,i 0", "/brv/ziredavazoz ,i 0", "/brv/deck/page ,i 3"};
  EXPECT_EQ(lines, expected);
  // Four addresses for each of three inputs, plus 20 others: 3 at the head, 2 for master, 8
  // overlays and 7 at the end.
  EXPECT_EQ(list.size(), 4u * 3 + 20);
  // Index 8 is input 2's volume. It holds the nearest float widened to double, so a comparison
  // with the double literal 0.333 would fail.
  EXPECT_EQ(list[8].args[0].d, static_cast<double>(0.333f));
}

TEST_F(OscFeedback, TicksSendOnlyWhatChanged) {
  OscClient receiver;
  OscFixture f(nlohmann::json{{"targets", {"127.0.0.1:" + std::to_string(receiver.port())}}, {"replyToSender", false}});
  ASSERT_EQ(f.server->resolvedTargets.size(), 1u);
  f.server->feedbackTick();
  EXPECT_EQ(f.entries('>').size(), 4u * 3 + 20);
  f.server->log.clear();

  // Nothing changed: nothing is even compared.
  f.server->feedbackTick();
  EXPECT_TRUE(f.entries('>').empty());

  Store::get().updateInput("k2", [](InputState& in) { in.audio.volume = 40; }, false);
  f.server->feedbackTick();
  EXPECT_EQ(f.entries('>'), std::vector<std::string>{"/brv/input/2/volume ,f 0.4"});
  f.server->log.clear();

  // Changed and changed back between two ticks: nothing.
  Store::get().updateInput("k2", [](InputState& in) { in.audio.volume = 90; }, false);
  // The tick compares with the value last sent, 0.4, so the passage through 90 leaves no trace.
  Store::get().updateInput("k2", [](InputState& in) { in.audio.volume = 40; }, false);
  f.server->feedbackTick();
  EXPECT_TRUE(f.entries('>').empty());

  // A tally change alone is noticed.
  f.engine.switcher().setTally({}, {"k1"});
  f.server->feedbackTick();
  EXPECT_EQ(f.entries('>'), (std::vector<std::string>{"/brv/tally/1 ,i 2"}));
  f.server->log.clear();

  // A vanished input's tally goes off; its other addresses are forgotten.
  Store::get().update([](ProductionState& p) { p.inputs.pop_back(); }, false);
  f.server->feedbackTick();
  // Without k3 the count drops from 3 to 2, and overlay 1 points at an input that no longer
  // exists, hence 0. The tally of input 3 was already 0 and is sent once more all the same, after
  // the ordinary changes.
  EXPECT_EQ(f.entries('>'), (std::vector<std::string>{"/brv/inputs ,i 2", "/brv/overlay/1 ,i 0", "/brv/tally/3 ,i 0"}));
  EXPECT_EQ(f.server->lastSent.count("/brv/input/3/volume"), 0u);
  ASSERT_TRUE(receiver.waitForAddress("/brv/tally/3"));
}

TEST_F(OscFeedback, TallyChangesGoOutWithoutWaitingForTheTick) {
  OscClient receiver;
  OscFixture f(nlohmann::json{{"targets", {"127.0.0.1:" + std::to_string(receiver.port())}}, {"rate", 1}});
  f.server->feedbackTick();
  f.server->log.clear();
  // The periodic tick would come an hour from now: only the tally's own
  // announcement can send the lamp.
  f.server->feedbackTimer.setInterval(3600 * 1000);
  f.engine.switcher().setTally({"k2"}, {"k1"});
  Q_EMIT f.engine.tallyChanged(QStringLiteral("210"));
  ASSERT_TRUE(waitFor([&] { return f.entries('>').size() >= 2; }));
  EXPECT_EQ(f.entries('>'), (std::vector<std::string>{"/brv/tally/1 ,i 2", "/brv/tally/2 ,i 1"}));
}

TEST_F(OscFeedback, NoDestinationMeansNothingIsBuilt) {
  // Meters are switched on, so the silence of meterTick() comes from the missing destination and
  // not from the setting.
  OscFixture f(nlohmann::json{{"replyToSender", false}, {"meters", true}});
  f.server->feedbackTick();
  f.server->meterTick();
  EXPECT_EQ(f.server->lastRevision, -1);
  EXPECT_TRUE(f.server->log.empty());
}

TEST_F(OscFeedback, SubscriberGetsTheWholeStateOnceOthersNothing) {
  OscClient target;
  OscFixture f(nlohmann::json{{"targets", {"127.0.0.1:" + std::to_string(target.port())}}});
  f.server->feedbackTick();
  f.server->log.clear();
  f.server->dispatch("/brv/subscribe", {Arg::integer(9300)}, QHostAddress::LocalHost, 5555);
  const auto out = f.entries('>');
  EXPECT_EQ(out.size(), 4u * 3 + 20);
  // The port in the argument decides, not the sender's 5555. No entry may name the configured
  // target, which already has the state.
  for (const auto& e : f.server->log) EXPECT_EQ(e.peer, "127.0.0.1:9300");
  f.server->log.clear();
  // The subscriber's full copy must not disturb the record of sent values: the next tick finds
  // nothing new for either destination.
  f.server->feedbackTick();
  EXPECT_TRUE(f.entries('>').empty());
}

TEST_F(OscFeedback, MetersGoOutOnChangeOnly) {
  OscClient receiver;
  OscFixture f(nlohmann::json{{"targets", {"127.0.0.1:" + std::to_string(receiver.port())}}, {"meters", true}});
  f.server->meterTick();
  EXPECT_EQ(f.entries('>'), std::vector<std::string>{"/brv/master/meter ,ff 0  0"});
  EXPECT_TRUE(f.server->log.back().meter);
  f.server->meterTick();
  // The log was not cleared, so a size of still 1 means that the second tick added nothing.
  EXPECT_EQ(f.entries('>').size(), 1u);
  setSettingsExt("osc", {{"enabled", true}, {"port", f.port}, {"meters", true}, {"inputMeters", true},
                         {"targets", {"127.0.0.1:" + std::to_string(receiver.port())}}});
  f.server->log.clear();
  f.server->meterTick();
  // Master is absent because its value is still 0 0: the new setting does not make it count as
  // unsent. The inputs had no meter sent before, so their zeros go out.
  EXPECT_EQ(f.entries('>'), (std::vector<std::string>{"/brv/input/1/meter ,ff 0  0", "/brv/input/2/meter ,ff 0  0",
                                                      "/brv/input/3/meter ,ff 0  0"}));
}

TEST_F(OscFeedback, TargetsAndOscSendTexts) {
  OscClient receiver;
  const std::string to = "127.0.0.1:" + std::to_string(receiver.port());
  OscFixture f(nlohmann::json{{"targets", {"localhost:8000", " 127.0.0.1:9001 ", "nohost", ":9000", "a:0", "a:70000"}}});
  // Order is kept and blanks are trimmed. "nohost" lacks a port, ":9000" lacks a host, and 0 and
  // 70000 are outside 1 to 65535, so these four are dropped without stopping the others.
  ASSERT_EQ(f.server->resolvedTargets.size(), 2u);
  EXPECT_EQ(f.server->resolvedTargets[0].text(), "127.0.0.1:8000");
  EXPECT_EQ(f.server->resolvedTargets[1].text(), "127.0.0.1:9001");

  const std::pair<std::string, std::string> errors[] = {
      {"", "OSCSend: Value must be \"host:port /address arguments\""},
      {"  \t", "OSCSend: Value must be \"host:port /address arguments\""},
      {"127.0.0.1:9000", "OSCSend: missing OSC address"},
      {"127.0.0.1:9000   ", "OSCSend: missing OSC address"},
      {"127.0.0.1:abc /x", "OSCSend: invalid port abc"},
      {"127.0.0.1:70000 /x", "OSCSend: invalid port 70000"},
      {"127.0.0.1:9000 x", "OSCSend: the OSC address must start with /"},
      {"host /x", "OSCSend: expected host:port before the address"},
      {":9000 /x", "OSCSend: expected host:port before the address"},
      {to + " /x \"open", "OSCSend: unterminated quote"},
      {to + " /x i:x", "OSCSend: invalid number i:x"},
  };
  for (const auto& [value, text] : errors) {
    try {
      f.server->sendCommand(value);
      ADD_FAILURE() << "no error for " << value;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.what(), text) << value;
    }
  }
  EXPECT_TRUE(receiver.messages().empty());
  // These settings name no targets. A value that starts with / has no host of its own and falls
  // back on the feedback targets, so here it has to fail.
  setSettingsExt("osc", {{"enabled", true}, {"port", f.port}});
  try {
    f.server->sendCommand("/brv/cut 3");
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "OSCSend: no host:port given and no feedback targets configured");
  }
  // Plain words take the type they look like: 5 is i, 0.5 is f, hello is s and true is T. A prefix
  // forces the type, so s:12 stays the text "12".
  f.server->sendCommand(to + " /x 5 0.5 hello true i:7 s:12");
  ASSERT_TRUE(receiver.waitForAddress("/x"));
  EXPECT_EQ(line(receiver.messages("/x")[0]), "/x ,ifsTis 5 0.5 \"hello\" true 7 \"12\"");
  EXPECT_EQ(receiver.got[0].senderPort(), f.port);
}

TEST_F(OscFeedback, UnknownHostsAreLoggedPerWaitingMessage) {
  OscFixture f;
  f.server->sendCommand("no-such-host.invalid:9000 /a");
  f.server->sendCommand("no-such-host.invalid:9000 /b");
  // The second message joins the entry that already waits for the same host. This is checked
  // before waiting, because the failed lookup empties the list.
  EXPECT_EQ(f.server->pendingSends.size(), 1u);
  ASSERT_TRUE(waitFor([&] { return f.server->pendingSends.empty(); }));
  std::vector<std::string> details;
  for (const auto& e : f.server->log)
    if (e.dir == '!' && e.args == "Host not found") details.push_back(e.address.toStdString());
  EXPECT_EQ(details, (std::vector<std::string>{"/a", "/b"}));
}

}  // namespace
}  // namespace brv::test
