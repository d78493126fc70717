// Who may reach what: the LAN-only rule, the login with its exemptions, the
// Host and Origin tests, dot segments and the login throttle, judged by
// `handle` on synthetic requests.
#include <gtest/gtest.h>

#include "http_test_env.h"
#include "net/http/http_access.h"

using namespace brv;
using test::HttpTest;

namespace {

struct LoginCase {
  const char* peer;
  const char* password;
  bool allowLocal;
  std::vector<std::string> open;
  const char* target;
  const char* authorization;  // null: none sent
  int status;
};

}  // namespace

TEST_F(HttpTest, LoginMatrix) {
  const std::string good = "Basic " + test::base64("admin:pw");
  const LoginCase cases[] = {
      // An empty password switches the login off, whatever else is set.
      {"192.168.1.20", "", false, {}, "/titlesjson", nullptr, 200},
      {"192.168.1.20", "", false, {"tally"}, "/", nullptr, 200},
      // Loopback peers need no login while allowLocal is set.
      {"127.0.0.1", "pw", true, {}, "/", nullptr, 200},
      {"::ffff:127.0.0.1", "pw", true, {}, "/statejson", nullptr, 200},
      {"127.0.0.1", "pw", false, {}, "/", nullptr, 401},
      {"192.168.1.20", "pw", true, {}, "/", nullptr, 401},
      // Tally, in any case, opens its page and the state it reads, not titles.
      {"192.168.1.20", "pw", false, {"Tally"}, "/tallyupdate", nullptr, 200},
      {"192.168.1.20", "pw", false, {"TALLY"}, "/tally", nullptr, 200},
      {"192.168.1.20", "pw", false, {"tally"}, "/tally.html", nullptr, 200},
      {"192.168.1.20", "pw", false, {"tally"}, "/statejson", nullptr, 200},
      {"192.168.1.20", "pw", false, {"tally"}, "/titlesjson", nullptr, 401},
      // The telestrator page opens the state, snapshots and shortcuts.
      {"192.168.1.20", "pw", false, {"telestrator"}, "/statejson", nullptr, 200},
      {"192.168.1.20", "pw", false, {"telestrator"}, "/shortcutsjson", nullptr, 200},
      {"192.168.1.20", "pw", false, {"telestrator"}, "/snapshot.jpg", nullptr, 404},
      {"192.168.1.20", "pw", false, {"telestrator"}, "/titlesjson", nullptr, 401},
      // Asset suffixes are looked at on the first segment only.
      {"192.168.1.20", "pw", false, {}, "/site.css", nullptr, 200},
      {"192.168.1.20", "pw", false, {}, "/css/site.css", nullptr, 401},
      // The aggregate document needs the api right or a login.
      {"192.168.1.20", "pw", false, {"controller"}, "/api/brivane", nullptr, 401},
      {"192.168.1.20", "pw", false, {"api"}, "/api/brivane", nullptr, 200},
      // Credentials: any case of "Basic ", and the first ":" splits.
      {"192.168.1.20", "pw", false, {}, "/", "Basic YWRtaW46cHc=", 200},
      {"192.168.1.20", "pw", false, {}, "/", "BASIC YWRtaW46cHc=", 200},
      {"192.168.1.20", "pw", false, {}, "/", "Basic YWRt!!aW46cHc=", 200},
      {"192.168.1.20", "pw", false, {}, "/", "Basic YWRtaW4=", 401},      // "admin", no ":"
      {"192.168.1.20", "pw", false, {}, "/", "Basic QURNSU46cHc=", 401},  // "ADMIN:pw"
      {"192.168.1.20", "pw", false, {}, "/", "Bearer YWRtaW46cHc=", 401},
  };
  for (const LoginCase& c : cases) {
    settings.password = c.password;
    settings.allowLocal = c.allowLocal;
    settings.allowWithoutLogin = c.open;
    apply();
    httplib::Headers headers;
    if (c.authorization) headers.emplace("Authorization", c.authorization);
    const auto r = get(c.target, headers, c.peer);
    EXPECT_EQ(r.status, c.status) << c.target << " from " << c.peer << " password '" << c.password
                                  << "' " << (c.authorization ? c.authorization : "");
    if (r.status == 401) {
      EXPECT_EQ(r.header("WWW-Authenticate"), "Basic realm=\"Brivane\"");
      EXPECT_EQ(r.body, "Unauthorized");
    }
  }
  // A password may hold ":" itself.
  settings.password = "p:w";
  apply();
  EXPECT_EQ(get("/", {{"Authorization", "Basic " + test::base64("admin:p:w")}}).status, 200);
}

