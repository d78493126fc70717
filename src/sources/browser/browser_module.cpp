/*
 * Registers the browser input type, its named functions and a call hook with the engine, and fills
 * the catalog slots through which mouse and key events reach a page. Each function call looks its
 * source up again by the input's key and then acts on that source or its page. Opening an address
 * and running a script also depend on the caller's origin, and are refused to a remote caller
 * where the address needs a local one. The hook's id is kept in the module state from init to
 * shutdown, which removes the hook and empties the slots.
 */
#include "sources/browser/browser_module.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebEngineScript>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "engine/inputs/local_url.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "sources/browser/browser_environment.h"
#include "sources/browser/browser_page.h"
#include "sources/browser/browser_url.h"
#include "sources/browser/page_events.h"
#include "sources/browser/proxy_settings.h"
#include "sources/browser/web_browser_source.h"
#include "state/address_secret.h"
#include "state/api_error.h"
#include "state/input_origin.h"
#include "state/input_state.h"
#include "state/test_hooks.h"

namespace brv::browser {

namespace {

constexpr const char* kOwner = "browser";

// The engine is not owned here; a null `functions` means that there is no hook to remove.
struct ModuleState {
  FunctionEngine* functions = nullptr;
  FunctionEngine::HookId hook = 0;
};

ModuleState& moduleState() {
  static ModuleState s;
  return s;
}

// Throws instead of returning null, so handlers can use the reference without a check. An input of
// another type ends the call with this error.
WebBrowserSource& requireSource(const FunctionCall& call) {
  WebBrowserSource* source = findBrowserSource(call.input());
  if (!source) throw ApiError("Input is not a Web Browser input");
  return *source;
}

bool remoteCaller(Engine& engine) { return engine.functions().origin() == CallOrigin::Remote; }

void navigate(Engine& engine, const CallArgs& args) {
  WebBrowserSource& source = requireSource(args.call);
  // Judged before anything is changed: a refused address leaves both the stored url and the page
  // as they were.
  if (remoteCaller(engine) && browserUrlNeedsLocalCaller(args.value))
    throw ApiError(kLocalUrlRefused);
  const std::string value = args.value;
  const CallOrigin origin = engine.functions().origin();
  // The state is written before the page moves. If the input does not resolve, the page is still
  // sent to the address.
  if (InputState* input = Store::get().resolve(args.call.input()))
    Store::get().updateInput(
        input->key,
        [&value, origin](InputState& in) {
          in.source.url = value;
          // The origin is replaced together with the url, so the input carries the origin of
          // whoever set its present address. The two secret steps come after the assignment
          // because they work on the new url.
          setInputOrigin(in.source, origin);
          keepAddressSecret(in.source);
          shelveAddressSecret(in.source);
        },
        true);
  // The state keeps the text as it was given; the page gets the normalised form.
  source.navigate(normaliseBrowserUrl(value));
}

void executeScript(Engine& engine, const CallArgs& args) {
  WebBrowserSource& source = requireSource(args.call);
  // Without a page the script is dropped and the call ends without an error.
  if (!source.page()) return;
  // A script run in a page from the machine's files could read other files.
  if (remoteCaller(engine) && browserUrlNeedsLocalCaller(source.page()->url().toString().toStdString()))
    throw ApiError(kLocalUrlRefused);
  // The main world is the one the page's own scripts run in, so the script sees their variables
  // and functions.
  source.page()->runJavaScript(QString::fromStdString(args.value), QWebEngineScript::MainWorld);
}

// "120,80" clicks at (120, 80) and "120" at (120, 0); a part that is not a number counts as 0.
void clickAt(WebBrowserSource& source, const std::string& argument) {
  const std::size_t comma = argument.find(',');
  const auto number = [](const std::string& text) {
    bool ok = false;
    const double v = QString::fromStdString(text).trimmed().toDouble(&ok);
    return ok ? v : 0.0;
  };
  // With no comma the position is npos, and substr then takes the whole text as x.
  const QPointF at(number(argument.substr(0, comma)),
                   comma == std::string::npos ? 0.0 : number(argument.substr(comma + 1)));
  // The event's own positions stay empty, since the place travels separately in `at`.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  forwardInput(source, &press, at);
  // The held buttons are what remains down after the event: the left one for the press, none for
  // the release.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  forwardInput(source, &release, at);
}

void typeText(WebBrowserSource& source, const std::string& argument) {
  for (const QChar c : QString::fromStdString(argument)) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      // The key code is 0, so the character is carried by the event's text alone.
      QKeyEvent key(type, 0, Qt::NoModifier, QString(c), false, 1);
      forwardInput(source, &key, QPointF(0, 0));
    }
  }
}

// The test commands of "__BrowserTest".
void testCommand(WebBrowserSource& source, const std::string& value) {
  // Returns what follows the prefix: "click:10,20" gives "10,20". A bare "click:" still matches,
  // with an empty argument.
  const auto arg = [&value](const char* prefix) -> std::optional<std::string> {
    const std::string p(prefix);
    if (value.rfind(p, 0) != 0) return std::nullopt;
    return value.substr(p.size());
  };
  if (auto a = arg("click:")) return clickAt(source, *a);
  if (auto a = arg("type:")) return typeText(source, *a);
  if (auto a = arg("eval:")) return source.evalPrint(QString::fromStdString(*a));
  if (auto a = arg("load:")) {
    source.loadInView(QUrl(QString::fromStdString(*a)));
    return;
  }
  if (value == "kill") {
    const qint64 pid = source.renderPid();
    // kill with 0 or a negative number would signal a group of processes, so the pid must be at
    // least 1, and the program's own is left out.
    if (pid >= 1 && pid != static_cast<qint64>(::getpid())) ::kill(static_cast<pid_t>(pid), SIGKILL);
    return;
  }
  if (value == "audible" && source.page()) {
    std::printf("[browser] audible %d muted %d\n", source.page()->recentlyAudible() ? 1 : 0,
                source.page()->isAudioMuted() ? 1 : 0);
    std::fflush(stdout);
  }
}

