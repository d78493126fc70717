/*
 * Connects the reader runtime to the engine and registers what the rest of the program calls:
 * functions, diagnostic hook, HTTP route, source note and test hook. init prepares the runtime
 * before registering these, and shutdown stops it before taking its engine pointers away. The
 * engine, hook id and quit connection are kept between the two calls. openReaderForInput serves
 * the input menu, finding or making a reader and passing its id to the window opener.
 */
#include "show/scoreocr/ocr_module.h"

#include <QCoreApplication>
#include <QThread>

#include "titles/datasources/data_source_services.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "net/http/route_registry.h"
#include "show/scoreocr/ocr_functions.h"
#include "show/scoreocr/readers.h"
#include "show/scoreocr/runtime.h"
#include "show/scoreocr/state_document.h"
#include "state/input_state.h"
#include "state/test_hooks.h"

namespace brv::ocr {

namespace {

// Borrowed from the module context, not owned; null before init and after shutdown.
Engine* gEngine = nullptr;
FunctionEngine::HookId gHook = 0;
QMetaObject::Connection gQuit;

HttpReply stateRoute(const HttpRequest&) {
  HttpReply reply;
  reply.status = 200;
  reply.contentType = "application/json";
  reply.body = compactJson(stateJson());
  return reply;
}

}  // namespace

// Created on first use, so it can be filled in before init. init reads it once, and later changes
// wait for the next init.
ModuleSettings& moduleSettings() {
  static ModuleSettings settings;
  return settings;
}

std::function<void(const std::string&)>& windowOpener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

void openScoreOcrWindow(const std::string& readerId) {
  if (windowOpener()) windowOpener()(readerId);
}

bool canReadInput(const InputState& input) {
  return input.hasVideo && input.type != "Scoreboard" && input.type != "Teleprompter";
}

void openReaderForInput(const std::string& key) {
  const std::vector<OcrReader> list = readers();
  std::string chosen;
  // The loop does not stop at a match, so the last of several readers on the same input is opened.
  for (const OcrReader& r : list)
    if (r.input == key) chosen = r.id;
  // A lone reader that already has another input is left alone, and a new reader is made instead.
  if (chosen.empty() && list.size() == 1 && list[0].input.empty()) {
    chosen = list[0].id;
    editReader(chosen, [&](OcrReader& r) { r.input = key; }, true);
  }
  if (chosen.empty()) {
    OcrReader reader = newReader();
    reader.input = key;
    addReader(reader);
    chosen = reader.id;
  }
  openScoreOcrWindow(chosen);
}

void init(ModuleContext& context) {
  Engine* engine = &context.engine;
  gEngine = engine;
  const ModuleSettings& settings = moduleSettings();
  Runtime& runtime = Runtime::get();
  runtime.reopen();  // after an earlier shutdown of this process
  // The fallback clock holds a plain engine pointer, so the engine must outlive its use.
  runtime.setClock(settings.clock ? settings.clock : [engine] { return engine->now(); });
  runtime.setFunctions(&engine->functions());
  runtime.setEngine(engine);
  runtime.startTimer(settings.tickMs);
  const unsigned threads = settings.hardwareThreads
                               ? settings.hardwareThreads
                               : static_cast<unsigned>(QThread::idealThreadCount());
  runtime.startPool(poolWorkersFor(threads));
  // Quitting stops the runtime even before the module is shut down. Runtime::shutdown can
  // therefore be called twice and has to accept that.
  if (QCoreApplication* app = QCoreApplication::instance())
    gQuit = QObject::connect(app, &QCoreApplication::aboutToQuit, &runtime,
                             [] { Runtime::get().shutdown(); });

  context.addFunctions("Scoreboard OCR", scoreOcrFunctionDefs());
  gHook = engine->functions().addCallHook(&handleDiagnostics);
  HttpRouteRegistry::add("scoreocr", &stateRoute);
  setFedSourceNote("ScoreboardOCR", &readerSourceNote);
  // brv.hook("scoreOcrWorkers"): which readers hold a thread.
  TestHooks::add("scoreOcrWorkers", [](const std::string&) {
    nlohmann::json workers = nlohmann::json::object();
    for (const OcrReader& r : readers()) workers[r.id] = Runtime::get().hasWorker(r.id);
    return compactJson(workers);
  });
}

void shutdown() {
  Runtime& runtime = Runtime::get();
  // Stopping comes first so that no reader still at work finds the functions or engine pointer
  // null.
  runtime.shutdown();
  runtime.setFunctions(nullptr);
  runtime.setEngine(nullptr);
  QObject::disconnect(gQuit);
  // Clearing both values afterwards keeps a second shutdown, or one without init, from removing a
  // hook again.
  if (gEngine && gHook) gEngine->functions().removeCallHook(gHook);
  gHook = 0;
  gEngine = nullptr;
  setFedSourceNote("ScoreboardOCR", nullptr);
}

}  // namespace brv::ocr
