// Attaches the loudness meter to the system: its named functions, the
// harness-only console functions, the status-bar readout, the HTTP route
// "loudness" and the live measurement from start-up to quit.
#include <QCoreApplication>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/module.h"
#include "insight/insight_module.h"
#include "insight/loudness/loudness_config.h"
#include "insight/loudness/loudness_functions.h"
#include "insight/loudness/loudness_service.h"
#include "insight/loudness/self_test.h"
#include "net/http/route_registry.h"
#include "state/function_call.h"
#include "state/test_hooks.h"

namespace brv::insight {

namespace {

// One compact line, shared by the console dump and the HTTP route. The replace handler matters
// because dump() otherwise throws on text that isn't valid UTF-8, and the preset comes unchecked
// from the stored settings.
std::string summary() {
  return LoudnessService::get().toJson().dump(-1, ' ', false,
                                              nlohmann::json::error_handler_t::replace);
}

// The console functions exist only while the test harness drives the
// application; remote callers never reach "__" names.
bool consoleHook(const std::string& name, const FunctionCall& call) {
  if (!TestHooks::harnessActive()) return false;
  if (name == "__LoudnessDump") {
    std::printf("[loudness] %s\n", summary().c_str());
    std::fflush(stdout);
    return true;
  }
  if (name == "__LoudnessSelfTest") {
    // "sync" runs the test on the calling thread and prints before returning; any other value
    // returns at once and prints from the callback, and joinSelfTests() waits for such runs at
    // quit.
    if (call.value() == "sync") loud::printSelfTest(loud::selfTest());
    else loud::runSelfTestAsync([](std::vector<loud::SelfTestCase> r) { loud::printSelfTest(r); });
    return true;
  }
  return false;
}

// Only flips the flag that the measuring thread tests before each chunk; readings and history stay
// as they are. Asking for the state already in force is reported as nothing matched.
void setPaused(Engine& engine, bool paused) {
  LoudnessService& service = LoudnessService::get();
  if (service.paused == paused)
    return engine.functions().setNothingMatched(
        paused ? "Nothing changed: the loudness measurement is already paused"
               : "Nothing changed: the loudness measurement is not paused");
  service.paused = paused;
}

}  // namespace

// Registers the functions, hook and route, then starts the measurement. A second pass through
// stop(), from shutdown() after aboutToQuit, returns at once.
void initLoudness(ModuleContext& context) {
  LoudnessService& service = LoudnessService::get();
  const auto def = [](const char* name, const char* help, std::vector<std::string> params,
                      FunctionHandler handler) {
    return FunctionDef{name, "Loudness", help, std::move(params), "insight", std::move(handler),
                       std::nullopt};
  };
  context.addFunctions(
      "Loudness",
      {def("LoudnessReset",
           "Loudness Meter: restart the measurement (integrated, loudness range, maxima)", {},
           [](Engine& engine, const CallArgs&) {
             LoudnessService& service = LoudnessService::get();
             // The history count tells whether anything was measured: start(), reset() and a
             // change of source leave it at zero until the meter delivers its first block.
             if (service.historyCount() == 0)
               return engine.functions().setNothingMatched(
                   "Nothing changed: the loudness meter has measured nothing since it was reset");
             service.reset();
           }),
       def("LoudnessPause", "Loudness Meter: pause the measurement", {},
           [](Engine& engine, const CallArgs&) { setPaused(engine, true); }),
       def("LoudnessResume", "Loudness Meter: resume the measurement", {},
           [](Engine& engine, const CallArgs&) { setPaused(engine, false); }),
       def("LoudnessSetSource", "Loudness Meter: measured mix. Value = Master, BusA .. BusG",
           {"Value"},
           [](Engine& engine, const CallArgs& args) {
             LoudnessService& service = LoudnessService::get();
             const std::string was = service.source();
             // Both the live and the stored name are taken before the call, which may change
             // either. With "bus b" stored and "BusB" live, asking for BusB rewrites the setting
             // and so counts as a change.
             const std::string stored = loudnessConfig().source;
             setLoudnessSource(service, args.call.get("Value"));
             if (service.source() == was && loudnessConfig().source == stored)
               engine.functions().setNothingMatched(
                   "Nothing changed: the loudness meter already measures " + was);
           }),
       def("LoudnessSetTarget",
           "Loudness Meter: target. Value = EBU R128, ATSC A/85, Streaming, Podcast / Apple, "
           "Netflix or a LUFS number (custom)",
           {"Value"},
           [](Engine&, const CallArgs& args) { setLoudnessTarget(args.call.get("Value")); })});
  context.engine.functions().addCallHook(&consoleHook);
  HttpRouteRegistry::add("loudness", [](const HttpRequest&) {
    return HttpReply{200, "application/json", summary()};
  });
  // Must precede start(), which opens the tap through this engine; without one addTap() returns
  // null and the thread would find nothing to read.
  service.setAudioEngine(context.engine.audioEngine());
  service.start();
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
      loud::joinSelfTests();
      LoudnessService::get().stop();
    });
}

}  // namespace brv::insight
