#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "engine/view_kind.h"
#include "meetings/telemost/delivery.h"
#include "meetings/telemost/facade.h"
#include "meetings/telemost/goloom.h"
#include "meetings/telemost/meeting_setup.h"
#include "meetings/telemost/service.h"
#include "meetings/telemost/telemost_module.h"
#include "state/api_error.h"
#include "state/call_origin.h"
#include "state/function_call.h"
#include "telemost_standin.h"

namespace brv::telemost {
namespace {

using nlohmann::json;
using test::TelemostStandin;

#define NEED_TELEMOST_STANDIN() \
  if (!test::haveStandinPackages()) GTEST_SKIP() << "python3-aiohttp/aiortc are not installed"

TEST(TelemostSetup, ReadsTolerantlyAndClamps) {
  struct Row {
    json in;
    int kbps;
    std::string name;
    bool direct;
  };
  // The bit rate is held between 200 and 4000 and defaults to 1500; 2500.7 loses its fraction. A
  // value of the wrong type gives the default, so "no" leaves direct at true.
  const Row rows[] = {
      {{{"kbps", 50}}, 200, "Brivane", true},
      {{{"kbps", 9000}}, 4000, "Brivane", true},
      {{{"name", "Cam"}}, 1500, "Cam", true},
      {{{"name", 5}, {"kbps", "fast"}, {"direct", "no"}}, 1500, "Brivane", true},
      {{{"direct", false}, {"kbps", 2500.7}}, 2500, "Brivane", false},
  };
  for (const Row& r : rows) {
    MeetingSetup s;
    // A value from before the read, there to show that a key missing from the JSON resets its
    // field.
    s.link = "kept?";
    from_json(r.in, s);
    EXPECT_EQ(s.kbps, r.kbps) << r.in.dump();
    EXPECT_EQ(s.name, r.name) << r.in.dump();
    EXPECT_EQ(s.direct, r.direct) << r.in.dump();
    EXPECT_EQ(s.link, "");  // every field is set
  }
  MeetingSetup s;
  s.name = "Kept";
  // Input that is no object is ignored as a whole, unlike an object with missing keys, which
  // resets the fields.
  from_json(json::array(), s);
  from_json("text", s);
  EXPECT_EQ(s.name, "Kept");
  const json j = MeetingSetup{};
  // One key per stored field: a field added to or removed from the JSON form has to change this
  // number.
  EXPECT_EQ(j.size(), 8u);
}

TEST(TelemostSetup, StatusTexts) {
  struct Row {
    const char* state;
    const char* error;
    const char* network;
    const char* text;
  };
  // The network rating shows only in the connected state and only when poor. The error is put in
  // brackets while reconnecting, follows "Error: " after a failure, and when idle replaces the
  // text altogether, which is how "Disconnected" appears after leaving.
  const Row rows[] = {
      {"connected", "", "POOR", "Connected · Telemost rates Brivane's connection as poor"},
      {"connected", "", "GOOD", "Connected"},
      {"joining", "", "", "Connecting…"},
      {"waiting", "", "", "Waiting for the organiser to let Brivane in"},
      {"reconnecting", "", "", "Reconnecting…"},
      {"reconnecting", "lost", "", "Reconnecting… (lost)"},
      {"failed", "No", "", "Error: No"},
      {"idle", "", "", "Not connected"},
      {"idle", "Disconnected", "", "Disconnected"},
  };
  for (const Row& r : rows) {
    MeetingStatus s;
    s.state = QString::fromUtf8(r.state);
    s.error = QString::fromUtf8(r.error);
    s.network = QString::fromUtf8(r.network);
    EXPECT_EQ(statusText(s).toStdString(), r.text) << r.state;
  }
}

TEST(TelemostDelivery, RegistryAndCards) {
  // The registry lives for the process: what an earlier run bound goes.
  delivery::forget("k1");
  delivery::forget("k2");
  // Both keys are bound to the same participant, and only the first also takes the sound.
  delivery::bind("k1", "p", true);
  delivery::bind("k2", "p", false);
  // A null frame still counts as a delivery, for each key bound to the participant.
  delivery::frame("p", nullptr);
  // Room for 480 frames of two samples each; the counter goes by frames, so it reads 480 and not
  // 960.
  float s[960] = {};
  delivery::audio(s, 480);
  EXPECT_EQ(delivery::frames("k1"), 1u);
  EXPECT_EQ(delivery::frames("k2"), 1u);
  EXPECT_EQ(delivery::audioFrames("k1"), 480u);
  EXPECT_EQ(delivery::audioFrames("k2"), 0u);
  delivery::forget("k1");
  // A forgotten key reads as zero instead of keeping its last count.
  EXPECT_EQ(delivery::frames("k1"), 0u);
  delivery::forget("k2");
  const QImage c = card("Anna Maria Lee", "Camera off", false);
  EXPECT_EQ(c.size(), QSize(1280, 720));
  EXPECT_EQ(c.pixelColor(10, 10), QColor(0x1F, 0x1F, 0x22));
  EXPECT_EQ(c.pixelColor(530, 290), QColor(0x3A, 0x3A, 0x40));  // the initials' circle
  EXPECT_EQ(card("", "x", false).pixelColor(530, 290), QColor(0x1F, 0x1F, 0x22));  // no title, no circle
}

// The module as the application starts it, with Telemost inputs.
struct ModuleFixture {
  // The store is reset first, then given its hosts and inputs, and the module is started last so
  // that it finds them in place. Inputs are keyed "t1", "t2" and so on; "cam" is an input of
  // another kind.
  ModuleFixture(int inputs = 1) {
    brv::test::resetProduction();
    // The stand-in's hosts, as the settings give them.
    Store::get().settings.ext["telemost"] = {{"restFront", "api.brv.test"},
                                             {"webHost", "telemost.brv.test"},
                                             {"linkHost", "telemost.brv.test"},
                                             {"linkHosts", {"telemost.brv.test"}}};
    for (int i = 1; i <= inputs; ++i) brv::test::addInput("t" + std::to_string(i), "Telemost", "Telemost");
    brv::test::addInput("cam", "Camera", "Colour");
    modules.start({{"telemost", &telemost::init, &telemost::shutdown}}, context);
  }
  // Stops the module while the engine still exists, then lets events run for a moment so that work
  // already queued can finish before the members go.
  ~ModuleFixture() {
    modules.stop();
    brv::test::waitFor([] { return false; }, 100);
  }
  // Runs as the operator. An ApiError from the function passes through to the test.
  void run(const std::string& fn, const std::string& input = {}, const std::string& value = {}) {
    engine.functions().execute(makeCall(fn, input, value));
  }
  void runRemote(const std::string& fn, const std::string& input = {},
                 const std::string& value = {}) {
    engine.functions().execute(makeCall(fn, input, value), CallOrigin::Remote);
  }
  json state() { return json::parse(stateJson()); }
  // The order of these members matters: the context is built from the engine and the modules are
  // started with the context, so they must be destroyed in the reverse order.
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

TEST(TelemostModule, FunctionsBeforeAnyMeeting) {
  ModuleFixture f(0);
  const json before = f.state();
  EXPECT_EQ(before["state"], "idle");
  EXPECT_EQ(before["text"], "Not connected");
  EXPECT_EQ(before["media"]["state"], "idle");
  EXPECT_TRUE(before["participants"].empty());
  EXPECT_TRUE(before["inputs"].empty());
  EXPECT_NO_THROW(f.run("TelemostMuteSelf"));
  EXPECT_NO_THROW(f.run("TelemostLeaveMeeting"));
  try {
    // The number itself is long enough to be accepted, so the missing input is the only thing to
    // complain about.
    f.run("TelemostJoinMeeting", "", "12345678");
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_STREQ(e.what(), "No Telemost input");
  }
  // Added after the module has started; the calls below find it all the same.
  brv::test::addInput("t1", "Telemost", "Telemost");
  try {
    f.run("TelemostJoinMeeting", "", "12345");
    FAIL();
  } catch (const ApiError& e) {
    // rfind with position 0 tests for a prefix, as the rest of the message is not compared.
    EXPECT_EQ(std::string(e.what()).rfind("Value must be a Telemost meeting link (https://", 0), 0u) << e.what();
  }
  // A refused link must leave no trace in the input's parameters.
  EXPECT_FALSE(paramsOf("t1").contains("meeting"));
  try {
    // No value is given, so a stored link would be needed, and there is none after the refused
    // join.
    f.run("TelemostJoinMeeting", "Camera");
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("No meeting link: Value = https://", 0), 0u) << e.what();
  }
  const json s = f.state();
  EXPECT_EQ(s["text"], "Not connected");  // the leave above had nothing to leave
  ASSERT_EQ(s["inputs"].size(), 1u);
  EXPECT_EQ(s["inputs"][0]["key"], "t1");
}

TEST(TelemostModule, JoinsShowsParticipantsOnInputsAndLeaves) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  ModuleFixture f(2);
  // Set before the join, so that the choice is known when the participants first arrive.
  setParam("t2", "participant", "Blue");
  // The named input is a camera, yet the join goes ahead and both Telemost inputs get the link.
  f.run("TelemostJoinMeeting", "Camera", "12345678901234");
  EXPECT_EQ(setupOf("t1").link, "https://telemost.brv.test/j/12345678901234");
  EXPECT_EQ(setupOf("t2").link, setupOf("t1").link);
  // The state changes within the call, before any answer has come.
  EXPECT_EQ(status().state.toStdString(), "joining");
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "connected"; }, 30000)) << status().text.toStdString();
  EXPECT_EQ(status().meeting.toStdString(), "12345678901234");
  // The two inputs show different participants, so each needs frames of its own.
  ASSERT_TRUE(brv::test::waitFor([] { return delivery::frames("t1") > 5 && delivery::frames("t2") > 5; }, 60000));
  ASSERT_TRUE(brv::test::waitFor([] { return delivery::audioFrames("t1") > 4800; }));
  // No participant was chosen for "t1", and it is given Green, the one not asked for by "t2".
  EXPECT_EQ(participantOf("t1").name, "Green");
  EXPECT_EQ(participantOf("t2").name, "Blue");
  // The title is written to the store separately from the assignment, so it may need a little
  // longer.
  ASSERT_TRUE(brv::test::waitFor([] { return Store::get().input("t1")->title == "Green"; }));
  EXPECT_EQ(Store::get().input("t2")->title, "Blue");
  const json s = f.state();
  EXPECT_EQ(s["participants"].size(), 2u);
  EXPECT_EQ(s["inputs"][1]["participant"], "Blue");
  EXPECT_EQ(s["media"]["video"].size(), 2u);

  // The operator names somebody who is not there.
  f.run("TelemostSelectParticipantByName", "t2", "Nobody");
  // An unknown name leaves the input empty and muted; it does not fall back to somebody else in
  // the meeting.
  ASSERT_TRUE(brv::test::waitFor([] { return participantOf("t2").name.empty(); }));
  EXPECT_TRUE(participantOf("t2").muted);

  f.run("TelemostLeaveMeeting");
  // Leaving takes effect at once for the status, while the message to the server goes out later
  // and has to be waited for.
  EXPECT_EQ(status().state.toStdString(), "idle");
  EXPECT_EQ(status().text.toStdString(), "Disconnected");
  ASSERT_TRUE(standin.waitFor("recv leaveRoom")) << standin.lines().join("\n").toStdString();
  // Gives a second leaveRoom time to turn up, so that the count of one means something.
  brv::test::waitFor([] { return false; }, 500);
  EXPECT_EQ(standin.count("recv leaveRoom"), 1);
}

