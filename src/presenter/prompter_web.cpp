/*
 * Answers the teleprompter's HTTP requests: two built-in pages, a JSON state to read and an action
 * to post. The route strips the path prefix, checks the method where it matters and hands over to
 * the state or action reply. Both find their teleprompter through the same lookup, and actions
 * then run through the engine's function table as remote calls.
 */
#include "presenter/prompter_web.h"

#include <QFile>
#include <algorithm>
#include <cctype>

#include "app/store.h"
#include "engine/engine.h"
#include "presenter/prompter_functions.h"
#include "presenter/prompter_state.h"
#include "presenter/score_store.h"
#include "state/function_call.h"
#include "state/json_map.h"

namespace brv::presenter {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";

std::string dump(const json& value) {
  // Invalid UTF-8 in a title or text is replaced rather than making dump throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A page built into the program, read once.
const std::string& page(const char* name) {
  // Map nodes don't move on insertion, so returned references stay valid. A page that can't be
  // read is cached as empty text, and its warning appears once.
  static std::map<std::string, std::string> pages;
  auto it = pages.find(name);
  if (it == pages.end()) {
    QFile file(QStringLiteral(":/web/prompter/") + QLatin1String(name));
    std::string text;
    if (file.open(QIODevice::ReadOnly)) text = file.readAll().toStdString();
    if (text.empty()) qWarning("prompter page %s is missing", name);
    it = pages.emplace(name, std::move(text)).first;
  }
  return it->second;
}

// Null means the parameter is absent; one given without a value yields a pointer to an empty
// string.
const std::string* param(const HttpRequest& request, const char* name) {
  const auto it = request.query.find(name);
  return it == request.query.end() ? nullptr : &it->second;
}

// The teleprompter a request names; throws nothing, reports through `error`.
std::string resolve(const HttpRequest& request, bool strict, std::string* error) {
  const std::string* wanted = param(request, "input");
  if (wanted && !wanted->empty()) {
    // An exact key is tried before the store's looser lookup. When neither finds an input, strict
    // callers get an error, while others fall through to the first teleprompter.
    InputState* in = Store::get().input(*wanted);
    if (!in) in = Store::get().resolve(*wanted);
    if (in && in->type == "Teleprompter") return in->key;
    if (!in && strict) {
      *error = "Input not found";
      return {};
    }
  }
  std::string first = firstInputOfType("Teleprompter");
  if (first.empty()) *error = "No Teleprompter input";
  return first;
}

HttpReply stateReply(const HttpRequest& request) {
  json inputs = json::array();
  for (const InputState& in : Store::get().production.inputs)
    if (in.type == "Teleprompter")
      inputs.push_back({{"key", in.key}, {"number", in.number}, {"title", in.title}});
  json doc{{"inputs", std::move(inputs)}};
  std::string error;
  // Not strict, so a page naming an input that no longer exists still gets a state. With no
  // teleprompter at all the reply remains 200, with a null state and the error beside the list.
  const std::string key = resolve(request, false, &error);
  if (key.empty()) {
    doc["state"] = nullptr;
    doc["error"] = error;
  } else {
    const std::string* full = param(request, "full");
    // Any value but "0" asks for the full state, even an empty one.
    doc["state"] = prompterStateJson(key, full && *full != "0");
  }
  return {200, kJson, dump(doc)};
}

HttpReply actionReply(const HttpRequest& request) {
  std::string error;
  // Strict, so an action meant for an unknown input doesn't move another prompter.
  const std::string key = resolve(request, true, &error);
  if (key.empty()) return {404, kJson, dump(json{{"ok", false}, {"error", error}})};
  const std::string* fn = param(request, "fn");
  if (!fn || fn->empty()) return {400, kJson, dump(json{{"ok", false}, {"error", "Missing fn"}})};
  // The prefix is optional and matched without regard to case: "Start" becomes "PrompterStart",
  // while "prompterStart" is passed on as written.
  const std::string name = lower(*fn).rfind("prompter", 0) == 0 ? *fn : "Prompter" + *fn;
  FunctionCall call = makeCall(name, key);
  if (const std::string* value = param(request, "value")) call.set("Value", *value);
  Engine* engine = prompterEngine();
  if (!engine) return {400, kJson, dump(json{{"ok", false}, {"error", "Not running"}})};
  if (!engine->functions().tryExecute(call, &error, CallOrigin::Remote))
    return {400, kJson, dump(json{{"ok", false}, {"error", error}})};
  // The new state comes back with the result, sparing the caller a second request.
  return {200, kJson, dump(json{{"ok", true}, {"state", prompterStateJson(key, false)}})};
}

}  // namespace

HttpReply prompterRoute(const HttpRequest& request) {
  // The first 9 characters are the route's prefix, so a path of 14 characters ending in "/view"
  // leaves "/view". A path of 9 or fewer leaves nothing and selects the controller page.
  const std::string sub = request.path.size() > 9 ? lower(request.path.substr(9)) : std::string();
  const bool read = request.method == "GET" || request.method == "HEAD";
  if (sub.empty() || sub == "/view") {
    if (!read) return {405, "text/plain", "Method Not Allowed"};
    return {200, kHtml, page(sub.empty() ? "controller.html" : "view.html")};
  }
  if (sub == "/state") return stateReply(request);
  if (sub == "/action") {
    if (request.method != "POST")
      return {405, kJson, dump(json{{"ok", false}, {"error", "Use POST"}})};
    return actionReply(request);
  }
  return {404, "text/plain", "Not found"};
}

}  // namespace brv::presenter
