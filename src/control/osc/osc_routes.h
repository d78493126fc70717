// What one concrete /brv address with its arguments asks for: a named
// function call, or an answer to the sender (ping, state, subscriptions).
// Pure apart from reading the store; throws ApiError with the text the
// sender is told.
#pragma once

#include <string>
#include <vector>

#include "control/osc/osc_codec.h"
#include "state/function_call.h"

namespace brv {

class Store;

namespace osc {

struct Route {
  // Unchanged: what the address asks for holds already; the sender is told
  // `told` ("Nothing changed: ..."), as a function that changed nothing is.
  enum Kind { Nothing, Call, State, Ping, Subscribe, Unsubscribe, Unchanged };
  Kind kind = Nothing;
  FunctionCall call;  // for Call
  int port = 0;       // for Subscribe and Unsubscribe: the port asked for, 0 none
  std::string told;   // for Unchanged
};

Route route(const std::string& address, const std::vector<Arg>& args, Store& store);

// The fixed and per-input addresses that patterns expand to, in order; the
// function addresses are not among them.
std::vector<std::string> patternAddresses(const Store& store);

// "Missing", the helpers the address table shares, for tests.
std::string argumentText(const Arg& arg);
std::string volumeText(const Arg& arg);

}  // namespace osc
}  // namespace brv
