/*
 * Answers HTTP requests for the scoreboard by path: the built-in page, a state document, or an
 * action that runs a named function. Both JSON endpoints first settle which scoreboard is meant,
 * the state leniently and the action strictly. An action then goes through the engine's function
 * table as a remote call and answers with the state read after it ran.
 */
#include "show/scoreboard/score_web.h"


#include "app/store.h"
#include "engine/engine.h"
#include "show/scoreboard/score_state.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/score_functions.h"
#include "show/scoreboard/web_support.h"
#include "state/function_call.h"
#include "state/json_map.h"

namespace brv::scoreboard {

namespace {

constexpr const char* kType = "Scoreboard";
constexpr const char* kJson = "application/json";

// The scoreboard a request names: its "input" as a key, then as a number,
// key or title; an input of another type, or (unless strict) one that does
// not exist, falls back to the first scoreboard. Empty, with `error` set,
// when there is none.
std::string routeInput(const HttpRequest& request, bool strict, std::string* error) {
  const std::string* wanted = queryParam(request, "input");
  if (wanted && !wanted->empty()) {
    InputState* in = Store::get().input(*wanted);
    if (!in) in = Store::get().resolve(*wanted);
    if (in && in->type == kType) return in->key;
    if (!in && strict) {
      *error = "Input not found";
      return {};
    }
  }
  std::string first = firstInputOfType(kType);
  if (first.empty()) *error = std::string("No ") + kType + " input";
  return first;
}

// Having no scoreboard is still a 200 reply: the state is null, the error says why, and the list
// of inputs is empty.
HttpReply stateReply(const HttpRequest& request) {
  json inputs = json::array();
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.type == kType)
      inputs.push_back({{"key", in.key}, {"number", in.number}, {"title", in.title}});
  json doc{{"inputs", std::move(inputs)}};
  std::string error;
  const std::string key = routeInput(request, false, &error);
  doc["state"] = key.empty() ? json(nullptr) : scoreboardStateJson(key);
  if (!error.empty()) doc["error"] = error;
  return {200, kJson, compactJson(doc)};
}

HttpReply failed(int status, const std::string& error) {
  return {status, kJson, compactJson(json{{"ok", false}, {"error", error}})};
}

HttpReply actionReply(const HttpRequest& request) {
  std::string error;
  const std::string key = routeInput(request, true, &error);
  if (key.empty()) return failed(404, error);
  const std::string* fn = queryParam(request, "fn");
  if (!fn || fn->empty()) return failed(400, "Missing fn");
  // The prefix may be left out: "HomeAdd" becomes "ScoreboardHomeAdd", while a name that already
  // starts with it, in upper or lower case, passes unchanged.
  const std::string name = lowerAscii(*fn).rfind("scoreboard", 0) == 0 ? *fn : kType + *fn;
  FunctionCall call = makeCall(name, key);
  if (const std::string* value = queryParam(request, "value")) call.set("Value", *value);
  Engine* engine = scoreEngine();
  if (!engine) return failed(400, "Not running");
  // A remote call: the hidden "__" functions stay unknown to it.
  if (!engine->functions().tryExecute(call, &error, CallOrigin::Http)) return failed(400, error);
  // The state is built after the function has run, so the caller sees the result without a second
  // request.
  return {200, kJson, compactJson(json{{"ok", true}, {"state", scoreboardStateJson(key)}})};
}

}  // namespace

HttpReply scoreboardRoute(const HttpRequest& request) {
  const std::size_t prefix = 11;  // "/scoreboard"
  // Cuts the prefix off and lowers the case, so "/scoreboard/State" is found too. A bare
  // "/scoreboard" leaves an empty rest, which means the page.
  const std::string rest = request.path.size() > prefix ? lowerAscii(request.path.substr(prefix)) : "";
  if (rest.empty() || rest == "/index.html") {
    if (request.method != "GET" && request.method != "HEAD")
      return {405, "text/plain", "Method Not Allowed"};
    return {200, "text/html; charset=utf-8", builtInPage(QStringLiteral(":/web/scoreboard/index.html"))};
  }
  if (rest == "/state") return stateReply(request);
  if (rest == "/action") {
    // Actions change the game, so a plain GET, which a browser may repeat or fetch ahead, is
    // refused.
    if (request.method != "POST") return failed(405, "Use POST");
    return actionReply(request);
  }
  return {404, "text/plain", "Not found"};
}

}  // namespace brv::scoreboard