TEST(TelemostModule, WaitingRoomThenAdmission) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  standin.rest(R"({"kind":"waiting","waiting":1})");
  ModuleFixture f;
  f.run("TelemostJoinMeeting", "", "https://telemost.brv.test/j/12345678901234");
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "waiting"; }));
  EXPECT_EQ(status().text.toStdString(), "Waiting for the organiser to let Brivane in");
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "connected"; }, 40000)) << status().text.toStdString();
  EXPECT_EQ(standin.count("rest "), 2);  // asked again while waiting
  f.run("TelemostLeaveMeeting");
}

TEST(TelemostModule, FailuresAndReconnection) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  standin.rest(R"({"kind":"404"})");
  ModuleFixture f;
  f.run("TelemostJoinMeeting", "", "12345678901234");
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "failed"; }));
  // The text is the join's own error with the status prefix "Error: " in front.
  EXPECT_EQ(status().text.toStdString(), "Error: There is no such Telemost meeting (check the link)");
  const json s = f.state();
  EXPECT_EQ(s["state"], "failed");

  // A dropped signalling connection while in the meeting: reconnecting, then back.
  standin.rest(R"({"kind":"ok"})");
  standin.ws(R"({"mode":"normal"})");
  // Without a value the join uses the link stored by the failed attempt, which therefore must have
  // been kept.
  f.run("TelemostJoinMeeting");
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "connected"; }, 30000));
  // A server error closes the Goloom session for good. The service answers by reconnecting, and
  // the reason in brackets is the one the session gave.
  standin.push(R"({"uid":"x","serverError":{"code":"E9","description":"Kicked for a moment"}})");
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "reconnecting"; }));
  EXPECT_EQ(status().text.toStdString(), "Reconnecting… (Telemost: Kicked for a moment)");
  // Nothing is called here: the service joins again by itself.
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "connected"; }, 30000));
  f.run("TelemostLeaveMeeting");
}

