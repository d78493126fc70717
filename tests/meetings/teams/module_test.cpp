// The module as the application starts it: the "Teams" input type, the six
// functions, the "teams" state route, and a join through the function
// against the stand-in up to the lobby text of the route.
#include <gtest/gtest.h>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "meetings/teams/teams_module.h"
#include "meetings/teams/teams_service.h"
#include "meetings/teams/ui/teams_ui.h"
#include "net/http/route_registry.h"
#include "standin.h"
#include "state/function_call.h"
#include "state/input_state.h"
#include "test_support.h"
#include "top_windows.h"

namespace brv::teams {
namespace {

using json = nlohmann::json;

// Works on the process-wide store. renumber() follows the insertion so that tests can address an
// input by number, as in run("TeamsJoinMeeting", "1", …).
InputState& addInput(const std::string& key, const std::string& title, const std::string& type) {
  Store& store = Store::get();
  InputState in;
  in.key = key;
  in.title = title;
  in.type = type;
  store.production.inputs.push_back(in);
  store.renumber();
  return store.production.inputs.back();
}

class TeamsModule : public ::testing::Test {
 protected:
  // The store outlives a single test, so the production is emptied first; inputs of an earlier
  // test would otherwise change the outcome, for instance of the "No Teams input" case. The
  // service module is listed ahead of the windows.
  void SetUp() override {
    Store::get().production = ProductionState();
    modules.start({{"teams", &teams::init, &teams::shutdown}, {"teams_ui", &teams::initUi, &teams::shutdownUi}}, context);
  }
  void TearDown() override { modules.stop(); }
  std::string run(const std::string& name, const std::string& input = {},
                  const std::string& value = {}) {
    // A failed function throws; its text is returned in place of "ok", so tests compare results
    // and error messages alike as strings.
    try {
      engine.functions().execute(makeCall(name, input, value));
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  // Calls the registered handler directly, with no server or socket. A missing route gives a null
  // value, and a body that is no JSON gives a discarded one instead of an exception.
  json route() {
    const auto it = HttpRouteRegistry::map().find("teams");
    if (it == HttpRouteRegistry::map().end()) return {};
    const HttpReply r = it->second(HttpRequest{"GET", "/teams", {}, {}});
    EXPECT_EQ(r.contentType, "application/json");
    return json::parse(r.body, nullptr, false);
  }
  // Must stay above `context`, whose initialiser uses it: members are initialised in the order of
  // declaration.
  Engine& engine = Engine::get();
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

TEST_F(TeamsModule, FunctionsAndRouteWithoutAMeeting) {
  EXPECT_NE(engine.sourceTypes().find("Teams"), nullptr);
  json state = route();
  EXPECT_EQ(state["state"], "idle");
  EXPECT_TRUE(state["participants"].empty());
  EXPECT_TRUE(state["inputs"].empty());
  // The link is valid; the call fails because there is no input of type Teams to take it.
  EXPECT_EQ(run("TeamsJoinMeeting", "", "https://teams.microsoft.com/meet/1"), "No Teams input");
  addInput("t1", "Teams", "Teams");
  addInput("c1", "Camera", "Colour");
  // rfind(…, 0) can match only at position 0, so this tests the start of the message and leaves
  // its remainder open.
  EXPECT_EQ(run("TeamsJoinMeeting", "1", "https://example.org/x")
                .rfind("Value must be a meeting link (", 0),
            0u);
  EXPECT_EQ(run("TeamsJoinMeeting").rfind("No meeting link: Value = https://", 0), 0u);
  EXPECT_EQ(run("teamsmuteself"), "ok");  // the registered form of the name
  // The mute wish is kept without a meeting.
  EXPECT_TRUE(status().mutedSelf);
  EXPECT_EQ(run("TeamsUnMuteSelf"), "ok");
  EXPECT_FALSE(status().mutedSelf);
  // "Camera" is an input of type Colour; the choice goes to t1 and leaves the parameters of c1
  // empty.
  EXPECT_EQ(run("TeamsSelectParticipantByName", "Camera", "Ann"),
            "ok");  // lands on the Teams input
  EXPECT_EQ(paramsOf("t1")["participant"], "Ann");
  EXPECT_TRUE(paramsOf("c1").empty());
  state = route();
  ASSERT_EQ(state["inputs"].size(), 1u);
  EXPECT_EQ(state["inputs"][0]["key"], "t1");
  EXPECT_EQ(state["inputs"][0]["params"]["participant"], "Ann");
}

TEST_F(TeamsModule, JoinThroughTheFunctionShowsTheLobbyThenLeaves) {
  if (!test::haveStandinPython()) GTEST_SKIP() << "python3-aiohttp or python3-aiortc missing";
  test::TeamsStandin standin;
  addInput("t1", "Teams", "Teams");
  // A second Teams input shows that a join naming no input stores the link in both.
  addInput("t2", "", "Teams");
  // Scheme and host in capitals are normalised before the link is stored, as the check below
  // shows.
  EXPECT_EQ(run("TeamsJoinMeeting", "", "HTTPS://TEAMS.BRV.TEST/meet/9391?p=pw"), "ok");
  EXPECT_EQ(setupOf("t2").link,
            "https://teams.brv.test/meet/9391?p=pw");  // every Teams input holds it
  EXPECT_EQ(paramsOf("t2")["resolution"], "720P");
  ASSERT_TRUE(brv::test::waitFor([&] { return route()["state"] == "waiting"; }, 60000))
      << standin.tail();
  const json state = route();
  EXPECT_EQ(state["text"], "Waiting in the lobby — somebody in the meeting has to let Brivane in");
  // For a /meet/ link the meeting is named by its code.
  EXPECT_EQ(state["meeting"], "9391");
  ASSERT_TRUE(brv::test::waitFor([&] { return route()["participants"].size() == 2; }));
  const auto conv = standin.events("conv");
  ASSERT_EQ(conv.size(), 1u);
  EXPECT_EQ(conv[0]["body"]["meetingData"]["meetingCode"], "9391");
  EXPECT_EQ(conv[0]["body"]["meetingData"]["passcode"], "pw");
  // A link made of code and passcode names no thread, and groupChat goes out as null.
  EXPECT_TRUE(conv[0]["body"]["groupChat"].is_null());
  EXPECT_EQ(conv[0]["body"]["conversationRequest"]["applicationType"], "Teams");
  EXPECT_EQ(run("TeamsLeaveMeeting"), "ok");
  EXPECT_EQ(route()["state"], "idle");
  EXPECT_EQ(route()["text"], "Disconnected");
  // The route already reads "idle" here; the leave request follows on its own time and has to be
  // waited for.
  EXPECT_TRUE(
      standin.waitFor("post", 20000, [](const json& e) { return e["path"] == "/conv/1/leave"; }));
}

}  // namespace
}  // namespace brv::teams

#include <QApplication>
#include <QLineEdit>

#include "app/registries/dialog_registry.h"

namespace brv::teams {
namespace {

// Uses the fixture from above: an unnamed namespace reopened in the same translation unit is the
// same namespace.
TEST_F(TeamsModule, WindowsOpenOnceAndSaveTheSetup) {
  addInput("t1", "Teams", "Teams");
  openSetup("t1");
  openSetup("t1");  // a second open raises the first
  QWidget* setup = nullptr;
  int setups = 0;
  // Hidden windows are skipped, so a count of 1 means that the second openSetup made no second
  // visible window.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Teams Setup") setup = w, ++setups;
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setups, 1);
  auto* link = setup->findChild<QLineEdit*>("teamsLink");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->placeholderText().contains("/meet/<id>?p=<passcode>"));
  setup->close();
  // The manager is not open yet, so this toggle opens it.
  DialogRegistry::toggle(QStringLiteral("teamsManager"));
  bool manager = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    manager |= w->isVisible() && w->windowTitle() == "Teams Manager";
  EXPECT_TRUE(manager);
  // The edit goes through a callback on the stored setup, and the new name can be read back at
  // once.
  changeSetup("t1", [](MeetingSetup& s) { s.name = "Desk"; });
  EXPECT_EQ(setupOf("t1").name, "Desk");
  // Closing one window may destroy another in the list; QPointer then turns null, and the check
  // skips it.
  for (const QPointer<QWidget>& w : brv::test::topLevelWindows())
    if (w) w->close();
  // Lets the effects of closing run their course before TearDown stops the modules.
  brv::test::processPending();
}

}  // namespace
}  // namespace brv::teams
