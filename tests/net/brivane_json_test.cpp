// The aggregate status document on fake feature routes: the deck join, the
// chat trim, the NDI rule, the frozen flag and the generator types.
#include <gtest/gtest.h>

#include "net/api.h"
#include "net/http/route_registry.h"
#include "net_test_env.h"

using namespace brv;

namespace {

struct BrivaneJsonTest : test::NetTest {
  // Builds the document afresh on each call, so a test changes the store or the routes and calls
  // it again. The parse throws on malformed text, which fails the test by itself.
  json doc() { return json::parse(net::api::brivaneJson()); }

  // The handler copies status and body, so it can be called long after this function has returned.
  // The body goes out labelled as JSON even when it isn't, as the "sdi" route below needs.
  static HttpRouteRegistry::Handler answer(int status, std::string body) {
    return [status, body](const HttpRequest&) {
      return HttpReply{status, "application/json", body};
    };
  }
};

// The entries are their own indexes, 0 to entries - 1, so the first one left after a trim tells
// how many were cut from the front.
std::string chat(int entries) {
  json a = json::array();
  for (int i = 0; i < entries; ++i) a.push_back(i);
  return json{{"chat", a}}.dump();
}

}  // namespace

TEST_F(BrivaneJsonTest, FeatureDocumentsThroughTheirRoutes) {
  json d = doc();
  EXPECT_TRUE(d["deck"].is_null()) << "no route registered";
  EXPECT_TRUE(d["replayFly"].is_null());
  EXPECT_EQ(d["app"], "Brivane");
  EXPECT_EQ(d["api"], 1);
  // Counts the top-level keys, so a key added to the document or taken from it has to be matched
  // here.
  EXPECT_EQ(d.size(), 25u);
  EXPECT_EQ(d["busDelay"].size(), 8u);
  for (const char* k : {"A", "B", "C", "D", "E", "F", "G", "M"})
    EXPECT_TRUE(d["busDelay"].contains(k));

  std::map<std::string, std::string> deckPaths;
  HttpRouteRegistry::add("deck", [&](const HttpRequest& r) {
    deckPaths[r.path] = r.method;
    // Labelled as plain text on purpose: the config is still joined in, so the body decides and
    // not the content type.
    if (r.path == "/deck/config") return HttpReply{200, "text/plain", R"({"pages":2})"};
    return HttpReply{200, "application/json", "[1,2]"};  // a state that is no object
  });
  HttpRouteRegistry::add("zoom", answer(200, chat(25)));
  HttpRouteRegistry::add("automation", answer(200, R"({"ducking":{"meters":[1],"on":true}})"));
  // The body is a valid object, so the status alone must turn this one into null.
  HttpRouteRegistry::add("loudness", answer(404, R"({"x":1})"));
  HttpRouteRegistry::add("sdi", answer(200, "not json"));
  // Throws an int, which a catch of std::exception would let through.
  HttpRouteRegistry::add("rundown", [](const HttpRequest&) -> HttpReply { throw 1; });
  // Answers per input: s1 gets an object and s2 an array, which is dropped without leaving a null
  // in the list.
  HttpRouteRegistry::add("scoreboard", [](const HttpRequest& r) {
    const std::string in = r.query.count("input") ? r.query.at("input") : "";
    return HttpReply{200, "", in == "s1" ? R"({"home":3})" : "[]"};
  });
  auto& s1 = addInput("s1", "Score 1");
  s1.type = "Scoreboard";
  auto& s2 = addInput("s2", "Score 2");
  s2.type = "Scoreboard";

  d = doc();
  EXPECT_EQ(d["deck"], json::parse(R"({"pages":2})")) << "a state that is no object is left out";
  EXPECT_EQ(deckPaths,
            (std::map<std::string, std::string>{{"/deck/config", "GET"}, {"/deck/state", "GET"}}));
  ASSERT_EQ(d["zoom"]["chat"].size(), 20u);
  // 25 entries run from 0 to 24; cutting 5 leaves 5 to 24.
  EXPECT_EQ(d["zoom"]["chat"][0], 5) << "the last 20 stay";
  EXPECT_EQ(d["automation"], json::parse(R"({"ducking":{"on":true}})"));
  EXPECT_TRUE(d["loudness"].is_null());
  EXPECT_TRUE(d["sdi"].is_null());
  EXPECT_TRUE(d["rundown"].is_null());
  EXPECT_EQ(d["scoreboards"], json::parse(R"([{"home":3}])"));

  // Adding under a name already in use replaces the earlier handler, so deckPaths is no longer
  // written from here on.
  HttpRouteRegistry::add("deck", [](const HttpRequest& r) {
    return HttpReply{200, "", r.path == "/deck/config" ? R"({"pages":2})" : R"({"page":1})"};
  });
  // Exactly at the limit: nothing is cut, and entry 0 is still first.
  HttpRouteRegistry::add("zoom", answer(200, chat(20)));
  d = doc();
  EXPECT_EQ(d["deck"], json::parse(R"({"pages":2,"state":{"page":1}})"));
  EXPECT_EQ(d["zoom"]["chat"].size(), 20u);
  EXPECT_EQ(d["zoom"]["chat"][0], 0);
}

TEST_F(BrivaneJsonTest, OutputsFlagsAndGenerators) {
  store.settings.outputs.slots.resize(10);
  store.settings.outputs.slots[8].ndi = true;  // the ninth slot is not looked at
  EXPECT_FALSE(doc()["outputs"]["ndi"]);
  store.settings.outputs.slots[0].ndi = true;
  EXPECT_TRUE(doc()["outputs"]["ndi"]);
  // Slot 0 still asks for NDI here, so the off status overrides the setting.
  store.production.outputStatus.ndiOff = true;
  EXPECT_FALSE(doc()["outputs"]["ndi"]);
  store.settings.outputs.cameraOmt = true;
  EXPECT_TRUE(doc()["outputs"]["omt"]);
  // A stream that lost its connection is still on, and says it retries.
  store.production.outputStatus.streaming[1] = true;
  store.production.outputStatus.streamingDown[1] = true;
  EXPECT_EQ(doc()["outputs"]["streaming"], json::parse("[false,true,false,false,false]"));
  EXPECT_EQ(doc()["outputs"]["streamingReconnecting"],
            json::parse("[false,true,false,false,false]"));

  auto& image = addInput("img", "Still");
  image.type = "Image";
  image.source.params = json{{"freezeFrame", true}};
  store.production.preview = "img";
  EXPECT_FALSE(doc()["frozen"]) << "in preview only";
  store.production.active = "img";
  EXPECT_TRUE(doc()["frozen"]);
  // A parameter that is not a boolean reads as not frozen, never a failure.
  store.input("img")->source.params = json{{"freezeFrame", "yes"}};
  EXPECT_FALSE(doc()["frozen"]);

  // Differs from the next input's type only in case, and must not be listed.
  auto& lower = addInput("c1", "clock lower");
  lower.type = "clock";
  auto& clock = addInput("c2", "Clock");
  clock.type = "Clock";
  const json generators = doc()["generators"];
  ASSERT_EQ(generators.size(), 1u);
  EXPECT_EQ(generators[0]["key"], "c2");
  // No params were set on this input, and it still reports an empty object, not null.
  EXPECT_EQ(generators[0]["params"], json::object());

  // Text that is not valid UTF-8 is replaced, never a failure.
  store.input("c2")->title = "bad \xff title";
  // The single byte 0xFF becomes U+FFFD, three bytes in UTF-8, and the text around it is kept.
  EXPECT_EQ(doc()["generators"][0]["title"], "bad \xEF\xBF\xBD title");
}
