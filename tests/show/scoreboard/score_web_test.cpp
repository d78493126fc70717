// The remote scorekeeper's route: which path and method gives what, the
// state document with and without scoreboards, actions with and without the
// "Scoreboard" prefix and Value, hostile parameters (which change nothing),
// and the server's own rules in front of the route (a foreign Origin, the
// web password and the pages open without login).
#include <httplib.h>

#include <QTemporaryDir>

#include "free_port.h"

#include "net/http/http_server.h"
#include "net/http/route_registry.h"
#include "scoreboard_prompter_fixture.h"
#include "show/scoreboard/score_state.h"

namespace brv {
namespace {

using scoreboard::defaultScoreParams;

// Sends requests to the scoreboard route and checks the replies together with what they did to the
// stored inputs. The route tests call the registry directly, so only the route's own rules apply;
// the server tests pass httplib requests through HttpServer, which adds the origin and login
// checks in front. Side effects are read back from the Store, which the base fixture resets for
// each test, and from a list of the functions that ran. That list stays empty until the test asks
// for calls to be watched.
class ScoreWebTest : public test::ScoreTest {
 protected:
  // Calls the route by its registered name. The query is handed over as a finished map, so nothing
  // here tests the parsing of a URL.
  HttpReply send(const std::string& method, const std::string& path,
                 std::map<std::string, std::string> query = {}, std::string body = {}) {
    HttpRequest request;
    request.method = method;
    request.path = path;
    request.query = std::move(query);
    request.body = std::move(body);
    return HttpRouteRegistry::dispatch("scoreboard", request);
  }
  // Text that is not JSON makes the parser throw, which fails the test.
  json body(const HttpReply& reply) { return json::parse(reply.body); }
  // Returns a copy, so a value taken before a request can be compared with one taken after it. The
  // key must exist.
  json stored(const std::string& key) { return Store::get().input(key)->source.params.value(); }
  // The functions that ran, as "Name" or "Name=Value".
  void watchCalls() {
    engine->functions().addObserver([this](const FunctionCall& call) {
      // Asking has() first keeps an empty Value ("Name=") apart from a missing one ("Name").
      calls.push_back(call.has("Value") ? call.function() + "=" + call.get("Value")
                                        : call.function());
    });
  }
  std::vector<std::string> calls;
};

TEST_F(ScoreWebTest, PathsAndMethods) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* type;
  };
  // Paths match without regard to case. A known path with the wrong method gives 405, an unknown
  // one 404. The action endpoint reports its errors as JSON, the page as plain text. No scoreboard
  // exists in this test, yet the state still answers 200.
  const Case cases[] = {
      {"GET", "/scoreboard", 200, "text/html; charset=utf-8"},
      {"HEAD", "/scoreboard", 200, "text/html; charset=utf-8"},
      {"GET", "/Scoreboard/INDEX.HTML", 200, "text/html; charset=utf-8"},
      {"GET", "/scoreboard/index.html", 200, "text/html; charset=utf-8"},
      {"POST", "/scoreboard", 405, "text/plain"},
      {"POST", "/scoreboard/index.html", 405, "text/plain"},
      {"GET", "/scoreboard/status", 404, "text/plain"},
      {"GET", "/scoreboard/state/x", 404, "text/plain"},
      {"GET", "/scoreboard/state", 200, "application/json"},
      {"POST", "/scoreboard/STATE", 200, "application/json"},
      {"GET", "/scoreboard/action", 405, "application/json"},
      {"HEAD", "/scoreboard/action", 405, "application/json"},
  };
  for (const Case& c : cases) {
    const HttpReply r = send(c.method, c.path);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.contentType, c.type) << c.method << " " << c.path;
  }
  const HttpReply page = send("GET", "/scoreboard");
  EXPECT_NE(page.body.find("<title>Scoreboard - Brivane</title>"), std::string::npos);
  // One resource: nothing loaded from elsewhere but the icon.
  EXPECT_EQ(page.body.find("<script src"), std::string::npos);
  // Looks for the bare letters, so an absolute address anywhere in the page fails, even in a
  // comment.
  EXPECT_EQ(page.body.find("http"), std::string::npos);
  EXPECT_EQ(send("POST", "/scoreboard").body, "Method Not Allowed");
  EXPECT_EQ(send("GET", "/scoreboard/status").body, "Not found");
  EXPECT_EQ(send("GET", "/scoreboard/action").body, R"({"error":"Use POST","ok":false})");
}

