// Where requests go: the built-in rows in order, the function API's
// parameters, the static and stream files, registered routes and the
// snapshot width rules.
#include <gtest/gtest.h>

#include <QFile>
#include <nlohmann/json.hpp>

#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/wayback/checkpoint.h"
#include "http_test_env.h"
#include "net/http/mime_types.h"
#include "net/http/route_registry.h"

using namespace brv;
using test::HttpTest;

TEST_F(HttpTest, FunctionApi) {
  std::vector<std::string> ran;
  addFunction("HttpCut", [&](const FunctionCall&) { ran.push_back("HttpCut"); });
  addFunction("HttpFade", [&](const FunctionCall& c) { ran.push_back("HttpFade " + c.input()); });
  addFunction("Fail", [&](const FunctionCall&) { throw std::runtime_error("no such input"); });
  addInput("k1", "Camera <1>");

  auto r = get("/api?function=HttpCut&Function=HttpFade&INPUT=2");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "Function completed successfully.");
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  EXPECT_EQ(ran, std::vector<std::string>{"HttpFade 2"}) << "the later Function wins";

  for (const char* path : {"/API", "/Api/", "/api/"}) {
    r = get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.header("Content-Type"), "text/xml; charset=utf-8") << path;
    EXPECT_EQ(r.body.rfind("<zaro>", 0), 0u) << path;
  }

  r = get("/api?Function=&XPath=zaro/inputs/input/@title");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "Camera <1>");
  r = get("/api?XPath=zaro/nothing");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  r = get("/api?XMLTEXT=&XPath=zaro/inputs/input/@title");
  EXPECT_EQ(r.header("Content-Type"), "text/xml; charset=utf-8") << "an empty XMLTEXT wins";
  r = get("/api?xmltext=zaro/preview");
  EXPECT_EQ(r.body, "0");

  r = get("/api?Function=Fail");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "no such input");

  // HEAD answers the document but never runs a function.
  ran.clear();
  EXPECT_EQ(call("HEAD", "/api?Function=HttpCut").status, 405);
  EXPECT_EQ(call("HEAD", "/api").status, 200);
  EXPECT_TRUE(ran.empty());
  // A form body counts like the query.
  r = call("POST", "/api", {{"Content-Type", "application/x-www-form-urlencoded"}}, "192.168.1.20",
           "Function=HttpCut");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(ran, std::vector<std::string>{"HttpCut"});
}

TEST_F(HttpTest, BuiltInRowsAndStaticFiles) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;         // null: not checked
    const char* contentType;  // null: not checked
  };
  const Case cases[] = {
      {"GET", "/", 200, "file index.html", "text/html; charset=utf-8"},
      {"GET", "/controller", 200, "file controller.html", nullptr},
      {"GET", "/CONTROLLER", 200, "file controller.html", nullptr},
      {"GET", "/controller.html", 200, "file controller.html", nullptr},
      {"GET", "/Titles/", 200, "file titles.html", nullptr},
      {"GET", "/index", 404, "Not found", nullptr},
      {"GET", "/sub", 404, "Not found", nullptr},
      {"GET", "/sub/inner.txt", 200, "file sub/inner.txt", "text/plain; charset=utf-8"},
      {"GET", "/PHOTO.JPG", 200, nullptr, "image/jpeg"},
      {"GET", "/noext", 200, nullptr, "application/octet-stream"},
      {"GET", "/%00index.html", 404, nullptr, nullptr},
      {"HEAD", "/site.css", 200, nullptr, "text/css; charset=utf-8"},
      {"POST", "/index.html", 405, "Method Not Allowed", nullptr},
      {"POST", "/statejson", 200, nullptr, "application/json"},
      {"GET", "/tallyupdate", 200, "", "text/plain; charset=utf-8"},
      {"GET", "/api/functions", 200, nullptr, "application/json"},
      {"GET", "/livelan/hls/stream.m3u8", 200, "#EXTM3U", "application/vnd.apple.mpegurl"},
      {"GET", "/livelan/hls/sub/seg1.ts", 200, "segment", "video/mp2t"},
      {"GET", "/livelan/hls/..x.ts", 404, "", nullptr},
      {"GET", "/livelan/hls/", 404, "Not found", nullptr},  // no stream file: a static path
      {"GET", "/snapshot.jpg?w=300", 404, "Not found", nullptr},
      {"GET", "/snapshot.jpg?source=Telestrator", 403, nullptr, nullptr},
      {"GET", "/telestrator/draw", 403,
       "Telestrator is disabled (Brivane Settings > Web Controller > Telestrator)", nullptr},
      {"GET", "/telestrator", 403, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto r = call(c.method, c.target);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    if (c.body) {
      EXPECT_EQ(r.body, c.body) << c.target;
    }
    if (c.contentType) {
      EXPECT_EQ(r.header("Content-Type"), c.contentType) << c.target;
    }
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "*") << c.target;
  }
  EXPECT_EQ(get("/livelan/hls/stream.m3u8").header("Cache-Control"), "no-cache");
  EXPECT_EQ(get("/statejson").header("Cache-Control"), "no-store");
  EXPECT_FALSE(get("/site.css").has("Cache-Control"));

  settings.telestrator = true;
  apply();
  EXPECT_EQ(get("/telestrator/draw").status, 405);
  EXPECT_EQ(get("/telestrator").body, "file telestrator.html");
  const auto draw = call("POST", "/telestrator/draw", {}, "192.168.1.20", "{}");
  EXPECT_EQ(draw.header("Content-Type"), "application/json");
}

