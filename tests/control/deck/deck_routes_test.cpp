/*
 * Sends requests straight to deckRoute(), without a server or socket, and compares status, content
 * type and body. Behind the routes stands the same Deck that DeckRig starts, so a press runs real
 * actions and the probe calls show what was run. Pages and buttons count from 1 in a request and
 * from 0 in the deck's data. The last test covers the integer reader by itself.
 */
#include <gtest/gtest.h>

#include "control/deck/deck_fixture.h"
#include "control/deck/deck_numbers.h"
#include "control/deck/deck_routes.h"

namespace brv::test {
namespace {

using nlohmann::json;

// Builds the bare request; the query is passed as separate values, so nothing here tests the
// splitting or decoding of a URL.
HttpReply ask(const std::string& method, const std::string& path, std::map<std::string, std::string> query = {}) {
  HttpRequest request;
  request.method = method;
  request.path = path;
  request.query = std::move(query);
  return deckRoute(request);
}

TEST(DeckRoutes, RouteTable) {
  DeckRig rig;
  Deck& deck = rig.deck();
  // Index 6 in the data is button 7 in a request, and index 7 is button 8.
  deck.data.pages[0].buttons[6].actions = {deckAction("DeckProbe", 0, "", "cut")};
  deck.data.pages[0].buttons[7].actions = {deckAction("DeckProbeFail")};
  // The page is added without buttons; save() fills it to 1 × 2, which is why its tally has two
  // entries further down.
  deck.data.pages.push_back(DeckPage{"Two", 1, 2, {}});
  deck.save();

  struct Case {
    std::string method, path;
    std::map<std::string, std::string> query;
    int status;
    std::string body;  // exact, or empty to skip
    const char* type;
  };
  const char* kJson = "application/json";
  // The rows run in order on one deck. Paths fold letters but query keys do not, so "Index" counts
  // as missing. The row with "7x" reads 7 from the leading digits, and its page number is too
  // large for an int, so the current page is used and button 7 runs. Button 17 exists but is
  // empty, hence 400 and not 404. A failing action still answers 200, with ok false and the error
  // text in the body.
  const Case cases[] = {
      {"POST", "/deck", {}, 405, "Method Not Allowed", "text/plain"},
      {"GET", "/deck/nothing", {}, 404, "Not found", "text/plain"},
      {"GET", "/deck/press", {{"page", "1"}, {"index", "7"}}, 405, R"({"errors":["Use POST"],"ok":false})", kJson},
      {"POST", "/deck/press", {{"page", "1"}}, 404, R"({"errors":["No such button"],"ok":false})", kJson},
      {"POST", "/deck/press", {{"index", "-1"}}, 404, R"({"errors":["No such button"],"ok":false})", kJson},
      {"POST", "/deck/press", {{"index", "abc"}}, 404, R"({"errors":["No such button"],"ok":false})", kJson},
      {"POST", "/deck/press", {{"index", "99"}}, 404, R"({"errors":["No such button"],"ok":false})", kJson},
      {"POST", "/deck/press", {{"Index", "7"}}, 404, R"({"errors":["No such button"],"ok":false})", kJson},
      {"POST", "/deck/press", {{"index", "17"}}, 400, R"({"errors":["This button is empty"],"ok":false})", kJson},
      {"POST", "/DECK/Press", {{"page", "99999999999999999999"}, {"index", "7x"}}, 200, R"({"errors":[],"ok":true})", kJson},
      {"POST", "/deck/press", {{"page", "1"}, {"index", "8"}}, 200,
       R"({"errors":["DeckProbeFail: probe failed"],"ok":false})", kJson},
      {"GET", "/deck/state", {{"page", "0"}}, 404, R"({"error":"No such page"})", kJson},
      {"GET", "/deck/state", {{"page", "3"}}, 404, R"({"error":"No such page"})", kJson},
      {"GET", "/deck/page", {{"page", "2"}}, 405, R"({"errors":["Use POST"],"ok":false})", kJson},
      {"POST", "/deck/page", {}, 404, R"({"errors":["No such page"],"ok":false})", kJson},
      {"POST", "/deck/page", {{"page", "3"}}, 404, R"({"errors":["No such page"],"ok":false})", kJson},
  };
  for (const Case& c : cases) {
    const HttpReply r = ask(c.method, c.path, c.query);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.contentType, c.type) << c.path;
    if (!c.body.empty()) {
      EXPECT_EQ(r.body, c.body) << c.method << " " << c.path;
    }
  }
  // Of all the rows one reaches DeckProbe. The GET on the same button is refused before anything
  // runs, and DeckProbeFail throws without recording a call.
  ASSERT_EQ(deckProbeCalls().size(), 1u);
  EXPECT_EQ(deckProbeCalls()[0].value, "cut");

  for (const char* path : {"/deck", "/DECK/INDEX.HTML"}) {
    const HttpReply page = ask("GET", path);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<title>Button Deck - Brivane</title>"), std::string::npos);
    EXPECT_EQ(ask("HEAD", path).status, 200);
  }

  // The configuration to any method; the state of the current page by
  // default and when the page is a word.
  EXPECT_EQ(json::parse(ask("DELETE", "/deck/Config").body), deck.configJson());
  EXPECT_EQ(json::parse(ask("GET", "/deck/state", {{"page", "word"}}).body)["tally"].size(), 18u);
  EXPECT_EQ(json::parse(ask("GET", "/deck/state", {{"page", "2"}}).body)["tally"].size(), 2u);

  // The blank before the 2 is skipped, and page 2 of the request becomes index 1 in the deck.
  const HttpReply chosen = ask("POST", "/deck/page", {{"page", " 2"}});
  EXPECT_EQ(chosen.status, 200);
  EXPECT_EQ(chosen.body, R"({"ok":true})");
  EXPECT_EQ(deck.data.page, 1);
  const json state = json::parse(ask("GET", "/deck/state").body);
  EXPECT_EQ(state["page"], 2);
  EXPECT_EQ(state["tally"].size(), 2u);
}

// Reads leading blanks, a sign and digits and ignores what follows, so "+7abc" is 7. Without a
// digit, or outside the int range, there is no value: 2147483647 is read, 2147483648 is not, and
// it is not clamped either.
TEST(DeckRoutes, IntegerReading) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"12", 12}, {"  -3", -3}, {"+7abc", 7}, {"abc", std::nullopt}, {"", std::nullopt},
      {"-", std::nullopt}, {"2147483647", 2147483647}, {"2147483648", std::nullopt},
      {"-2147483648", -2147483647 - 1}, {"99999999999999999999", std::nullopt}};
  for (const auto& [text, value] : cases) EXPECT_EQ(readDeckInt(text), value) << text;
  // With the second argument true, text after the digits makes the whole value unreadable, even a
  // single blank.
  EXPECT_EQ(readDeckInt("3 ", true), std::nullopt);
  EXPECT_EQ(readDeckInt("3", true), 3);
}

}  // namespace
}  // namespace brv::test
