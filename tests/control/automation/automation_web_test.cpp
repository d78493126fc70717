/*
 * Exercises the /automation pages at two levels: WebRig calls automationRoute directly for most
 * tests, while two tests hand requests to a running HttpServer, where the calling thread and the
 * caller's address matter. Both levels end in the same process-wide singletons (Store, Macros,
 * Ducker, Monitor), so a test can post through the route and then read the result from the
 * singleton. Macro imports are checked for what they refuse and for whose macros a replace may
 * drop. The tests that write checkpoints point the data directory at a temporary one before WebRig
 * is built.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <chrono>
#include <future>

#include "app/credentials/credential_store.h"
#include "app/module_ext.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/wayback/checkpoint.h"
#include "automation_fixture.h"
#include "control/automation/automation_module.h"
#include "control/automation/ducking/ducker.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/ui/automation_ui_module.h"
#include "control/automation/watchdog/monitor.h"
#include "control/automation/web/automation_web.h"
#include "engine/catalog/function_catalog.h"
#include "engine/module.h"
#include "free_port.h"
#include "net/http/http_server.h"
#include "net/http/route_registry.h"
#include "no_room_for_parts.h"
#include "state/api_refusal.h"
#include "test_support.h"

namespace brv::test {
namespace {

using namespace brv::automation;
using nlohmann::json;

// The static flag lets many WebRig objects be built in one process while the two functions are
// registered once. "WebLocalOnly" does nothing when run, as it serves only as a name that an
// upload must refuse. "WebRefused" throws from its handler, which gives the exec test a first step
// that fails with a known text.
void registerWebProbes() {
  static bool done = false;
  if (done) return;
  done = true;
  FunctionDef local;
  local.name = "WebLocalOnly";
  local.owner = "test";
  local.localOnly = true;
  local.handler = [](Engine&, const CallArgs&) {};
  FunctionDef refused;
  refused.name = "WebRefused";
  refused.owner = "test";
  refused.handler = [](Engine&, const CallArgs&) {
    throw ApiRefusal("Unable to keep the operator's work before this change");
  };
  registerFunctions("Test", {local, refused});
}

// The member order matters: the context holds references to the engine, so the engine is declared
// before it. The modules come last and are therefore destroyed first.
struct WebRig {
  MeterAudio audio;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;

  WebRig() {
    startAutomation(audio);
    registerWebProbes();
    attach(&engine, &audio);
    modules.start({{"ducking", &initDucking, &shutdownDucking}, {"ducking_ui", &initDuckingUi, &shutdownDuckingUi},
                   {"macros", &initMacros, &shutdownMacros}, {"macros_ui", &initMacrosUi, &shutdownMacrosUi},
                   {"watchdog", &initSignalMonitor, &shutdownSignalMonitor},
                   {"watchdog_ui", &initSignalMonitorUi, &shutdownSignalMonitorUi}},
                  context);
    attach(&engine, &audio);
  }
  // The destructor's body runs before the members go, so the modules shut down while the engine,
  // the audio and the context still exist.
  ~WebRig() { modules.stop(); }

  // Calls the route function in the test's own thread, with no server, headers or caller address
  // involved. Whatever the server itself adds around a route is therefore not covered by the tests
  // that use this.
  HttpReply ask(const std::string& method, const std::string& path, std::map<std::string, std::string> query = {},
                const std::string& body = {}) {
    HttpRequest r;
    r.method = method;
    r.path = path;
    r.query = std::move(query);
    r.body = body;
    return automationRoute(r);
  }
};

TEST(AutomationWeb, RouteTable) {
  WebRig rig;
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* type;
  };
  // The rows pair near misses with matches. Trailing slashes, even two, still reach the page, HEAD
  // is answered like GET, and "/automation/statusx" must give 404, which a plain prefix match on
  // "status" would not.
  for (const Case& c : {Case{"GET", "/automation", 200, "text/html; charset=utf-8"},
                        {"GET", "/automation/", 200, "text/html; charset=utf-8"},
                        {"HEAD", "/automation//", 200, "text/html; charset=utf-8"},
                        {"GET", "/automation/status/", 200, "application/json"},
                        {"GET", "/automation/macros", 200, "application/json"},
                        {"HEAD", "/automation/macros", 200, "application/json"},
                        {"GET", "/automation/log", 200, "text/plain; charset=utf-8"},
                        {"GET", "/automation/exec", 405, "application/json"},
                        {"HEAD", "/automation/exec", 405, "application/json"},
                        {"GET", "/automation/statusx", 404, "text/plain"},
                        {"GET", "/automation/other", 404, "text/plain"}}) {
    const HttpReply reply = rig.ask(c.method, c.path);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(reply.contentType, c.type) << c.path;
  }
  EXPECT_NE(rig.ask("GET", "/automation").body.find("Brivane Automation"), std::string::npos);
  // A runnable function in the query makes no difference to a GET: the method is judged first.
  EXPECT_EQ(rig.ask("GET", "/automation/exec", {{"fn", "DuckingOnOff"}}).body, R"({"error":"Use POST"})");
  EXPECT_EQ(rig.ask("GET", "/automation/other").body, "Not found");
  const json status = json::parse(rig.ask("GET", "/automation/status").body);
  for (const char* key : {"autoDirector", "ducking", "watchdog", "macros"}) EXPECT_TRUE(status[key].is_object()) << key;
  EXPECT_EQ(status["watchdog"]["checks"].size(), 6u);
  // The status is written as compact JSON on one line, so an indented dump would fail here.
  EXPECT_EQ(rig.ask("GET", "/automation/status").body.find('\n'), std::string::npos);
}

TEST(AutomationWeb, ExecRunsAutomationFunctionsOnly) {
  WebRig rig;
  const std::string before = Store::get().production.active.value_or("");
  // A function outside automation, a missing name and a lower-case spelling all get the same
  // answer, so the filter cannot be passed by changing the case.
  for (const auto& query : std::vector<std::map<std::string, std::string>>{{{"fn", "Cut"}}, {}, {{"fn", "cut"}}}) {
    const HttpReply reply = rig.ask("POST", "/automation/exec", query);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":"Only automation functions can be run here"})");
  }
  // The refusal text alone would not prove that nothing ran, so the active input is compared with
  // the one read before the calls.
  EXPECT_EQ(Store::get().production.active.value_or(""), before);
  EXPECT_FALSE(Ducker::instance().active);
  HttpReply reply = rig.ask("POST", "/automation/exec", {{"fn", "duckingonoff"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true})");
  EXPECT_TRUE(Ducker::instance().active);
  // The function is allowed here but fails in itself, and its own error text becomes the body of a
  // 400.
  reply = rig.ask("POST", "/automation/exec", {{"fn", "MacroPlay"}, {"value", "nothing"}});
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, R"({"error":"Macro not found: nothing"})");
  Macros::get().create("Show");
  // The macro is named "Show" and asked for as " show ", so the lookup has to ignore both case and
  // surrounding spaces.
  reply = rig.ask("POST", "/automation/exec", {{"fn", "MacroPlay"}, {"value", " show "}});
  EXPECT_EQ(reply.status, 200);
  reply = rig.ask("POST", "/automation/exec", {{"fn", "SignalMonitorOn"}});
  EXPECT_TRUE(Monitor::get().active);
  EXPECT_NE(rig.ask("GET", "/automation/log").body.find("Signal Monitor turned on"), std::string::npos);
}

TEST(AutomationWeb, MacrosUploadImportsAndRefusesLocalSteps) {
  WebRig rig;
  Macros::get().create("Keep");
  // The stored form is taken as the reference, so a refused upload that changed what is saved is
  // caught, not only one that changed the list in memory.
  const json kept = settingsExt("macros");
  // A null error means that the wording is left open: the reply must still be a 400 whose body
  // parses as JSON, but the parser's own message is not pinned.
  struct Bad {
    std::string body;
    const char* error;
  };
  for (const Bad& c :
       {Bad{R"({"macros":[{"name":"x","steps":[{"fn":"weblocalonly"}]}]})",
            "These functions cannot be stored from the network: WebLocalOnly"},
        {R"([{"name":"x","steps":[{"fn":"Cut"},{"fn":"__Hidden"}]}])",
         "These functions cannot be stored from the network: __Hidden"},
        {R"({"macros": {}})", "Not a Brivane macros file"},
        {"{\"macros\": [ // no\n]}", nullptr},
        // Nesting that a recursive copy of the document could not survive.
        {std::string(100000, '[') + std::string(100000, ']'), "JSON nested too deeply"},
        {R"({"macros":[{"name":"x","steps":[{"fn":"Cut","value":)" + std::string(70, '[') +
             std::string(70, ']') + "}]}]}",
         "JSON nested too deeply"},
        {"", nullptr}}) {
    // Replacing is requested on purpose. An import that cleared the list before it had checked the
    // whole document would lose "Keep" here, and a refusal at the second step, as with "__Hidden",
    // must not leave the first one stored.
    const HttpReply reply = rig.ask("POST", "/automation/macros", {{"replace", "1"}}, c.body);
    EXPECT_EQ(reply.status, 400) << c.body.substr(0, 80);
    const json body = json::parse(reply.body);
    if (c.error) {
      EXPECT_EQ(body["error"], c.error);
    }
    EXPECT_EQ(settingsExt("macros"), kept) << c.body;
  }
  // A bare array is accepted as well as an object with "macros", and an empty one is a success
  // that imports nothing.
  HttpReply reply = rig.ask("POST", "/automation/macros", {}, "[]");
  EXPECT_EQ(reply.body, R"({"imported":0,"ok":true})");
  const std::string name10k(10 * 1024, 'n');
  // The entries probe what is changed and what is kept. "cut" becomes the catalog's "Cut" and a
  // delay of -5 becomes 0, while 1e308 stays. The name with a zero byte is built with its length
  // of 5, because the constructor without a length would stop after "nul".
  const json doc = {{"macros",
                     {{{"name", "a/b"}, {"steps", {{{"fn", "cut"}, {"delay", -5}}, {{"fn", "Cut"}, {"delay", 1e308}}}}},
                      {{"name", std::string("nul\0x", 5)}, {"steps", json::array()}},
                      {{"name", name10k}, {"steps", json::array()}}}}};
  // The value "yes" does not count as a request to replace, so the three macros are added to the
  // one already there, which gives 4.
  reply = rig.ask("POST", "/automation/macros", {{"replace", "yes"}}, doc.dump());
  EXPECT_EQ(reply.body, R"({"imported":3,"ok":true})");
  const auto& list = Macros::get().macros;
  ASSERT_EQ(list.size(), 4u);  // not replacing: Keep stays
  EXPECT_EQ(list[1].name, "a/b");
  EXPECT_EQ(list[1].steps[0].fn, "Cut");
  EXPECT_EQ(list[1].steps[0].delay, 0);
  EXPECT_EQ(list[1].steps[1].delay, 1e308);
  EXPECT_EQ(list[2].name, std::string("nul\0x", 5));
  EXPECT_EQ(list[3].name.size(), name10k.size());
  EXPECT_EQ(json::parse(rig.ask("GET", "/automation/macros").body)["macros"].size(), 4u);

  // This document is a single macro with neither a list nor a "macros" key around it, and it
  // counts as one import.
  json many = {{"name", "Many"}, {"steps", json::array()}};
  for (int i = 0; i < 100000; ++i) many["steps"].push_back({{"fn", "Cut"}, {"delay", 1}});
  reply = rig.ask("POST", "/automation/macros", {{"replace", "1"}}, many.dump());
  EXPECT_EQ(json::parse(reply.body)["imported"], 1);
  // Of the 4 macros, the 3 posted earlier are dropped and 1 is added, which leaves 2. "Keep" was
  // made through Macros directly and not through the route, so the remote replace passes over it.
  ASSERT_EQ(list.size(), 2u);  // the operator's Keep stays
  EXPECT_EQ(list[0].name, "Keep");
  EXPECT_EQ(list[1].steps.size(), 100000u);
}

// A remote caller replaces the macros remote callers made; the operator's
// stay as they are, and the answer says so.
TEST(AutomationWeb, RemoteReplaceLeavesTheOperatorsMacros) {
  WebRig rig;
  // The counts below are exact, so the list starts empty.
  Macros::get().macros.clear();
  Macro& show = Macros::get().create("Show");
  MacroStep step;
  step.fn = "Cut";
  show.steps = {step};
  Macros::get().save();
  const json posted = {{"macros", {{{"name", "Posted"}, {"steps", json::array()}}}}};
  ASSERT_EQ(rig.ask("POST", "/automation/macros", {}, posted.dump()).status, 200);

  // An empty list with replace is the plainest form of the rule: "Posted" goes, "Show" stays, and
  // the reply reports 0 imported and 1 kept.
  const HttpReply reply = rig.ask("POST", "/automation/macros", {{"replace", "1"}}, "[]");
  EXPECT_EQ(reply.status, 200);
  const json answer = json::parse(reply.body);
  EXPECT_EQ(answer["imported"], 0);
  EXPECT_EQ(answer["kept"], 1);
  EXPECT_EQ(answer["message"],
            "1 macros of the operator were kept: a remote caller replaces only the macros remote "
            "callers made");
  ASSERT_EQ(Macros::get().macros.size(), 1u);
  EXPECT_EQ(Macros::get().macros[0].name, "Show");
  EXPECT_EQ(Macros::get().macros[0].steps.size(), 1u);

  // Who made a macro survives the settings and a file: a macro posted again
  // is the remote callers' to replace after a reload and after the operator
  // opened an export of it.
  ASSERT_EQ(rig.ask("POST", "/automation/macros", {}, posted.dump()).status, 200);
  // Loading drops what is only in memory, so the origin of "Posted" has to come from the settings.
  // The export, the clearing and the local import then pass it through a document.
  Macros::get().load();
  const json exported = macrosExport();
  Macros::get().macros.clear();
  ASSERT_EQ(macrosImport(exported, false, CallOrigin::Local), 2);
  // Both macros were last brought in by a local import, yet only "Posted" is dropped. The origin
  // recorded in the document decides, not the origin of the import.
  rig.ask("POST", "/automation/macros", {{"replace", "1"}}, "[]");
  ASSERT_EQ(Macros::get().macros.size(), 1u);
  EXPECT_EQ(Macros::get().macros[0].name, "Show");
  // The operator's replace is the whole list.
  ASSERT_EQ(macrosImport(posted, true, CallOrigin::Local), 1);
  ASSERT_EQ(Macros::get().macros.size(), 1u);
  EXPECT_EQ(Macros::get().macros[0].name, "Posted");
}

// A controller that plays a macro from the automation page hears the
// refusal of its first step, as the function API's callers do, never
// {"ok":true}; a macro whose first step runs, or waits, answers ok.
TEST(AutomationWeb, ExecAnswersARefusedFirstStepOfAMacroAsRefused) {
  QTemporaryDir data, web, lan;
  Paths::setDataDirOverride(data.path());
  // This guard is declared before the rig and so runs after the rig's destructor: the modules
  // still see the temporary data directory while they stop. The directory itself outlives the
  // guard, being declared earlier still.
  const auto undo = qScopeGuard([] { Paths::setDataDirOverride({}); });
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  WebRig rig;
  // The route map is shared by the whole process, and another test may have added the entry
  // already.
  if (!HttpRouteRegistry::map().count("automation"))
    HttpRouteRegistry::add("automation", &automationRoute);
  net::HttpServer server;
  WebSettings settings;
  settings.port = freeLoopbackPort();
  QString error;
  ASSERT_TRUE(server.start(settings, web.path(), lan.path(), &error)) << error.toStdString();
  // Declared after the server and the rig, so the server stops before either of them is destroyed,
  // including when an assertion leaves the test early.
  const auto stop = qScopeGuard([&server] { server.stop(); });
  const auto macro = [](const std::string& name, const char* fn, double delay) {
    Macro& m = Macros::get().create(name);
    MacroStep step;
    step.fn = fn;
    step.delay = delay;
    m.steps = {step};
  };
  // "WebShot" and "WebLater" hold the same refusing step and differ only in the delay. With 60000
  // the step is still waiting when the answer is due, so the caller gets ok and not the refusal.
  macro("WebShot", "WebRefused", 0);
  macro("WebLater", "WebRefused", 60000);
  macro("WebFine", "DuckingOnOff", 0);
  const struct {
    const char* macro;
    int status;
    std::string body;
  } cases[] = {
      {"WebShot", 400,
       R"({"error":"Step 1 (WebRefused): Unable to keep the operator's work before this change"})"},
      {"WebLater", 200, R"({"ok":true})"},
      {"WebFine", 200, R"({"ok":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.macro);
    // The server's worker asks; the GUI thread, here, runs the call and
    // the macro's first step.
    auto answered = std::async(std::launch::async, [&server, name = std::string(c.macro)] {
      // The request goes straight to handle(), so the fields that httplib would fill from the
      // connection, such as the target, the parsed parameters and both addresses, are set by hand.
      httplib::Request request;
      request.method = "POST";
      request.target = "/automation/exec?fn=MacroPlay&value=" + name;
      request.path = "/automation/exec";
      request.params.emplace("fn", "MacroPlay");
      request.params.emplace("value", name);
      request.headers.emplace("Host", "localhost:8088");
      request.remote_addr = "192.168.1.20";
      request.local_addr = "192.168.1.5";
      httplib::Response response;
      server.handle(request, response);
      return std::make_pair(response.status, response.body);
    });
    // The future is polled with a wait of zero and not simply read: a blocking get() would hold up
    // the thread that has to run the call, and neither side would ever finish.
    const bool inTime = waitFor(
        [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // A worker still waiting for the answer ends with the server, so that
    // the future's end does not wait for it for ever.
    if (!inTime) server.stop();
    ASSERT_TRUE(inTime);
    const auto [status, body] = answered.get();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(body, c.body);
    // "WebLater" is still waiting for its step at this point, and stopping it keeps it out of the
    // next case.
    stopAllMacros();
  }
}

// A route's change is its HTTP caller's, never the operator's: rounds of a
// remote macros replace and a remote rename, a restart between them, leave
// the operator's unsaved show in a checkpoint.
TEST(AutomationWeb, RemoteMacroReplacesLeaveTheOperatorsShowInACheckpoint) {
  QTemporaryDir data, web, lan;
  Paths::setDataDirOverride(data.path());
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  resetCheckpoints();
  WebRig rig;
  if (!HttpRouteRegistry::map().count("automation"))
    HttpRouteRegistry::add("automation", &automationRoute);
  net::HttpServer server;
  WebSettings settings;
  settings.port = freeLoopbackPort();
  QString error;
  ASSERT_TRUE(server.start(settings, web.path(), lan.path(), &error)) << error.toStdString();
  // Posts as a caller from another host and always asks to replace, so in each round the macro of
  // the round before is dropped.
  const auto post = [&server](const std::string& body) {
    httplib::Request request;
    request.method = "POST";
    request.target = "/automation/macros?replace=1";
    request.path = "/automation/macros";
    request.params.emplace("replace", "1");
    request.headers.emplace("Host", "localhost:8088");
    request.remote_addr = "192.168.1.20";
    request.local_addr = "192.168.1.5";
    request.body = body;
    httplib::Response response;
    server.handle(request, response);
    return response.status;
  };
  Store& store = Store::get();
  store.production = ProductionState();
  // The marked input is the only one in the production, which makes it the target of the
  // "SetInputName" calls on input 1 below. Its title is the text searched for in the checkpoints
  // at the end.
  store.update(
      [](ProductionState& p) {
        InputState in;
        in.key = "mark";
        in.title = "OP-UNSAVED-MARK";
        p.inputs.push_back(in);
      },
      true);
  store.renumber();
  // Three of these values fit into the limit of 350000 set below and a fourth does not, while 40
  // rounds send 4,000,000 bytes. The checkpoints are thus under constant pressure to drop
  // something.
  const std::string big(100000, 'm');
  for (int round = 0; round < 40; ++round) {
    // True for rounds 0 and 20 only. The limit is set again after each reset, so both halves run
    // under the same one.
    if (round % 20 == 0) {
      resetCheckpoints();  // a restart at round 20
      setCheckpointBytes(350000);
    }
    const json macros = {
        {"macros",
         {{{"name", "m" + std::to_string(round)}, {"steps", {{{"fn", "Cut"}, {"value", big}}}}}}}};
    ASSERT_EQ(post(macros.dump()), 200) << round;
    // The rename arrives with another remote origin than the HTTP post, so the two kinds of remote
    // change alternate through all the rounds.
    rig.engine.functions().execute(
        makeCall("SetInputName", "1", "remote-k" + std::to_string(round)), CallOrigin::Tcp);
  }
  // One checkpoint that still holds the title is enough, whichever it is. The text is read back
  // through the preset reader, so a checkpoint that cannot be parsed as a document would not
  // count.
  bool kept = false;
  for (const Checkpoint& c : listCheckpoints())
    for (const InputState& in :
         readPresetDocument(checkpointText(c.path).toStdString()).production.inputs)
      kept = kept || in.title == "OP-UNSAVED-MARK";
  EXPECT_TRUE(kept);
  // The 80 remote changes may leave no more than 2 checkpoints, so keeping the mark by keeping
  // everything would fail.
  EXPECT_LE(listCheckpoints().size(), 2u);
  server.stop();
  resetCheckpoints();
  Paths::setDataDirOverride({});
}

// A way back that lost a state (a checkpoint whose parts found no room)
// refuses a remote macro import before its document is read: a document
// that does not parse is answered with the way back's cause.
TEST(AutomationWeb, AWayBackThatLostAStateRefusesAMacroImportBeforeItIsRead) {
  QTemporaryDir data;
  Paths::setDataDirOverride(data.path());
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  resetCheckpoints();
  // Runs after the rig's destructor, as it is declared first, and also when an assertion ends the
  // test early. Later tests then start without the failed checkpoint and without this data
  // directory.
  const auto lifted = qScopeGuard([] {
    resetCheckpoints();
    Paths::setDataDirOverride({});
  });
  WebRig rig;
  const NoRoomForParts noRoom;
  // The checkpoint is asked for and returns a non-empty result even though its parts find no room.
  // The wait and the pending events come before the request, so that the loss is known by the time
  // the route is asked.
  ASSERT_FALSE(checkpointBeforeRemoteChange().isEmpty());
  waitForCheckpoints();
  processPending();
  // The body is broken on purpose. Had the document been read first, the answer would be a 400
  // about its syntax; the 403 shows which check comes first.
  const HttpReply refused = rig.ask("POST", "/automation/macros", {}, "{ not a document");
  EXPECT_EQ(refused.status, 403);
  EXPECT_NE(refused.body.find("Unable to keep the operator's work before this change: the way "
                              "back cannot write (No space left on device)"),
            std::string::npos)
      << refused.body;
}

}  // namespace
}  // namespace brv::test