// A remote caller's meeting, its service answered by a LAN server (the
// stand-in, listed in the settings as standing for elsewhere): a join
// answer that redirects into this machine is not followed, and a media
// server it names on this machine is not connected to; the operator's
// meeting with the same answers is refused the redirect too.
TEST(TelemostModule, ARemoteCallersMeetingTakesNoHopIntoThisMachine) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  // Plays a service on this machine and counts whoever connects to it. The system picks its port,
  // so the address is put together after listen().
  QTcpServer inside;
  ASSERT_TRUE(inside.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&inside, &QTcpServer::newConnection, [&] {
    // One signal may stand for several waiting connections, so all of them are taken each time.
    while (QTcpSocket* socket = inside.nextPendingConnection()) {
      ++connections;
      socket->close();
    }
  });
  const QString into = QStringLiteral("127.0.0.1:%1").arg(inside.serverPort());
  ModuleFixture f;
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + std::to_string(standin.port())};
  const std::string link = "https://telemost.brv.test/j/12345678901234";

  standin.rest(
      QStringLiteral(R"({"kind":"redirect","location":"https://%1/x"})").arg(into).toUtf8());
  for (const bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "remote" : "operator");
    const int asked = standin.count("rest ");
    remote ? f.runRemote("TelemostJoinMeeting", "", link) : f.run("TelemostJoinMeeting", "", link);
    ASSERT_TRUE(brv::test::waitFor([&] { return standin.count("rest ") > asked; }));
    // The wait above shows that the front was really asked; this one shows that its redirect was
    // what ended the attempt.
    ASSERT_TRUE(brv::test::waitFor(
        [] { return status().error.contains("redirected, not followed"); }, 20000))
        << status().text.toStdString();
    f.run("TelemostLeaveMeeting");
  }

  // Now the join answer is a proper one, and it is the media server's address in it that points to
  // this machine.
  standin.rest(QStringLiteral(R"({"kind":"ok","media_server_url":"wss://%1/goloom?room=room-1"})")
                   .arg(into)
                   .toUtf8());
  const int asked = standin.count("rest ");
  f.runRemote("TelemostJoinMeeting", "", link);
  ASSERT_TRUE(brv::test::waitFor([&] { return standin.count("rest ") > asked; }));
  // The join succeeded and the media connection did not, so the service keeps trying instead of
  // failing.
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "reconnecting"; }, 30000))
      << status().text.toStdString();
  EXPECT_NE(status().state, "connected");
  // Leaving ends the retries first; the pause then gives a connection already under way time to be
  // counted.
  f.run("TelemostLeaveMeeting");
  brv::test::waitFor([] { return false; }, 300);
  // The counter was never reset, so this covers both redirect rounds as well as the media server.
  EXPECT_EQ(connections, 0);
  // The settings belong to the shared store, so the exemption is taken out again for the tests
  // that follow.
  Store::get().settings.web.localAddresses.clear();
}

