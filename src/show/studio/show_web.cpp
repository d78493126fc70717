// The "clock" and "rundown" routes of the web server.
#include "show/studio/show_web.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cctype>

#include "app/module_ext.h"
#include "app/paths.h"
#include "app/store.h"
#include "engine/engine.h"
#include "net/http/route_registry.h"
#include "show/rundown/rundown.h"
#include "show/schedule/scheduler.h"
#include "state/function_call.h"

namespace brv::show {

using nlohmann::json;

namespace {

// The charset is spelt out because both the JSON and the pages are sent as UTF-8 bytes.
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

// Compact, keys sorted (the object's own order), invalid UTF-8 replaced.
std::string dumpJson(const json& value) {
  // The default error handler throws on invalid UTF-8, so a single bad byte in a segment name or
  // event label would cost the whole reply. With replace, that byte becomes U+FFFD and the rest is
  // still served.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A page of the web folder, read once.
const std::string& page(const char* name) {
  // The map lives as long as the process, and a std::map never moves its entries, so the reference
  // returned below stays valid while other pages are added. A changed page file shows up after a
  // restart.
  static std::map<std::string, std::string> pages;
  auto it = pages.find(name);
  if (it == pages.end()) {
    QFile file(Paths::resources() + QStringLiteral("/web/show/") + QLatin1String(name));
    std::string text;
    if (file.open(QIODevice::ReadOnly)) text = file.readAll().toStdString();
    if (text.empty()) qWarning("show page %s is missing", name);
    // An empty text is stored as well, so the file is tried and the warning printed once for each
    // name.
    it = pages.emplace(name, std::move(text)).first;
  }
  return it->second;
}

HttpReply notFound() { return {404, "text/plain", "Not found"}; }

// Sub-path to function name, with several spellings for some functions. Keys must be lower case,
// because routeSubPath lowers the path before the lookup.
const std::map<std::string, std::string>& rundownCommands() {
  static const std::map<std::string, std::string> commands{
      {"next", "RundownNext"},   {"go", "RundownNext"},     {"previous", "RundownPrevious"},
      {"prev", "RundownPrevious"}, {"start", "RundownStart"}, {"stop", "RundownStop"},
      {"startstop", "RundownStartStop"}, {"reset", "RundownReset"}, {"select", "RundownSelect"},
      {"addtime", "RundownAddTime"}};
  return commands;
}

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// For "/Rundown/Next/" and "rundown" the lowered path matches at 0, the rest from position 8 is
// "/next/", and trimming the slashes leaves "next". The prefix must be passed in lower case, since
// it is compared with the lowered path as it is.
std::string routeSubPath(const std::string& path, const std::string& prefix) {
  const std::string p = lower(path);
  const std::size_t at = p.find("/" + prefix);
  if (at == std::string::npos) return {};
  std::string rest = p.substr(at + prefix.size() + 1);
  const std::size_t first = rest.find_first_not_of('/');
  if (first == std::string::npos) return {};
  const std::size_t last = rest.find_last_not_of('/');
  return rest.substr(first, last - first + 1);
}

json clockStateJson() {
  Scheduler& scheduler = Scheduler::get();
  // One reading of the scheduler's clock serves every time below, so "now", "in" and the same-day
  // test agree with each other. Epoch times are in milliseconds, while the "tz" offset is in
  // seconds.
  const QDateTime now = scheduler.wallNow();
  const OutputStatus& s = Store::get().production.outputStatus;
  const bool streaming = std::any_of(s.streaming.begin(), s.streaming.end(), [](bool b) { return b; });
  json state{{"now", now.toMSecsSinceEpoch()},
             {"tz", now.offsetFromUtc()},
             {"recording", s.recording},
             {"recordingStart", s.recordingStart},
             {"streaming", streaming},
             {"streamingStart", s.streamingStart},
             {"onAir", s.recording || streaming},
             {"schedulerEnabled", scheduler.data.enabled}};
  const auto [index, at] = scheduler.next();
  // Both parts are checked before the event is indexed; without a usable next event the key is
  // still sent, as null.
  if (index >= 0 && at.isValid()) {
    const SchedEvent& e = scheduler.data.events[index];
    // A fixed English locale keeps the weekday the same whatever the machine's language.
    const QLocale english(QLocale::English);
    const QString atText = at.date() == now.date() ? english.toString(at, QStringLiteral("HH:mm:ss"))
                                                   : english.toString(at, QStringLiteral("ddd HH:mm:ss"));
    state["next"] = json{{"label", Scheduler::label(e).toStdString()},
                         {"at", at.toMSecsSinceEpoch()},
                         {"in", now.msecsTo(at)},
                         {"atText", atText.toStdString()},
                         {"function", e.function}};
  } else {
    state["next"] = nullptr;
  }
  const json style = settingsExt("studioClock");
  // A missing or malformed setting becomes an empty object, so the page can read fields from it
  // without a null check.
  state["style"] = style.is_object() ? style : json::object();
  return state;
}

HttpReply clockRoute(const HttpRequest& request) {
  const std::string sub = routeSubPath(request.path, "clock");
  if (sub.empty() || sub == "index.html") return {200, kHtml, page("clock.html")};
  if (sub == "state") return {200, kJson, dumpJson(clockStateJson())};
  return notFound();
}

HttpReply rundownRoute(const HttpRequest& request) {
  const std::string sub = routeSubPath(request.path, "rundown");
  if (sub.empty() || sub == "index.html") return {200, kHtml, page("rundown.html")};
  if (sub == "state") return {200, kJson, dumpJson(Rundown::get().stateJson())};
  // The name is looked up before the method is checked: an unknown command gives 404 for any
  // method, a known one 405 unless it is a POST.
  const auto command = rundownCommands().find(sub);
  if (command == rundownCommands().end()) return notFound();
  // Commands change the show: they run on POST only, so a link or a
  // prefetch cannot move the rundown.
  if (request.method != "POST") return {405, "text/plain", "Method Not Allowed: use POST"};
  std::string value;
  // The parameter name matches in any case and the first match wins. Without one the value stays
  // empty and is passed on like that.
  for (const auto& [name, v] : request.query)
    if (lower(name) == "value") {
      value = v;
      break;
    }
  // The engine pointer may be null, so it is tested before use; the caller then gets a JSON error
  // instead of a state.
  Engine* engine = Rundown::get().engine();
  if (!engine) return {400, kJson, dumpJson(json{{"error", "Not running"}})};
  std::string error;
  // The call is marked with the Http origin, so it counts as a web caller's and not as the
  // operator's. A refusal comes back as the error text with status 400.
  if (!engine->functions().tryExecute(makeCall(command->second, {}, value), &error,
                                      CallOrigin::Http))
    return {400, kJson, dumpJson(json{{"error", error}})};
  // The state is read again after the call, so the page can redraw from this reply without a
  // second request.
  return {200, kJson, dumpJson(Rundown::get().stateJson())};
}

void registerWeb() {
  HttpRouteRegistry::add("clock", &clockRoute);
  HttpRouteRegistry::add("rundown", &rundownRoute);
}

}  // namespace brv::show
