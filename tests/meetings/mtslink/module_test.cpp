/*
 * Runs the meeting module inside an engine and drives it through function calls, the way its
 * callers do. The tests go from the setup kept in an input's params, over what the functions
 * refuse, to a whole meeting against a local server process. Calls change state that the whole
 * process shares, and the checks read it back through free functions such as status() and
 * paramsOf() or through the HTTP state document. Tests that use the store therefore reset it
 * first.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>
#include "app/host_lookup.h"
#include "app/remote_address.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "meetings/mtslink/delivery.h"
#include "meetings/mtslink/meeting_setup.h"
#include "meetings/mtslink/mtslink.h"
#include "meetings/mtslink/mtslink_module.h"
#include "meetings/mtslink/service.h"
#include "meetings/mtslink/ui/mtslink_ui.h"
#include "mtslink_standin.h"
#include "net/http/route_registry.h"
#include "state/api_error.h"
#include "state/function_call.h"

namespace brv::mtslink {
namespace {

// The module started the way the application starts it.
struct ModuleRun {
  // Declared before context, which is built from it. The destructor's body stops the modules while
  // both still exist, since members are destroyed only after it.
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  ModuleRun() { modules.start({{"mtslink", &init, &shutdown}, {"mtslink_ui", &initUi, &shutdownUi}}, context); }
  ~ModuleRun() { modules.stop(); }
  void call(const std::string& name, const std::string& input = {}, const std::string& value = {}) {
    engine.functions().execute(makeCall(name, input, value));
  }
  // Gives the refusal as text, with a fixed text for success so that both can be compared alike.
  // An exception of another type passes through and fails the test.
  std::string apiError(const std::string& name, const std::string& input = {}, const std::string& value = {}) {
    try {
      call(name, input, value);
    } catch (const ApiError& e) {
      return e.what();
    }
    return "(no error)";
  }
  // Asks the route registry directly, so no HTTP server or port is needed. The checks are EXPECTs
  // because gtest's ASSERTs cannot be used in a function that returns a value.
  nlohmann::json state() {
    const HttpReply r = HttpRouteRegistry::dispatch("mtslink", HttpRequest{"POST", "/mtslink/x", {}, "{}"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "application/json");
    return nlohmann::json::parse(r.body);
  }
};

// For tests that parse links without the local server; MtsStandin sets these two values itself.
void useTestHosts() {
  setSettingsExt("mtslink", {{"serviceDomains", {"mts.brv.test"}}, {"webHost", "mts.brv.test"}});
}

TEST(MtsLinkSetup, JsonDefaultsClampAndSharing) {
  brv::test::resetProduction();
  MeetingSetup s;
  // One wrong field does not spoil the others: 100 is raised to the lower bound of 200, while the
  // number for a name and the text for a flag leave the defaults.
  from_json(nlohmann::json::parse(R"({"kbps": 100, "name": 5, "direct": "no"})"), s);
  EXPECT_EQ(s.kbps, 200);
  EXPECT_EQ(s.name, "Brivane");  // wrong type: the default
  EXPECT_TRUE(s.direct);
  from_json(nlohmann::json::parse(R"({"kbps": 5000})"), s);
  EXPECT_EQ(s.kbps, 4000);
  from_json(nlohmann::json::parse("[1]"), s);
  EXPECT_EQ(s.kbps, 4000);  // not an object: untouched
  nlohmann::json j;
  to_json(j, MeetingSetup{});
  // The json type keeps its keys sorted, so this text does not depend on the order in which
  // to_json writes them. It does change with any default.
  EXPECT_EQ(j.dump(), R"({"audioSource":"Master","blackCards":false,"direct":true,"kbps":1500,"link":"","name":"Brivane","resolution":"720P","videoSource":"Output 1"})");

  brv::test::addInput("a", "A", "MtsLink");
  brv::test::addInput("c", "C", "Colour");
  // Params that are an array instead of an object have to read as empty and still take values
  // later on.
  brv::test::addInput("b", "B", "MtsLink").source.params = nlohmann::json::array({1});
  Store::get().input("a")->source.params = nlohmann::json{{"resolution", "360P"}};
  EXPECT_EQ(inputKeys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(setupOf("b").name, "Brivane");
  EXPECT_TRUE(paramsOf("b").is_object() && paramsOf("b").empty());
  MeetingSetup mine;
  mine.link = "https://mts.brv.test/j/1/2";
  mine.resolution = "1080P";
  // With false, an input keeps what it has set itself: "a" stays at 360P, while "b", which had no
  // resolution, takes 1080P.
  saveSetup(mine, false);
  EXPECT_EQ(setupOf("b").link, mine.link);
  EXPECT_EQ(setupOf("nothing").link, mine.link);  // the first input that has one
  EXPECT_EQ(paramsOf("a")["resolution"], "360P");
  EXPECT_EQ(paramsOf("b")["resolution"], "1080P");
  EXPECT_FALSE(paramsOf("c").contains("meeting"));
  setParam("b", "data", "Share");
  selectParticipant("b", "Ann");
  EXPECT_EQ(paramsOf("b")["data"], "Share");
  EXPECT_EQ(paramsOf("b")["participant"], "Ann");
}

TEST(MtsLinkService, RejoinBackOff) {
  // The delay is 1500 ms per attempt up to 10000, so 6 gives 9000 and 7 is cut from 10500. The
  // last row times 1500 does not fit 32 bits: a product that wrapped before the cut could give a
  // wrong delay.
  const std::pair<unsigned, int> rows[] = {{1, 1500}, {2, 3000}, {6, 9000}, {7, 10000}, {50, 10000}, {4000000000u, 10000}};
  for (const auto& [attempts, ms] : rows) EXPECT_EQ(rejoinDelayMs(attempts), ms) << attempts;
}

TEST(MtsLinkModule, FunctionsRefuseWhatTheyCannotDo) {
  brv::test::resetProduction();
  useTestHosts();
  ModuleRun run;
  EXPECT_EQ(run.apiError("MtsLinkJoinMeeting", "", "https://mts.brv.test/1/2"), "No MTS Link input");
  EXPECT_EQ(run.apiError("MtsLinkSelectParticipantByName", "", "Ann"), "No MTS Link input");
  // These need neither an input nor a meeting, so calling them too early is no error.
  for (const char* quiet : {"MtsLinkMuteSelf", "MtsLinkUnMuteSelf", "MtsLinkLeaveMeeting", "MtsLinkManagerShowHide"})
    EXPECT_EQ(run.apiError(quiet), "(no error)") << quiet;
  brv::test::addInput("c", "Camera", "Colour");
  brv::test::addInput("m", "Meeting", "MtsLink");
  const std::string pattern = "https://mts.brv.test/j/<organizer>/<event>/session/<session>";
  // "c" is not a meeting input, so the call falls back to "m", which has no saved link to use in
  // place of the missing Value.
  EXPECT_EQ(run.apiError("MtsLinkJoinMeeting", "c"), "No meeting link: Value = " + pattern);
  EXPECT_EQ(run.apiError("MtsLinkJoinMeeting", "1", "https://other.example/1/2"),
            "Value must be a meeting link (" + pattern + ")");
  EXPECT_FALSE(paramsOf("m").contains("meeting"));  // nothing saved on failure
  run.call("MtsLinkSelectParticipantByName", "Camera", "Ann");  // falls back to the MTS Link input
  EXPECT_EQ(paramsOf("m")["participant"], "Ann");
  EXPECT_THROW(run.call("MtsLinkNothing"), std::exception);

  const nlohmann::json doc = run.state();
  EXPECT_EQ(doc["state"], "idle");
  EXPECT_EQ(doc["text"], "Not connected");  // the leave above had nothing to leave
  // An ASSERT, because the lines below index the first element, which is undefined for an empty
  // const array.
  ASSERT_EQ(doc["inputs"].size(), 1u);
  EXPECT_EQ(doc["inputs"][0]["key"], "m");
  // The number is the place among all inputs, so the Camera counts although the list leaves it
  // out.
  EXPECT_EQ(doc["inputs"][0]["number"], 2);
  EXPECT_EQ(doc["inputs"][0]["params"]["participant"], "Ann");
  EXPECT_TRUE(doc["media"]["slots"].empty());
}

// A remote caller's meeting link whose server is this machine, spelled or
// by a name that resolves to it, is refused before anything connects and
// nothing is saved; the operator's same link is taken.
TEST(MtsLinkModule, ARemoteCallersLinkToThisMachineIsRefused) {
  brv::test::resetProduction();
  useTestHosts();
  // Gives one name the loopback address and no address to the others, so the test does not depend
  // on the machine's DNS.
  setHostResolverForTests([](const QString& name) {
    return name == "rebind.brv.test" ? QList<QHostAddress>{QHostAddress::LocalHost}
                                     : QList<QHostAddress>{};
  });
  ModuleRun run;
  brv::test::addInput("m", "Meeting", "MtsLink");
  // The link as the client normalises it is what the answer names.
  const std::pair<std::string, std::string> links[] = {
      {"https://127.0.0.1/j/1/2", "https://127.0.0.1/j/1/2"},
      {"https://rebind.brv.test/j/1/2", "https://rebind.brv.test/j/1/2"},
      {"https://[::1]/j/1/2", "https://::1/j/1/2"},
      {"https://localhost/j/1/2", "https://localhost/j/1/2"},
  };
  for (const auto& [link, shown] : links) {
    SCOPED_TRACE(link);
    std::string error = "(no error)";
    try {
      // Called without run.call because the origin matters here: run.call passes none, which
      // stands for the operator.
      run.engine.functions().execute(makeCall("MtsLinkJoinMeeting", "m", link), CallOrigin::Http);
    } catch (const ApiError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "Unable to open " + shown + kRemoteAddressRule);
    EXPECT_FALSE(paramsOf("m").contains("meeting"));
  }
  run.call("MtsLinkJoinMeeting", "m", "https://rebind.brv.test/j/1/2");
  EXPECT_EQ(setupOf("m").link, "https://rebind.brv.test/j/1/2");
  run.call("MtsLinkLeaveMeeting");
  // Replaces the lambda above, which would otherwise stay in place for later tests in this
  // process.
  setHostResolverForTests({});
}

TEST(MtsLinkModule, JoinsThroughTheFunctionAndBindsInputs) {
  if (!test::haveAiortc()) GTEST_SKIP() << "python3-aiortc or python3-aiohttp missing";
  brv::test::resetProduction();
  // Made before the module and so destroyed after it: the hosts and settings are in place when the
  // module starts, and the server still runs while it stops.
  test::MtsStandin standin;
  ASSERT_TRUE(standin.running());
  ModuleRun run;
  connectMeeting();
  EXPECT_EQ(status().error, "Add an MTS Link input first");
  brv::test::addInput("m1", "MTS Link", "MtsLink");
  brv::test::addInput("m2", "Second", "MtsLink").source.params = nlohmann::json{{"participant", "Presenter"}, {"data", "Auto"}};
  brv::test::addInput("m3", "", "MtsLink").source.params = nlohmann::json{{"participant", "Nobody"}};
  run.call("MtsLinkJoinMeeting", "", "https://mts.brv.test/org/123456789/session/2222");
  EXPECT_EQ(status().state, "joining");
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "connected"; }, 60000)) << status().text.toStdString();
  EXPECT_EQ(status().meeting, "123456789");
  ASSERT_TRUE(brv::test::waitFor([] { return participants().size() == 3; }));
  // A stream key is the participant's id, with "#share" for a shared screen. "m1" names nobody and
  // gets the first participant; "m2" asks for Presenter with "Auto" and gets the share, "3#share".
  // "m3" names somebody who is absent and has to stay empty instead of taking another's stream.
  ASSERT_TRUE(brv::test::waitFor(
      [] { return slotOf("m1").streamKey == "1" && slotOf("m2").streamKey == "3#share"; }, 20000));
  EXPECT_EQ(participantOf("m1").name, "Green");
  EXPECT_EQ(slotOf("m3").streamKey, "");
  EXPECT_TRUE(brv::test::waitFor([] { return Store::get().input("m1")->title == "Green"; }));
  EXPECT_EQ(Store::get().input("m2")->title, "Second");  // the operator's title stays
  EXPECT_TRUE(brv::test::waitFor([] { return delivery::frames("m1") > 10 && delivery::frames("m2") > 10; }, 60000));
  EXPECT_TRUE(brv::test::waitFor([] { return delivery::audioFrames("m1") > 48000; }));
  EXPECT_TRUE(standin.waitFor("player s-white"));
  const nlohmann::json doc = run.state();
  EXPECT_EQ(doc["state"], "connected");
  EXPECT_EQ(doc["participants"].size(), 3u);
  EXPECT_EQ(doc["participants"][2]["share"], true);
  EXPECT_EQ(doc["inputs"][0]["participant"], "Green");
  EXPECT_EQ(doc["media"]["slots"].size(), 8u);

  // The Manager lists the participants with the inputs that show them.
  openManagerWindow();
  ASSERT_TRUE(managerWindow());
  auto* tree = managerWindow()->findChild<QTreeWidget*>("mtslinkParticipants");
  // Column 5 holds the numbers of the inputs that show a participant: Green is on input 1, the
  // sharing participant on input 2.
  ASSERT_TRUE(brv::test::waitFor([&] { return tree->topLevelItemCount() == 3; }));
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Green");
  EXPECT_EQ(tree->topLevelItem(0)->text(5), "1");
  EXPECT_EQ(tree->topLevelItem(1)->text(2), "Muted");
  EXPECT_EQ(tree->topLevelItem(2)->text(3), "Sharing");
  EXPECT_EQ(tree->topLevelItem(2)->text(5), "2");
  bool leaveShown = false;
  for (QPushButton* b : managerWindow()->findChildren<QPushButton*>()) leaveShown |= b->text() == "Leave Meeting";
  EXPECT_TRUE(leaveShown);
  managerWindow()->close();

  // A join of the same link changes nothing; muting tells the server.
  run.call("MtsLinkJoinMeeting");
  // The call gave no link, so the one saved by the first join is used.
  EXPECT_EQ(status().state, "connected");
  run.call("MtsLinkMuteSelf");
  EXPECT_TRUE(standin.waitFor("PUT /api/eventsessions/2222/conferences/555 hasAudio=false&hasVideo=true"));
  EXPECT_TRUE(run.state()["mutedSelf"].get<bool>());

  // The meeting ends: the service rejoins while it is wanted.
  ASSERT_TRUE(standin.command("set poll 403"));
  // This state has to be seen before polls are allowed again, or the client might never notice
  // that the meeting ended.
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "reconnecting"; }));
  EXPECT_EQ(status().text, "Reconnecting… (The meeting ended)");
  ASSERT_TRUE(standin.command("set poll ok"));
  ASSERT_TRUE(brv::test::waitFor([] { return status().state == "connected"; }, 60000)) << status().text.toStdString();

  run.call("MtsLinkLeaveMeeting");
  EXPECT_EQ(status().state, "idle");
  EXPECT_EQ(status().error, "Disconnected");
  EXPECT_TRUE(participants().empty());
  const std::uint64_t heard = delivery::audioFrames("m1");
  // The condition is never true, so this is a plain wait of 300 ms in which sound still on its way
  // would raise the count.
  brv::test::waitFor([] { return false; }, 300);
  EXPECT_EQ(delivery::audioFrames("m1"), heard);  // the mixed sound is unbound
}

}  // namespace
}  // namespace brv::mtslink
