// The clock and rundown routes of the web server.
#include "net/http/route_registry.h"
#include "show/schedule/scheduler.h"
#include "show/studio/show_web.h"
#include "show_fixture.h"

namespace brv::test {
namespace {

using nlohmann::json;
using namespace show;

class ShowWebTest : public ShowTest {
 protected:
  // Calls the route functions directly, with no server running. Only the choice of route uses the
  // lower-cased path; the request keeps the caller's spelling, so the routes themselves must
  // ignore case.
  static HttpReply get(const std::string& path, const std::string& method = "GET",
                       std::map<std::string, std::string> query = {}) {
    HttpRequest request{method, path, std::move(query), {}};
    const std::string lowerPath = QString::fromStdString(path).toLower().toStdString();
    return lowerPath.rfind("/clock", 0) == 0 ? clockRoute(request) : rundownRoute(request);
  }
};

TEST_F(ShowWebTest, SubPaths) {
  // The sub-path comes back in lower case without its outer slashes, while inner ones stay, as in
  // "a/b". A path outside the page gives the same empty result as the page's root.
  const std::pair<const char*, const char*> cases[] = {
      {"/CLOCK/State", "state"}, {"/clock/", ""}, {"/clock", ""}, {"/clock//index.html/", "index.html"},
      {"/other", ""},           {"/clock/a/b", "a/b"}};
  for (const auto& [path, sub] : cases) EXPECT_EQ(routeSubPath(path, "clock"), sub) << path;
}

TEST_F(ShowWebTest, ClockPagesAndState) {
  for (const char* path : {"/clock", "/clock/", "/clock/index.html"}) {
    const HttpReply page = get(path);
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("Studio Clock · Brivane"), std::string::npos);
  }
  EXPECT_EQ(get("/clock/foo").status, 404);

  HttpReply reply = get("/CLOCK/State");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
  // This holds while no value contains a space: nothing is scheduled yet, so there is no label in
  // the reply.
  EXPECT_EQ(reply.body.find(' '), std::string::npos);  // compact
  json state = json::parse(reply.body);
  // The manual clock stands still until a test advances it, so the time can be compared exactly.
  // The zero offset below follows from the fixture's TZ=UTC.
  EXPECT_EQ(state["now"], kShowNoon);
  EXPECT_EQ(state["tz"], 0);
  EXPECT_TRUE(state["next"].is_null());
  EXPECT_EQ(state["style"], json::object());
  EXPECT_TRUE(state["schedulerEnabled"]);
  EXPECT_LT(reply.body.find("\"next\""), reply.body.find("\"now\""));  // keys sorted

  SchedEvent e;
  e.time = "12:00:30";
  e.function = "RundownReset";
  // The last byte is not valid UTF-8. A strict JSON dump would throw on it, so the reply must
  // carry U+FFFD, three bytes in UTF-8, in its place.
  e.note = "Opening \xff";
  Scheduler::get().edit([&](SchedulerData& d) { d.events = {e}; }, true);
  // Switching the scheduler off does not hide the next event: it is still reported, 30 seconds
  // after noon, as 30000 ms.
  run("SchedulerOff");
  reply = get("/clock/state");
  state = json::parse(reply.body);
  EXPECT_FALSE(state["schedulerEnabled"]);
  EXPECT_EQ(state["next"]["atText"], "12:00:30");
  EXPECT_EQ(state["next"]["in"], 30000);
  EXPECT_EQ(state["next"]["function"], "RundownReset");
  EXPECT_EQ(state["next"]["label"], "Opening \xef\xbf\xbd");  // invalid byte replaced
}

TEST_F(ShowWebTest, RundownCommandsArePostOnly) {
  segments({seg("A", 60), seg("B", 60), seg("<b>x</b>", 60)});
  EXPECT_EQ(get("/rundown").status, 200);
  EXPECT_EQ(get("/rundown/state").status, 200);
  EXPECT_EQ(get("/rundown/bogus", "POST").status, 404);

  EXPECT_EQ(get("/rundown/next").status, 405);
  EXPECT_EQ(get("/rundown/select", "GET", {{"Value", "3"}}).status, 405);
  // The refused GET requests must leave no trace, so the rundown has not started.
  EXPECT_FALSE(rundown().started);

  // From a rundown not yet started, next goes to the first segment, A, not to the second.
  HttpReply reply = get("/rundown/next", "POST");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(json::parse(reply.body)["current"]["name"], "A");
  // Segments count from 1, so 3 is the last one. Path and parameter name match in any case, and
  // the name returns in the JSON with its markup unescaped.
  reply = get("/RUNDOWN/Select", "POST", {{"VALUE", "3"}});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(json::parse(reply.body)["current"]["name"], "<b>x</b>");

  reply = get("/rundown/addtime", "POST", {{"value", "abc"}});
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(json::parse(reply.body), (json{{"error", "Value = seconds (e.g. 30 or -30)"}}));
  // A value that cannot be read changes nothing: the added time is still zero.
  EXPECT_EQ(rundown().extraMs, 0);
}

}  // namespace
}  // namespace brv::test