TEST_F(HttpTest, LanOnlyRefusesPublicPeersWithoutCors) {
  for (const char* method : {"GET", "OPTIONS", "POST"}) {
    const auto r = call(method, "/", {}, "8.8.8.8");
    EXPECT_EQ(r.status, 403) << method;
    EXPECT_EQ(r.body, "Forbidden");
    EXPECT_FALSE(r.has("Access-Control-Allow-Origin")) << method;
  }
  const auto preflight = call("OPTIONS", "/api?Function=HttpCut", {}, "10.1.2.3");
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
  EXPECT_EQ(preflight.header("Access-Control-Max-Age"), "86400");
  settings.lanOnly = false;
  apply();
  EXPECT_EQ(get("/", {}, "8.8.8.8").status, 200);
}

TEST_F(HttpTest, HostAndOriginStopForeignPages) {
  int cuts = 0;
  addFunction("HttpCut", [&](const FunctionCall&) { ++cuts; });
  struct Case {
    const char* method;
    const char* target;
    const char* host;
    const char* origin;  // null: none
    int status;
    bool cors;
  };
  const Case cases[] = {
      {"GET", "/api?Function=HttpCut", "evil.example", nullptr, 403, false},
      {"GET", "/statejson", "evil.example:8088", nullptr, 403, false},
      {"GET", "/api?Function=HttpCut", "localhost:8088", nullptr, 200, true},
      {"GET", "/api?Function=HttpCut", "127.0.0.1:8088", nullptr, 200, true},
      {"GET", "/api?Function=HttpCut", "192.168.1.5:8088", nullptr, 200, true},  // the address used
      {"GET", "/api?Function=HttpCut", "[::1]:8088", nullptr, 200, true},
      {"GET", "/api?Function=HttpCut", "localhost:8088", "http://evil.example", 403, true},
      {"GET", "/api?Function=HttpCut", "localhost:8088", "null", 403, true},
      {"GET", "/api?Function=HttpCut", "localhost:8088", "https://localhost:8088", 403, true},
      {"GET", "/api?Function=HttpCut", "localhost:8088", "http://localhost:8088", 200, true},
      {"POST", "/statejson", "localhost:8088", "http://evil.example", 403, true},
      // Reads stay open to every page.
      {"GET", "/statejson", "localhost:8088", "http://evil.example", 200, true},
      {"GET", "/api", "localhost:8088", "http://evil.example", 200, true},
  };
  int expectedCuts = 0;
  for (const Case& c : cases) {
    httplib::Headers headers{{"Host", c.host}};
    if (c.origin) headers.emplace("Origin", c.origin);
    const auto r = call(c.method, c.target, headers);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " Host " << c.host << " Origin "
                                  << (c.origin ? c.origin : "-");
    EXPECT_EQ(r.has("Access-Control-Allow-Origin"), c.cors) << c.target << " " << c.host;
    if (c.status == 200 && std::string(c.target).find("HttpCut") != std::string::npos)
      ++expectedCuts;
    EXPECT_EQ(cuts, expectedCuts) << "after " << c.target << " Host " << c.host;
  }
}

TEST_F(HttpTest, PagesOfOtherSitesRunNothingWhateverTheyLoad) {
  int cuts = 0;
  addFunction("HttpCut", [&](const FunctionCall&) { ++cuts; });
  // What an <img>, a <script>, a link, a GET form or a no-cors fetch of a
  // page sends, next to what controllers and this server's own pages send.
  struct Case {
    const char* origin;     // null: none
    const char* fetchSite;  // null: none
    const char* referer;    // null: none
    int status;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 200},  // curl, the npm client, Companion
      {nullptr, "same-origin", "http://localhost:8088/controller", 200},
      {nullptr, "none", nullptr, 200},  // typed into the address bar
      {"http://localhost:8088", "same-origin", nullptr, 200},
      {nullptr, "cross-site", nullptr, 403},
      {nullptr, "Cross-Site", "http://evil.example/page", 403},
      {nullptr, "same-site", "http://localhost:9000/", 403},  // another port
      {nullptr, nullptr, "http://evil.example/page.html?x=1", 403},
      {nullptr, nullptr, "http://localhost:9000/page", 403},
      {nullptr, nullptr, "https://localhost:8088/", 403},
      {nullptr, nullptr, "http://localhost:8088", 200},
      {nullptr, nullptr, "http://LOCALHOST:8088/tally?x", 200},
      {"http://evil.example", "cross-site", "http://evil.example/", 403},
      // An Origin of this server outranks a Referer, never a fetch site.
      {"http://localhost:8088", "cross-site", nullptr, 403},
  };
  int expected = 0;
  for (const Case& c : cases) {
    httplib::Headers headers;
    if (c.origin) headers.emplace("Origin", c.origin);
    if (c.fetchSite) headers.emplace("Sec-Fetch-Site", c.fetchSite);
    if (c.referer) headers.emplace("Referer", c.referer);
    const auto r = get("/api?Function=HttpCut", headers);
    const std::string what = std::string("Origin ") + (c.origin ? c.origin : "-") + " Site " +
                             (c.fetchSite ? c.fetchSite : "-") + " Referer " +
                             (c.referer ? c.referer : "-");
    EXPECT_EQ(r.status, c.status) << what;
    if (c.status == 200) ++expected;
    EXPECT_EQ(cuts, expected) << what;
    // Reads stay open to any page, as web controllers served elsewhere need.
    const auto read = get("/statejson", headers);
    EXPECT_EQ(read.status, 200) << what;
    EXPECT_EQ(read.header("Access-Control-Allow-Origin"), "*") << what;
  }
  // With a password set and allowLocal, a page in a browser on this machine
  // gets no further than any other.
  settings.password = "pw";
  settings.allowLocal = true;
  apply();
  EXPECT_EQ(get("/api?Function=HttpCut", {{"Sec-Fetch-Site", "cross-site"}}, "127.0.0.1").status,
            403);
  EXPECT_EQ(get("/api?Function=HttpCut", {}, "127.0.0.1").status, 200);
  EXPECT_EQ(call("POST", "/telestrator/draw", {{"Referer", "http://evil.example/"}}, "127.0.0.1")
                .status,
            403);
}