// Names beginning with "Browser" that no entry of the catalog runs, and
// the test function: the input must be a browser input; the unknown names
// are then left to the other hooks.
bool callHook(const std::string& name, const FunctionCall& call) {
  // Outside the test harness "__BrowserTest" is an ordinary name, and as it does not begin with
  // "Browser" the next check passes it on.
  const bool test = name == "__BrowserTest" && TestHooks::harnessActive();
  if (!test && name.rfind("Browser", 0) != 0) return false;
  // Called for its error as well as its result: an unknown "Browser..." name throws here when the
  // input is no browser, and otherwise falls through to false.
  WebBrowserSource& source = requireSource(call);
  if (!test) return false;
  testCommand(source, call.value());
  return true;
}

FunctionDef def(const char* name, std::vector<std::string> parameters, FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.parameters = std::move(parameters);
  d.owner = kOwner;
  d.handler = std::move(handler);
  return d;
}

// BrowserNavigate: a remote caller's address must not name this machine.
FunctionDef navigateDef() {
  FunctionDef d = def("BrowserNavigate", {"Input", "Value"}, navigate);
  d.paths = {{.parameter = "Value", .access = PathAccess::Address, .kind = "web page"}};
  return d;
}

// A function that runs a script in the page: code on this machine, with
// the page's place on it, so a remote caller may not while the web's
// enhanced security is on.
FunctionDef scriptDef(const char* name) {
  FunctionDef d = def(name, {"Input", "Value"}, executeScript);
  d.localOnly = true;
  return d;
}

// A function that acts on the source alone.
FunctionDef sourceDef(const char* name, std::function<void(WebBrowserSource&)> act) {
  // `act` is captured by value because the handler outlives this call.
  return def(name, {"Input"}, [act](Engine&, const CallArgs& args) { act(requireSource(args.call)); });
}

std::vector<FunctionDef> functionDefs() {
  return {
      navigateDef(),
      sourceDef("BrowserBack", [](WebBrowserSource& s) { s.back(); }),
      sourceDef("BrowserForward", [](WebBrowserSource& s) { s.forward(); }),
      sourceDef("BrowserReload", [](WebBrowserSource& s) { s.reloadView(); }),
      sourceDef("BrowserInteract",
                [](WebBrowserSource& s) {
                  // The slot may be empty, in which case the call does nothing.
                  if (const auto& open = UiCatalog::openBrowserInteract()) open(s.key);
                }),
      sourceDef("BrowserMouseEnabled",
                [](WebBrowserSource& s) {
                  // The flag is set before enableInteract is called, here and in the three
                  // functions below, whether input is switched on or off.
                  s.mouseEnabled = true;
                  s.enableInteract();
                }),
      sourceDef("BrowserMouseDisabled",
                [](WebBrowserSource& s) {
                  s.mouseEnabled = false;
                  s.enableInteract();
                }),
      sourceDef("BrowserKeyboardEnabled",
                [](WebBrowserSource& s) {
                  s.keyboardEnabled = true;
                  s.enableInteract();
                }),
      sourceDef("BrowserKeyboardDisabled",
                [](WebBrowserSource& s) {
                  s.keyboardEnabled = false;
                  s.enableInteract();
                }),
      scriptDef("BrowserExecuteScript"),
      scriptDef("BrowserScript"),
  };
}

}  // namespace

void init(ModuleContext& context) {
  // Must come before the source type is registered: the web engine reads its flags from the
  // environment when it starts, and later changes would not reach it.
  prepareWebEngineEnvironment();
  moveProxyPasswordToStore();

  Engine& engine = context.engine;
  // The engine is captured by reference and must outlive the registered type. The frame rate is
  // read when a source is made, not now.
  context.sourceTypes.add({"Browser", std::nullopt, [&engine](const InputState& input) {
                             return std::make_unique<WebBrowserSource>(input, engine.fps());
                           }});

  ModuleState& s = moduleState();
  // Both slots hold no source but look it up by key at each use, so an input that has gone gives
  // false, or both flags off.
  Catalog::browserInput() = [](const std::string& key, QEvent* event, QPointF position) {
    WebBrowserSource* source = findBrowserSource(key);
    return source && forwardInput(*source, event, position);
  };
  Catalog::browserFlags() = [](const std::string& key) {
    WebBrowserSource* source = findBrowserSource(key);
    return source ? std::make_pair(source->mouseEnabled, source->keyboardEnabled)
                  : std::make_pair(false, false);
  };
  context.addFunctions("Browser", functionDefs());
  s.functions = &engine.functions();
  s.hook = s.functions->addCallHook(callHook);
}

void shutdown() {
  ModuleState& s = moduleState();
  // The null check lets shutdown run without an init before it, or a second time.
  if (s.functions) s.functions->removeCallHook(s.hook);
  s.functions = nullptr;
  Catalog::browserInput() = nullptr;
  Catalog::browserFlags() = nullptr;
}

}  // namespace brv::browser
