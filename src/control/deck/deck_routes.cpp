/*
 * Answers the deck's HTTP requests by comparing the lower-cased path with fixed paths and calling
 * the shared Deck. Page and button numbers are 1-based in requests and 0-based in the model, so
 * the handlers check the range first and then subtract one. Pressing a button and changing the
 * page have effects and therefore demand POST.
 */
#include "control/deck/deck_routes.h"

#include <QFile>
#include <cctype>

#include "app/paths.h"
#include "control/deck/deck.h"
#include "control/deck/deck_numbers.h"

namespace brv {

using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json";

HttpReply jsonReply(int status, const json& body) { return {status, kJson, Deck::compact(body)}; }

HttpReply failure(int status, const char* text) {
  return jsonReply(status, json{{"ok", false}, {"errors", json::array({text})}});
}

// The web deck page, read once.
const std::string& deckPage() {
  // Filled on the first request and kept for the life of the process, so an edited file shows up
  // only after a restart; an empty result is kept too.
  static const std::string text = [] {
    QFile file(Paths::resources() + QStringLiteral("/web/deck/index.html"));
    std::string page;
    if (file.open(QIODevice::ReadOnly)) page = file.readAll().toStdString();
    if (page.empty()) qWarning("the web deck page is missing");
    return page;
  }();
  return text;
}

// An integer query value; `fallback` when absent or not a number.
int queryInt(const HttpRequest& request, const char* name, int fallback) {
  const auto it = request.query.find(name);
  if (it == request.query.end()) return fallback;
  // Trailing text is tolerated: "2x" gives 2, while "x2" gives the fallback.
  return readDeckInt(it->second).value_or(fallback);
}

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

HttpReply deckRoute(const HttpRequest& request) {
  Deck& deck = Deck::get();
  deck.page(0);
  const std::string path = lowerAscii(request.path);
  const int pages = static_cast<int>(deck.data.pages.size());
  const int current = deck.data.page + 1;

  if (path == "/deck" || path == "/deck/index.html") {
    if (request.method != "GET" && request.method != "HEAD") return {405, "text/plain", "Method Not Allowed"};
    return {200, "text/html; charset=utf-8", deckPage()};
  }
  if (path == "/deck/config") return jsonReply(200, deck.configJson());
  if (path == "/deck/state") {
    const int p = queryInt(request, "page", current);
    if (p < 1 || p > pages) return jsonReply(404, json{{"error", "No such page"}});
    return {200, kJson, deck.stateText(p - 1)};
  }
  if (path == "/deck/press") {
    if (request.method != "POST") return failure(405, "Use POST");
    const int p = queryInt(request, "page", current);
    // A missing index becomes 0 and ends as a 404, whereas a missing page means the deck's current
    // one.
    const int i = queryInt(request, "index", 0);
    // Both are 1-based; 0 and below name no button.
    const DeckButton* b = p >= 1 && i >= 1 ? deck.button(p - 1, i - 1) : nullptr;
    if (!b) return failure(404, "No such button");
    if (b->empty()) return failure(400, "This button is empty");
    // Failed actions still give status 200, with ok false. The list covers the actions run before
    // the first delay, since later ones run after this reply.
    const std::vector<std::string> errors = deck.press(p - 1, i - 1);
    return jsonReply(200, json{{"ok", errors.empty()}, {"errors", errors}});
  }
  if (path == "/deck/page") {
    if (request.method != "POST") return failure(405, "Use POST");
    const int p = queryInt(request, "page", 0);
    if (p < 1 || p > pages) return failure(404, "No such page");
    deck.setPage(p - 1);
    return jsonReply(200, json{{"ok", true}});
  }
  return {404, "text/plain", "Not found"};
}

}  // namespace brv
