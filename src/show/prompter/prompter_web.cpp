/*
 * Serves the teleprompter over HTTP by turning one request into one reply. prompterRoute picks a
 * page or an endpoint from the sub-path and method, and both endpoints first ask resolve which
 * input the request means. A state read falls back to the first teleprompter when the named input
 * is unknown, while an action refuses, so a command with a stale name doesn't move a different
 * prompter. Nothing is kept here between requests; inputs come from the Store and actions run
 * through the engine.
 */
#include "show/prompter/prompter_web.h"


#include "app/store.h"
#include "engine/engine.h"
#include "show/prompter/prompter_functions.h"
#include "show/prompter/prompter_state.h"
#include "show/scoreboard/score_store.h"
#include "show/scoreboard/web_support.h"
#include "state/function_call.h"
#include "state/json_map.h"

namespace brv::prompter {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";

// The teleprompter a request names; throws nothing, reports through `error`.
std::string resolve(const HttpRequest& request, bool strict, std::string* error) {
  const std::string* wanted = scoreboard::queryParam(request, "input");
  if (wanted && !wanted->empty()) {
    InputState* in = Store::get().input(*wanted);
    if (!in) in = Store::get().resolve(*wanted);
    if (in && in->type == "Teleprompter") return in->key;
    if (!in && strict) {
      *error = "Input not found";
      return {};
    }
  }
  // An empty result comes with `error` filled in, so callers test the key alone.
  std::string first = scoreboard::firstInputOfType("Teleprompter");
  if (first.empty()) *error = "No Teleprompter input";
  return first;
}

HttpReply stateReply(const HttpRequest& request) {
  json inputs = json::array();
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.type == "Teleprompter")
      inputs.push_back({{"key", in.key}, {"number", in.number}, {"title", in.title}});
  json doc{{"inputs", std::move(inputs)}};
  std::string error;
  const std::string key = resolve(request, false, &error);
  if (key.empty()) {
    // Still a 200 reply: the list of inputs is valid even when there is no state to show.
    doc["state"] = nullptr;
    doc["error"] = error;
  } else {
    // A missing "full" or "full=0" asks for the short state; other values, even an empty one, ask
    // for the full one.
    const std::string* full = scoreboard::queryParam(request, "full");
    doc["state"] = prompterStateJson(key, full && *full != "0");
  }
  return {200, kJson, scoreboard::compactJson(doc)};
}

HttpReply actionReply(const HttpRequest& request) {
  std::string error;
  const std::string key = resolve(request, true, &error);
  if (key.empty())
    return {404, kJson, scoreboard::compactJson(json{{"ok", false}, {"error", error}})};
  const std::string* fn = scoreboard::queryParam(request, "fn");
  if (!fn || fn->empty())
    return {400, kJson, scoreboard::compactJson(json{{"ok", false}, {"error", "Missing fn"}})};
  // The prefix is optional and matched without regard to case: "Top" becomes "PrompterTop", while
  // "prompterTop" passes unchanged. A name from elsewhere, such as "Cut", turns into "PrompterCut"
  // and so can't reach a function outside this family.
  const std::string name =
      scoreboard::lowerAscii(*fn).rfind("prompter", 0) == 0 ? *fn : "Prompter" + *fn;
  FunctionCall call = makeCall(name, key);
  if (const std::string* value = scoreboard::queryParam(request, "value"))
    call.set("Value", *value);
  Engine* engine = prompterEngine();
  if (!engine)
    return {400, kJson, scoreboard::compactJson(json{{"ok", false}, {"error", "Not running"}})};
  if (!engine->functions().tryExecute(call, &error, CallOrigin::Http))
    return {400, kJson, scoreboard::compactJson(json{{"ok", false}, {"error", error}})};
  // The state is read after the function has run, so the caller sees its effect without a second
  // request.
  return {200, kJson,
          scoreboard::compactJson(json{{"ok", true}, {"state", prompterStateJson(key, false)}})};
}

}  // namespace

HttpReply prompterRoute(const HttpRequest& request) {
  // 9 is the length of "/prompter": "/prompter/State" leaves "/state", and a bare "/prompter"
  // leaves an empty string, which selects the controller page.
  const std::string sub =
      request.path.size() > 9 ? scoreboard::lowerAscii(request.path.substr(9)) : std::string();
  const bool read = request.method == "GET" || request.method == "HEAD";
  if (sub.empty() || sub == "/view") {
    if (!read) return {405, "text/plain", "Method Not Allowed"};
    return {200, kHtml,
            scoreboard::builtInPage(sub.empty() ? QStringLiteral(":/web/prompter/controller.html")
                                                : QStringLiteral(":/web/prompter/view.html"))};
  }
  if (sub == "/state") return stateReply(request);
  if (sub == "/action") {
    if (request.method != "POST")
      return {405, kJson, scoreboard::compactJson(json{{"ok", false}, {"error", "Use POST"}})};
    return actionReply(request);
  }
  return {404, "text/plain", "Not found"};
}

}  // namespace brv::prompter
