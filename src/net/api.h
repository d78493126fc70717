// The request handlers that the HTTP and TCP surfaces share. They read the
// state store and run named functions through the engine, so they belong to
// the GUI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "state/call_origin.h"
#include "state/function_call.h"

namespace brv {
class Engine;
class PreparedCall;
}

namespace brv::net::api {

// The engine the handlers, the state documents, the snapshots and the TCP
// pushes run on: the one the module "net" is handed at init (tests and
// benchmarks set their own). Using it before throws std::logic_error.
void setEngine(Engine* engine);
Engine& engine();

// A handler's answer with an HTTP status; the TCP API reads status and body.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType;
  // A call that changed nothing because nothing it names matched: the body
  // says so, and the TCP API answers it in the place of "Completed".
  bool nothingMatched = false;
};

// Runs a call from a remote controller: 200 with the result text (or
// "Function completed successfully."), 500 with the failure message.
// Hidden test functions are unknown to remote callers, and with enhanced
// security the local-only functions (ScriptStartDynamic) are refused.
// `origin` names the surface the call came over.
Reply function(const FunctionCall& call, CallOrigin origin = CallOrigin::Remote);

// The work that readies a remote caller's call before it runs
// (app/prepared_calls.h), when the call would reach its function; null
// otherwise, or when nothing readies it.
std::shared_ptr<PreparedCall> prepareFunction(const FunctionCall& call, CallOrigin origin);

// The XML state document.
std::string xml();

// The string value of the first result of an XPath query over the XML
// state document; no value when the query fails or finds nothing.
std::optional<std::string> xmlText(const std::string& query);

// One digit per input in list order: "1" on air, "2" in preview, "0" else.
std::string tally();

// The engine's current value of an activator; no value when it has none.
std::optional<std::string> activatorValue(const std::string& name, int index);

// The JSON documents of the web controller pages: the switcher state, the
// title fields, the shortcuts shown on web pages and the function list.
std::string stateJson();
std::string titlesJson();
std::string shortcutsJson();
std::string functionsJson();

// The aggregate status document: outputs, genlock, flags, bus delays and
// the documents that features publish through their routes.
std::string brivaneJson();

}  // namespace brv::net::api