TEST_F(HttpTest, DotSegmentsAreResolvedBeforeRightsAndLogin) {
  settings.password = "pw";
  settings.allowLocal = false;
  apply();
  // The asset suffix of a segment that the path then leaves opens nothing.
  EXPECT_EQ(get("/x.css/../controller.html").status, 401);
  EXPECT_EQ(get("/site.css/./").status, 200);
  EXPECT_EQ(get("/css/../site.css").status, 200);
  for (const char* target :
       {"/../secret", "/%2e%2e/secret", "/%2E%2E%2Fsecret", "/a/../../secret"}) {
    const auto r = get(target);
    EXPECT_EQ(r.status, 403) << target;
    EXPECT_EQ(r.body, "Forbidden") << target;
  }

  using net::http::resolveDotSegments;
  EXPECT_EQ(resolveDotSegments("/a/./b/../c"), "/a/c");
  EXPECT_EQ(resolveDotSegments("/a/b/.."), "/a/");
  EXPECT_EQ(resolveDotSegments("/"), "/");
  EXPECT_EQ(resolveDotSegments("/..."), "/...");
  EXPECT_EQ(resolveDotSegments("/.."), std::nullopt);
}

TEST_F(HttpTest, FailedLoginsAreThrottledPerPeer) {
  auto now = std::chrono::steady_clock::now();
  server.loginThrottle().setClock([&] { return now; });
  settings.password = "pw";
  apply();
  const httplib::Headers bad{{"Authorization", "Basic " + test::base64("admin:nope")}};
  const httplib::Headers good{{"Authorization", "Basic " + test::base64("admin:pw")}};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(get("/", bad).status, 401) << i;
  // Requests without credentials never count.
  EXPECT_EQ(get("/", {}, "192.168.1.21").status, 401);
  const auto blocked = get("/", good);
  EXPECT_EQ(blocked.status, 429);
  EXPECT_EQ(blocked.header("Retry-After"), "60");
  EXPECT_EQ(get("/", good, "192.168.1.21").status, 200) << "another peer is not blocked";
  now += std::chrono::seconds(59);
  EXPECT_EQ(get("/", good).status, 429);
  now += std::chrono::seconds(1);
  EXPECT_EQ(get("/", good).status, 200);
}

TEST(HttpAccess, ConstantTimeCompareAndHosts) {
  using namespace net::http;
  EXPECT_TRUE(constantTimeEquals("secret", "secret"));
  EXPECT_FALSE(constantTimeEquals("secret", "secreT"));
  EXPECT_FALSE(constantTimeEquals("secret", "secret2"));
  EXPECT_FALSE(constantTimeEquals("", "x"));
  EXPECT_EQ(hostOfAuthority("LocalHost:8088"), "localhost");
  EXPECT_EQ(hostOfAuthority("[::1]:8088"), "::1");
  EXPECT_EQ(hostOfAuthority("studio.lan."), "studio.lan");
  EXPECT_TRUE(hostIsThisMachine("studio", "", "Studio", {}));
  EXPECT_TRUE(hostIsThisMachine("studio.local", "", "studio", {}));
  EXPECT_TRUE(hostIsThisMachine("10.0.0.7", "", "studio", {"10.0.0.7"}));
  EXPECT_FALSE(hostIsThisMachine("10.0.0.8", "10.0.0.7", "studio", {"10.0.0.7"}));
  EXPECT_FALSE(hostIsThisMachine("studio.evil.example", "", "studio", {}));
  EXPECT_FALSE(hostIsThisMachine("", "", "studio", {}));
}