TEST_F(ScoreWebTest, StateDocument) {
  // Without a scoreboard the document keeps its shape, with an empty list and a null state beside
  // the error.
  EXPECT_EQ(send("GET", "/scoreboard/state").body,
            R"({"error":"No Scoreboard input","inputs":[],"state":null})");

  // Takes number 1, so the boards below get 2 and 3: the list gives positions among all inputs,
  // not among the scoreboards.
  addTyped("col", "Colour", nullptr);
  addBoard("sb1", defaultScoreParams("Basketball"));
  addBoard("sb2", defaultScoreParams("Tennis"));
  json doc = body(send("GET", "/scoreboard/state"));
  EXPECT_EQ(doc["inputs"], json::parse(R"([{"key":"sb1","number":2,"title":"sb1"},
                                           {"key":"sb2","number":3,"title":"sb2"}])"));
  EXPECT_EQ(doc["state"]["key"], "sb1");
  EXPECT_FALSE(doc.contains("error"));
  // By key, number and title; an input of another type or none at all falls
  // back to the first scoreboard without an error.
  for (const char* input : {"sb2", "3", "SB2"})
    EXPECT_EQ(body(send("GET", "/scoreboard/state", {{"input", input}}))["state"]["key"], "sb2")
        << input;
  // "1" and "col" both name the colour input.
  for (const char* input : {"1", "col", "nothing", ""}) {
    doc = body(send("GET", "/scoreboard/state", {{"input", input}}));
    EXPECT_EQ(doc["state"]["key"], "sb1") << input;
    EXPECT_FALSE(doc.contains("error")) << input;
  }
}

TEST_F(ScoreWebTest, Actions) {
  addTyped("col", "Colour", nullptr);
  addBoard("sb", defaultScoreParams("Basketball"));
  // Calls made before this point are not recorded.
  watchCalls();

  HttpReply r = send("POST", "/scoreboard/action", {{"fn", "HomeAdd"}, {"value", "2"}});
  EXPECT_EQ(r.status, 200);
  json doc = body(r);
  EXPECT_EQ(doc["ok"], true);
  EXPECT_EQ(doc["state"]["home"]["score"], 2) << "the answer holds the change";
  // rfind with position 0 tests whether the body starts with this text.
  EXPECT_EQ(r.body.rfind(R"({"ok":true,"state":{)", 0), 0u) << "keys in alphabetical order";
  // "1" is the colour input, so the first board is used. Without a value one point is added: 2 + 1
  // = 3.
  r = send("POST", "/scoreboard/action", {{"fn", "ScoreboardHomeAdd"}, {"input", "1"}});
  EXPECT_EQ(body(r)["state"]["home"]["score"], 3) << "an input of another type: the first board";
  // The full function name is accepted in lower case too, so the prefix is not added twice.
  r = send("POST", "/scoreboard/action", {{"fn", "scoreboardawayadd"}, {"input", "sb"}});
  EXPECT_EQ(body(r)["state"]["away"]["score"], 1);

  // An empty "value" is sent as an empty Value; no "value" sends none.
  calls.clear();
  send("POST", "/scoreboard/action", {{"fn", "ShotClockReset"}, {"value", ""}});
  send("POST", "/scoreboard/action", {{"fn", "ShotClockReset"}});
  EXPECT_EQ(calls,
            (std::vector<std::string>{"ScoreboardShotClockReset=", "ScoreboardShotClockReset"}));

  struct Failure {
    std::map<std::string, std::string> query;
    int status;
    // Left empty where the exact wording is not checked.
    std::string error;
  };
  const std::string longName(100 * 1024, 'A');
  // An action is stricter than the state document: an input that does not exist gives 404 here
  // instead of falling back to the first board. An input of another type still falls back, as
  // shown above.
  const std::vector<Failure> failures = {
      {{}, 400, "Missing fn"},
      {{{"fn", ""}}, 400, "Missing fn"},
      {{{"fn", "HomeAdd"}, {"input", "nothing"}}, 404, "Input not found"},
      {{{"fn", "HomeAdd"}, {"input", "<img>"}}, 404, "Input not found"},
      {{{"fn", "HomeAdd"}, {"value", "nan"}}, 400, "Invalid value: nan"},
      {{{"fn", "ClockSet"}, {"value", "soon"}}, 400, ""},
      {{{"fn", "__ScoreOCRState"}}, 400, "Function not found: Scoreboard__ScoreOCRState"},
      {{{"fn", "../x"}}, 400, "Function not found: Scoreboard../x"},
      {{{"fn", longName}}, 400, ""},
  };
  // Taken after the successful actions, and the list is cleared next, so both final checks concern
  // the failures alone.
  const json before = stored("sb");
  calls.clear();
  for (const Failure& f : failures) {
    r = send("POST", "/scoreboard/action", f.query);
    // Cut to 20 characters to keep the very long name out of the failure messages.
    const std::string what = f.query.count("fn") ? f.query.at("fn").substr(0, 20) : "(no fn)";
    EXPECT_EQ(r.status, f.status) << what;
    doc = body(r);
    EXPECT_EQ(doc["ok"], false) << what;
    if (!f.error.empty()) {
      EXPECT_EQ(doc["error"], f.error) << what;
    }
    EXPECT_FALSE(doc.contains("state")) << what;
  }
  EXPECT_EQ(stored("sb"), before) << "no failure changes the scoreboard";
  // The observer sees none of the refused calls, not even those of known functions with a bad
  // value.
  EXPECT_TRUE(calls.empty());
  // The clock's own message comes back.
  std::string clockError;
  // Running the function directly supplies the expected text, so the test does not depend on its
  // wording.
  engine->functions().tryExecute(makeCall("ScoreboardClockSet", "sb", "soon"), &clockError);
  EXPECT_EQ(
      body(send("POST", "/scoreboard/action", {{"fn", "ClockSet"}, {"value", "soon"}}))["error"],
      clockError);

  // A body, however large, is not read by the route.
  r = send("POST", "/scoreboard/action", {{"fn", "HomeAdd"}}, std::string(2 * 1024 * 1024, 'z'));
  EXPECT_EQ(r.status, 200);
  // 3 + 1: the request with the large body counts like any other.
  EXPECT_EQ(body(r)["state"]["home"]["score"], 4);

  // Index 1 is the board. The colour input stays, so the error is about scoreboards and not about
  // an empty production.
  Store::get().production.inputs.erase(Store::get().production.inputs.begin() + 1);
  EXPECT_EQ(send("POST", "/scoreboard/action", {{"fn", "HomeAdd"}}).body,
            R"({"error":"No Scoreboard input","ok":false})");
}