TEST(TelemostModule, InvalidUtf8NamesInTheStateDocument) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  standin.ws(R"({"badname":true})");
  ModuleFixture f;
  f.run("TelemostJoinMeeting", "", "12345678901234");
  // The usual meeting has two others in it; the third is the one whose name holds invalid bytes.
  ASSERT_TRUE(brv::test::waitFor([] { return participants().size() == 3; }, 30000));
  const std::string doc = stateJson();
  // Each of the two bad bytes becomes its own U+FFFD, and the letters around them stay, so the
  // name remains recognisable.
  EXPECT_NE(doc.find("Bad\xEF\xBF\xBD\xEF\xBF\xBDName"), std::string::npos);
  EXPECT_FALSE(json::parse(doc, nullptr, false).is_discarded());
  f.run("TelemostLeaveMeeting");
}

}  // namespace
}  // namespace brv::telemost

namespace brv::telemost {
namespace {

TEST(TelemostReturnFeed, ReturnViews) {
  // Stand for the lookups in the store: mixes are counted from zero, inputs are found by the text
  // after "Input", and an empty key means that nothing was found.
  auto mix = [](int n) { return n == 1 ? std::string("mix-b") : n == 0 ? std::string("main") : std::string(); };
  auto input = [](const std::string& ref) { return ref == "4" ? std::string("cam-4") : std::string(); };
  struct Row {
    const char* source;
    std::vector<std::string> slots;
    int kind;
    std::string key;
    int index;
  };
  // "Output 2" picks the second slot, and that slot's text decides the view. "MultiView2" gives
  // index 1 and "Mix2" asks for mix 1, as both count from zero inside. The main mix, an input that
  // is not found, a slot past the end of the list and a number too large for a 32-bit int give the
  // plain output.
  const Row rows[] = {
      {"Output 3", {"Output", "Preview"}, ViewKind::kOutput, "", 0},
      {"Output 2", {"Output", "MultiView2"}, ViewKind::kMultiView, "", 1},
      {"Output 2", {"Output", "Preview"}, ViewKind::kPreview, "", 0},
      {"Output 1", {"Mix2"}, ViewKind::kMix, "mix-b", 0},
      {"Output 1", {"Mix1"}, ViewKind::kOutput, "", 0},
      {"Output 1", {"Input4"}, ViewKind::kInput, "cam-4", 0},
      {"Output 1", {"Input9"}, ViewKind::kOutput, "", 0},
      {"MultiView", {}, ViewKind::kMultiView, "", 0},
      {"Output 99999999999", {"Preview"}, ViewKind::kOutput, "", 0},
  };
  for (const Row& r : rows) {
    const ViewKind v = returnView(r.source, r.slots, mix, input);
    // The MultiView row has no slots, and back() on an empty vector is undefined.
    EXPECT_EQ(v.kind, r.kind) << r.source << " " << (r.slots.empty() ? "" : r.slots.back());
    EXPECT_EQ(v.key, r.key) << r.source;
    EXPECT_EQ(v.index, r.index) << r.source;
  }
}

}  // namespace
}  // namespace brv::telemost