TEST(HttpSnapshot, WidthRules) {
  using net::HttpServer;
  const std::string w0 = "0", big = "100000", abc = "abc", px = "300px", neg = " -5",
                    huge = "99999999999";
  EXPECT_EQ(HttpServer::snapshotWidth("output", nullptr, "H264 2mbps"), 640);
  EXPECT_EQ(HttpServer::snapshotWidth("Telestrator", nullptr, "H264 2mbps"), 960);
  EXPECT_EQ(HttpServer::snapshotWidth("telestrator", nullptr, "HEVC 6mbps"), 1600);
  EXPECT_EQ(HttpServer::snapshotWidth("telestrator", nullptr, "best"), 1920);
  EXPECT_EQ(HttpServer::snapshotWidth("output", &w0, ""), 16);
  EXPECT_EQ(HttpServer::snapshotWidth("output", &big, ""), 3840);
  EXPECT_EQ(HttpServer::snapshotWidth("output", &abc, ""), 640);
  EXPECT_EQ(HttpServer::snapshotWidth("output", &px, ""), 300);
  EXPECT_EQ(HttpServer::snapshotWidth("output", &neg, ""), 16);
  EXPECT_EQ(HttpServer::snapshotWidth("output", &huge, ""), 640);
}

TEST(HttpMime, Table) {
  using net::http::mimeType;
  EXPECT_STREQ(mimeType("a/PHOTO.JPG"), "image/jpeg");
  EXPECT_STREQ(mimeType("x.WOFF2"), "font/woff2");
  EXPECT_STREQ(mimeType("noext"), "application/octet-stream");
  EXPECT_STREQ(mimeType("/a.b/file"), "application/octet-stream");
  EXPECT_STREQ(mimeType("seg.m4s"), "video/iso.segment");
}

TEST_F(HttpTest, RegisteredRoutes) {
  std::vector<HttpRequest> seen;
  HttpRouteRegistry::add("rundown", [&](const HttpRequest& r) {
    seen.push_back(r);
    return HttpReply{201, "application/x-rundown", "state of " + r.path};
  });
  HttpRouteRegistry::add("scoreboard", [](const HttpRequest&) { return HttpReply{}; });
  HttpRouteRegistry::add("scoreboard", [](const HttpRequest&) {
    return HttpReply{200, "text/plain", "second"};
  });
  HttpRouteRegistry::add("api", [](const HttpRequest&) { return HttpReply{200, "", "taken"}; });

  auto r = get("/Rundown/State?a=1&a=2&Mixed=x");
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, "state of /Rundown/State");
  EXPECT_EQ(r.header("Content-Type"), "application/x-rundown");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, (std::map<std::string, std::string>{{"a", "2"}, {"Mixed", "x"}}));
  get("/rundown/");
  EXPECT_EQ(seen.back().path, "/rundown");
  call("HEAD", "/rundown");
  EXPECT_EQ(seen.back().method, "HEAD");
  call("POST", "/rundown", {}, "192.168.1.20", "payload");
  EXPECT_EQ(seen.back().body, "payload");
  EXPECT_EQ(get("/scoreboard").body, "second");
  EXPECT_EQ(get("/api").header("Content-Type"), "text/xml; charset=utf-8")
      << "built-in rows come first";

  const HttpReply missing = HttpRouteRegistry::dispatch("nothing", {});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.contentType, "text/plain");
  EXPECT_EQ(missing.body, "Not found");

  // A handler that throws is answered 500 with its message.
  HttpRouteRegistry::add(
      "sdi", [](const HttpRequest&) -> HttpReply { throw std::runtime_error("sdi card gone"); });
  r = get("/sdi/state");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "sdi card gone");

  HttpRouteRegistry::freeze();
  EXPECT_FALSE(HttpRouteRegistry::add("late", [](const HttpRequest&) { return HttpReply{}; }));
  EXPECT_EQ(HttpRouteRegistry::map().count("late"), 0u);
}

// What a registered route or an API function changes is its HTTP caller's,
// never the operator's act: the operator's work before it is kept in a
// checkpoint that names the caller.
TEST_F(HttpTest, ARouteAndAFunctionRunAsTheirHttpCaller) {
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  std::vector<EditAuthor> authors;
  const auto rename = [&](const std::string& title) {
    authors.push_back(currentEditAuthor());
    store.update([&](ProductionState& p) { p.inputs.at(0).title = title; }, true);
  };
  HttpRouteRegistry::add("rundown", [&](const HttpRequest&) {
    rename("the route's");
    return HttpReply{200, "text/plain", "done"};
  });
  addFunction("HttpRename", [&](const FunctionCall&) { rename("the function's"); });
  addInput("k1", "the operator's");
  for (const char* target : {"/rundown/rename", "/api?Function=HttpRename"}) {
    resetCheckpoints();
    store.update([](ProductionState& p) { p.inputs.at(0).title = "the operator's"; }, true);
    const std::uint64_t operators = operatorEditRevision();
    EXPECT_EQ(call("POST", target).status, 200) << target;
    EXPECT_EQ(operatorEditRevision(), operators) << target << " is no act of the operator's";
    const std::vector<Checkpoint> kept = listCheckpoints();
    ASSERT_EQ(kept.size(), 1u) << target;
    const json doc = json::parse(checkpointText(kept[0].path).toStdString());
    EXPECT_EQ(checkpointOf(doc)->caller, "http") << target;
    for (const Checkpoint& c : kept) QFile::remove(c.path);
  }
  ASSERT_EQ(authors.size(), 2u);
  for (const EditAuthor& author : authors) EXPECT_EQ(author, EditAuthor::remote(CallOrigin::Http));
  resetCheckpoints();
}
