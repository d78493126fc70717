#include "control/automation/web/automation_web.h"
#include "state/json_reader.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include "app/later_answer.h"
#include "app/paths.h"
#include "app/wayback/room.h"
#include "control/automation/autodirector/auto_director.h"
#include "control/automation/automation_common.h"
#include "control/automation/ducking/ducker.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/macros/macro_secrets.h"
#include "control/automation/macros/macro_store.h"
#include "control/automation/watchdog/monitor.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"

namespace brv::automation {

using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json";

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

HttpReply jsonReply(int status, const json& body) { return {status, kJson, compact(body)}; }

const std::string& page() {
  static std::string text;
  static bool read = false;
  if (!read) {
    QFile file(Paths::resources() + QStringLiteral("/web/automation/index.html"));
    if (file.open(QIODevice::ReadOnly)) text = file.readAll().toStdString();
    if (text.empty()) qWarning("the automation page is missing");
    read = true;
  }
  return text;
}

bool automationFamily(const std::string& name) {
  for (const char* prefix : {"AutoDirector", "Ducking", "SignalMonitor", "Macro"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// The steps of an uploaded document that a remote caller may not store:
// each would run later as the operator's own call.
std::vector<std::string> refusedSteps(const json& document) {
  std::vector<std::string> refused;
  json list;
  if (document.is_object() && document.contains("macros") && document["macros"].is_array()) list = document["macros"];
  else if (document.is_object() && document.contains("steps")) list = json::array({document});
  else if (document.is_array()) list = document;
  for (const json& macro : list) {
    if (!macro.is_object() || !macro.contains("steps") || !macro["steps"].is_array()) continue;
    for (const json& step : macro["steps"]) {
      if (!step.is_object() || !step.contains("fn") || !step["fn"].is_string()) continue;
      const std::string fn = canonicalFunction(step["fn"].get<std::string>());
      const FunctionDef* def = findFunction(fn);
      if (fn.rfind("__", 0) == 0 || (def && def->localOnly)) refused.push_back(fn);
    }
  }
  return refused;
}

HttpReply exec(const HttpRequest& request) {
  // A page of another site can make a browser send a GET without asking,
  // so functions run for POST only.
  if (request.method != "POST") return jsonReply(405, {{"error", "Use POST"}});
  const auto fn = request.query.find("fn");
  const std::string name = canonicalFunction(fn == request.query.end() ? std::string() : fn->second);
  if (!automationFamily(name)) return jsonReply(400, {{"error", "Only automation functions can be run here"}});
  FunctionCall call(name);
  if (const auto value = request.query.find("value"); value != request.query.end()) call["Value"] = value->second;
  Engine* e = engine();
  if (!e) return jsonReply(400, {{"error", "Busy"}});
  std::string error;
  bool ran = false;
  std::shared_ptr<LaterAnswer> later;
  {
    // A macro's first step runs after this returns: the caller's answer
    // waits for it, so that a step refused (by the free-space floor, the
    // rules or a bound) is answered as refused, never as played.
    LaterAnswers answers(name);
    ran = e->functions().tryExecute(call, &error, CallOrigin::Http);
    later = answers.take();
  }
  if (!ran) return jsonReply(400, {{"error", error}});
  HttpReply reply = jsonReply(200, {{"ok", true}});
  reply.later = std::move(later);
  reply.laterFailed = [](const std::string& why) { return jsonReply(400, {{"error", why}}); };
  return reply;
}

HttpReply importMacros(const HttpRequest& request) {
  const auto r = request.query.find("replace");
  const bool replace = r != request.query.end() && r->second == "1";
  // A way back that cannot keep the operator's work refuses before the
  // document is read.
  if (const QString why = wayBackWriteRefusal(WayBackChange::Edit); !why.isEmpty())
    return jsonReply(403, {{"error", "Unable to keep the operator's work before this change: " +
                                         why.toStdString()}});
  try {
    json document;
    std::string error;
    if (!brv::readJson(request.body, document, &error)) return jsonReply(400, {{"error", error}});
    const std::vector<std::string> refused = refusedSteps(document);
    if (!refused.empty()) {
      std::string names;
      for (const std::string& n : refused) names += (names.empty() ? "" : ", ") + n;
      return jsonReply(400, {{"error", "These functions cannot be stored from the network: " + names}});
    }
    // Its steps are this caller's, whoever plays them later; a replace
    // leaves the operator's macros as they are.
    int kept = 0;
    const int n = macrosImport(document, replace, CallOrigin::Http, &kept);
    json answer = {{"ok", true}, {"imported", n}};
    if (kept > 0) {
      answer["kept"] = kept;
      answer["message"] = std::to_string(kept) +
                          " macros of the operator were kept: a remote caller replaces only the "
                          "macros remote callers made";
    }
    return jsonReply(200, answer);
  } catch (const std::exception& e) {
    return jsonReply(400, {{"error", e.what()}});
  }
}

}  // namespace

HttpReply automationRoute(const HttpRequest& request) {
  std::string sub = request.path.size() > 11 ? request.path.substr(11) : std::string();
  while (!sub.empty() && sub.back() == '/') sub.pop_back();
  if (sub.empty()) return {200, "text/html; charset=utf-8", page()};
  if (sub == "/status") {
    // Moved in, not copied: an initializer list would copy each document.
    json doc = json::object();
    doc["autoDirector"] = autoDirectorStatus();
    doc["ducking"] = duckingStatus();
    doc["watchdog"] = watchdogStatus();
    doc["macros"] = macrosStatus();
    return {200, kJson, compact(doc)};
  }
  if (sub == "/exec") return exec(request);
  if (sub == "/macros") {
    if (request.method == "POST") return importMacros(request);
    // Addresses show no login, key or token, and secret values none.
    return jsonReply(200, maskedMacroSecrets(macrosExport()));
  }
  if (sub == "/log") return {200, "text/plain; charset=utf-8", watchdogLogText()};
  return {404, "text/plain", "Not found"};
}

void initAutomationWeb(ModuleContext& context) {
  if (!engine()) attach(&context.engine, context.engine.audioEngine());
  HttpRouteRegistry::add("automation", &automationRoute);
}

}  // namespace brv::automation
