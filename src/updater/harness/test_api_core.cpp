// The scripting object itself and its operations that run named
// functions, read the state, call hooks and routes and reach files.
#include "state/json_reader.h"
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <exception>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "net/http/route_registry.h"
#include "state/json_map.h"
#include "state/test_hooks.h"
#include "updater/harness/output.h"
#include "updater/harness/test_api.h"

namespace brv {

TestApi::TestApi(Engine& engine, QObject* parent) : QObject(parent), engine_(engine) {}

TestApi::~TestApi() {
  // Caught web addresses go to the browser again once the script is over.
  if (capturingUrls_) {
    // Qt keeps URL handlers per scheme for the whole process, so each scheme has to be unset by
    // itself.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("file");
  }
}

TestApi* TestApi::install(Engine& engine, QJSEngine& script) {
  // The engine as parent does two jobs: it deletes the object along with itself, and
  // scriptEngine() finds it again through parent().
  auto* api = new TestApi(engine, &script);
  // Every method reached through the global ends its step when it returns,
  // or when it throws.
  const QJSValue wrap = script.evaluate(QStringLiteral(R"((function (api) {
    return new Proxy(api, {
      get(target, name) {
        const value = target[name];
        if (typeof value !== "function" || name === "endStep") return value;
        return function () {
          try {
            return value.apply(target, arguments);
          } finally {
            target.endStep();
          }
        };
      }
    });
  }))"));
  // Scripts see the proxy, not the object. Methods are applied to the wrapped object itself, since
  // `this` would otherwise be the proxy, and endStep is passed through unwrapped so that calling
  // it directly does not run it twice.
  script.globalObject().setProperty("brv", wrap.call({script.newQObject(api)}));
  return api;
}

// The null receiver covers all objects of this thread with a pending delete. The event type must
// be named, because ordinary event processing holds back deferred deletes until control returns to
// the loop level that posted them.
void TestApi::endStep() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QJSEngine* TestApi::scriptEngine() const { return qobject_cast<QJSEngine*>(parent()); }

void TestApi::scriptError(const QString& message) {
  // throwError only marks the error and C++ carries on, so callers still return a value. With a
  // parent that is not a script engine, the message is dropped.
  if (QJSEngine* engine = scriptEngine()) engine->throwError(message);
}

QVariant TestApi::subsystem(const char* name, const QVariantList& args, const QVariant& neutral) {
  // Looked up on each call, so an operation registered after the script object was created is
  // found too.
  const TestOperations::Operation* op = TestOperations::find(name);
  if (!op) return neutral;
  try {
    return (*op)(args);
  } catch (const std::exception& e) {
    scriptError(QString("%1: %2").arg(name, QString::fromUtf8(e.what())));
  } catch (...) {
    scriptError(QString("%1 failed").arg(name));
  }
  // Also reached after a caught exception, when the script error is already pending.
  return neutral;
}

namespace {

// An empty result means success; otherwise it is the error text from tryExecute.
QString runCall(Engine& engine, const FunctionCall& call) {
  std::string error;
  if (engine.functions().tryExecute(call, &error)) return {};
  return QString::fromStdString(error);
}

}  // namespace

QString TestApi::exec(const QString& fn, const QString& input, const QString& value) {
  return runCall(engine_, makeCall(fn.toStdString(), input.toStdString(), value.toStdString()));
}

// Object members become parameters under their own names, array elements under "0", "1" and so on,
// and a single value under the empty name. Strings go in without quotes and other values as JSON
// text, so {"a": "x", "b": 5} sets a to x and b to 5.
QString TestApi::execJson(const QString& fn, const QString& paramsJson) {
  FunctionCall call(fn.toStdString());
  json params;
  if (!brv::readJson(paramsJson.toStdString(), params)) return "bad JSON";
  const auto text = [](const json& v) {
    return v.is_string() ? v.get<std::string>() : dumpJson(v, -1);
  };
  try {
    if (params.is_object()) {
      for (const auto& [k, v] : params.items()) call.set(k, text(v));
    } else if (params.is_array()) {
      for (size_t i = 0; i < params.size(); ++i) call.set(std::to_string(i), text(params[i]));
    } else {
      call.set("", text(params));
    }
  } catch (const std::exception&) {
    // A failure while converting parameters gives the same answer as unparsable text, and the
    // function is not run. The call itself stays outside this try, so its exceptions are not
    // reported as bad JSON.
    return "bad JSON";
  }
  return runCall(engine_, call);
}

QString TestApi::state() {
  json j;
  to_json(j, Store::get().production);
  return QString::fromStdString(dumpJson(j, -1));
}

QString TestApi::functions() {
  json list = json::array();
  // The qualified name is needed because the member functions() hides the catalog's function
  // inside this class.
  for (const FunctionDef& def : brv::functions()) {
    json paths = json::array(), addresses = json::array();
    for (const PathParameter& path : def.paths)
      (path.access == PathAccess::Address ? addresses : paths).push_back(path.parameter);
    // "built" tells whether the definition has a handler set.
    list.push_back(json{{"category", def.category},
                        {"name", def.name},
                        {"parameters", def.parameters},
                        {"paths", paths},
                        {"addresses", addresses},
                        {"built", static_cast<bool>(def.handler)}});
  }
  return QString::fromStdString(dumpJson(list, -1));
}

QString TestApi::routes() {
  json list = json::array();
  for (const auto& [key, handler] : HttpRouteRegistry::map()) list.push_back(key);
  return QString::fromStdString(dumpJson(list, -1));
}

// Calls the handler directly, without a network connection, with only method and path filled in.
// Without a path, segment "abc" requests "/abc". An unknown segment gives an empty string and no
// script error.
QString TestApi::route(const QString& segment, const QString& path) {
  const auto& routes = HttpRouteRegistry::map();
  const auto it = routes.find(segment.toStdString());
  if (it == routes.end()) return {};
  HttpRequest request;
  request.method = "GET";
  request.path = (path.isEmpty() ? "/" + segment : path).toStdString();
  try {
    return QString::fromStdString(it->second(request).content());
  } catch (const std::exception& e) {
    scriptError(QString("route %1: %2").arg(segment, QString::fromUtf8(e.what())));
  }
  return {};
}

QString TestApi::hook(const QString& name, const QString& arg) {
  const auto& hooks = TestHooks::map();
  const auto it = hooks.find(name.toStdString());
  // An unknown hook is reported in the returned text, not as a script error, so a script has to
  // check the result.
  if (it == hooks.end()) return "no hook " + name;
  return QString::fromStdString(it->second(arg.toStdString()));
}

QString TestApi::scriptOutput() { return subsystem("scriptOutput", {}, QString()).toString(); }

void TestApi::scriptClearOutput() { subsystem("scriptClearOutput", {}, {}); }

QString TestApi::scriptsRunning() { return subsystem("scriptsRunning", {}, QString()).toString(); }

QString TestApi::vbToJs(const QString& code) {
  return subsystem("vbToJs", {code}, QString()).toString();
}

QString TestApi::readFile(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads like an empty one; fileExists helps to tell them apart.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Directories count as existing too.
bool TestApi::fileExists(const QString& path) { return QFileInfo::exists(path); }

void TestApi::log(const QString& s) { harness::printLine("[log] " + s); }

}  // namespace brv