// The server in front of the route, with the route registered as the
// application registers it.
class ScoreServerTest : public ScoreWebTest {
 protected:
  void start() {
    // The port is needed only to start the server; the requests below are handed straight to
    // handle().
    settings.port = test::freeLoopbackPort();
    QString error;
    ASSERT_TRUE(server.start(settings, web.path(), web.path(), &error)) << error.toStdString();
  }
  // Builds the request as if it had arrived over the network and returns the status and body.
  std::pair<int, std::string> call(const std::string& method, const std::string& target,
                                   httplib::Headers headers = {}) {
    httplib::Request request;
    request.method = method;
    // The target keeps its query and the parsed parameters stay empty, so fn and value can only
    // come from this text. The path is the part before the question mark, or the whole target if
    // there is none.
    request.target = target;
    request.path = target.substr(0, target.find('?'));
    // A default that a test can override; it matches the Origin accepted below.
    if (!headers.count("Host")) headers.emplace("Host", "localhost:8088");
    request.headers = std::move(headers);
    // Differs from the server's own address, so the caller appears as another machine on the local
    // network.
    request.remote_addr = "192.168.1.20";
    request.local_addr = "192.168.1.5";
    httplib::Response response;
    server.handle(request, response);
    return {response.status, response.body};
  }
  QTemporaryDir web;
  WebSettings settings;
  // Declared last and so destroyed first, while the folder it was started with still exists.
  net::HttpServer server;
};

TEST_F(ScoreServerTest, ForeignOriginAndLogin) {
  addBoard("sb", defaultScoreParams("Basketball"));
  start();
  const std::string action = "/scoreboard/action?fn=HomeAdd&value=2";
  EXPECT_EQ(call("POST", action, {{"Origin", "http://evil.example"}}).first, 403);
  // The refused request never reached the function, so the score is unchanged.
  EXPECT_EQ(scoreboard::scoreParams("sb").home.score, 0);
  // An Origin equal to the Host header passes: 0 + 2 = 2.
  EXPECT_EQ(call("POST", action, {{"Origin", "http://localhost:8088"}}).first, 200);
  EXPECT_EQ(scoreboard::scoreParams("sb").home.score, 2);

  // With a web password the page and its endpoints need the login, unless
  // "scoreboard" is among the pages open without one.
  settings.password = "pw";
  settings.allowLocal = false;
  // The running server takes the new settings without a restart.
  server.setSettings(settings);
  // Basic authentication sends the user name and password joined by a colon, in Base64.
  const httplib::Headers login{
      {"Authorization", "Basic " + QByteArray("admin:pw").toBase64().toStdString()}};
  for (const char* target : {"/scoreboard", "/scoreboard/state"}) {
    // The two requests differ only in the header, so the login alone decides the status.
    EXPECT_EQ(call("GET", target).first, 401) << target;
    EXPECT_EQ(call("GET", target, login).first, 200) << target;
  }
  EXPECT_EQ(call("POST", action).first, 401);
  EXPECT_EQ(scoreboard::scoreParams("sb").home.score, 2);
  // Opens the whole route by name, including the action that changes the score: 2 + 2 = 4.
  settings.allowWithoutLogin = {"scoreboard"};
  server.setSettings(settings);
  EXPECT_EQ(call("GET", "/scoreboard/state").first, 200);
  EXPECT_EQ(call("POST", action).first, 200);
  EXPECT_EQ(scoreboard::scoreParams("sb").home.score, 4);
  // Stops the server while the modules behind its route still run; TearDown stops those
  // afterwards.
  server.stop();
}

}  // namespace
}  // namespace brv
