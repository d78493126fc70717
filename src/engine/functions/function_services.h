// What the engine's own named functions use of the engine: the services
// they call, its time base, input references and the GUI thread's next
// turn. The engine builds one from its members; a handler is given the
// services of the engine that runs the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class QObject;

namespace brv {

class Engine;
class FunctionEngine;
class InputList;
class Playback;
class SourceManager;
class Store;
class Switcher;
class TimeBase;
struct InputState;

struct FunctionServices {
  FunctionEngine& functions;
  Switcher& switcher;
  InputList& inputList;
  SourceManager& sources;
  Playback& playback;
  const TimeBase& time;
  Store& store;
  QObject& owner;  // the engine: the GUI thread's work runs in its context

  // Engine time in milliseconds; any thread.
  double now() const;
  // Wall-clock milliseconds since the Unix epoch.
  std::int64_t wallMs() const;
  // The production's frame rate.
  double fps() const;
  // The stored input a reference text names, or null.
  InputState* resolve(const std::string& text, bool previewWhenEmpty) const;
  // Runs `fn` on the GUI thread at the next turn of the event loop.
  void runLater(std::function<void()> fn) const;
};

// The services of `engine`; defined by the engine.
const FunctionServices& functionServices(const Engine& engine);

// A handler given the services as one the catalog, the families and the
// switching automation call with the engine: `f(services, rest...)`.
template <class F>
auto withServices(F f) {
  return [f = std::move(f)](const Engine& engine, auto&&... rest) {
    return f(functionServices(engine), std::forward<decltype(rest)>(rest)...);
  };
}

}  // namespace brv
