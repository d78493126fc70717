// The test signal input type: source, functions, and the input's audio flag
// kept in step with its settings.
#include <QObject>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/test_signal.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// Set by registerTestSignals and cleared by unregisterTestSignals. While it is null,
// syncAudioFlags still updates the flags but skips applyAudio.
Engine* gTestSignalEngine = nullptr;
// The store connection's slot is a lambda with no receiver object, so this handle is what
// unregisterTestSignals uses to break it.
QMetaObject::Connection gSync;

std::string unknown(const char* what, const std::string& value, const QStringList& names) {
  return std::string("Unknown ") + what + ": " + value + " (" + names.join(", ").toStdString() +
         ")";
}

// Wraps body in a handler that looks up the input and checks its type first, so a body can rely on
// getting a TestSignal input. The ApiError thrown for another type leaves that input unchanged.
FunctionDef tsFunction(const char* name, const char* help,
                       std::function<void(InputState&, const std::string&)> body) {
  FunctionDef def;
  def.name = name;
  def.help = help;
  def.parameters = {"Input", "Value"};
  def.owner = "generators";
  def.handler = [body](Engine& engine, const CallArgs& args) {
    InputState& input = engine.functions().requireInput(args);
    if (input.type != "TestSignal") throw ApiError("Input is not a Test Signal");
    body(input, args.value);
  };
  return def;
}

void stepPattern(InputState& input, int step) {
  const json p = withDefaults(tsSchema(), paramsOf(input));
  const int current = TEST_PATTERNS.indexOf(QString::fromStdString(view(p).str("pattern", "")));
  // A name missing from the list gives -1 and counts as index 0, so Next goes to index 1 and
  // Previous to -1, which the next line wraps.
  int next = current < 0 ? step : current + step;
  // C++ keeps the sign in %, hence the added 14: -1 becomes 13 and 14 becomes 0. The 14 must equal
  // the length of TEST_PATTERNS, or the index below could miss entries or run past the end.
  next = (next % 14 + 14) % 14;
  patchParams(input.key, {{"pattern", TEST_PATTERNS[next].toStdString()}}, true);
}

std::vector<FunctionDef> functions() {
  return {
      tsFunction("TestSignalPattern",
                 "Test Signal pattern: Value = SMPTE Bars, HD Bars (RP 219), EBU Bars 100%, EBU "
                 "Bars 75%, PLUGE, Grey Ramp, Colour Ramps, Zone Plate, Crosshatch, "
                 "Checkerboard, Moving Box, Scrolling Bars, AV Sync or Solid Colour.",
                 [](InputState& in, const std::string& v) {
                   const QString name = resolveListName(TEST_PATTERNS, v, patternAliases());
                   // An empty result means that neither a name nor an alias matched. The error
                   // then lists the accepted names.
                   if (name.isEmpty()) throw ApiError(unknown("pattern", v, TEST_PATTERNS));
                   patchParams(in.key, {{"pattern", name.toStdString()}}, true);
                 }),
      tsFunction("TestSignalTone",
                 "Test Signal tone: Value = None, 1 kHz -18 dBFS, 1 kHz -20 dBFS, L/R Ident, "
                 "Pink Noise or Sweep.",
                 [](InputState& in, const std::string& v) {
                   const QString name = resolveListName(TEST_TONES, v, toneAliases());
                   if (name.isEmpty()) throw ApiError(unknown("tone", v, TEST_TONES));
                   patchParams(in.key, {{"tone", name.toStdString()}}, true);
                 }),
      tsFunction("TestSignalNextPattern", "Next Test Signal pattern.",
                 [](InputState& in, const std::string&) { stepPattern(in, 1); }),
      tsFunction("TestSignalPreviousPattern", "Previous Test Signal pattern.",
                 [](InputState& in, const std::string&) { stepPattern(in, -1); }),
      tsFunction("TestSignalIdent", "Test Signal ident text: Value = text.",
                 [](InputState& in, const std::string& v) {
                   // The text goes into JSON parameters, and the json library throws by default
                   // when it dumps invalid UTF-8, so bad bytes are refused here.
                   if (!validUtf8(v)) throw ApiError("The text is not valid UTF-8");
                   patchParams(in.key, {{"ident", v}}, true);
                 }),
  };
}

}  // namespace

// Keeps each test signal input's audio flag equal to whether its settings
// make sound.
void syncAudioFlags() {
  Store& store = Store::get();
  std::vector<std::string> keys;
  for (const InputState& in : std::as_const(store.production.inputs))
    if (in.type == "TestSignal" && in.hasAudio != wantsAudio(paramsOf(in))) keys.push_back(in.key);
  // This return also ends the loop through the store: if the update below raises Store::changed,
  // this function runs again, finds the flags equal and stops.
  if (keys.empty()) return;
  store.update(
      [&](ProductionState&) {
        // Inputs are looked up again by key inside the update, and one that is no longer found is
        // skipped.
        for (const std::string& key : keys)
          if (InputState* in = store.input(key)) in->hasAudio = wantsAudio(paramsOf(*in));
      },
      false);
  // Runs after the update, so the engine applies audio with the new flags in place.
  if (gTestSignalEngine) gTestSignalEngine->applyAudio();
}

void registerTestSignals(ModuleContext& context) {
  gTestSignalEngine = &context.engine;
  context.sourceTypes.add({"TestSignal", std::nullopt, [](const InputState& in) {
                             return std::make_unique<TestSignalSource>(in);
                           }});
  context.addFunctions("Generators", functions());
  gSync = QObject::connect(&Store::get(), &Store::changed, [](const StoreChange&) { syncAudioFlags(); });
}

void unregisterTestSignals() {
  // Disconnecting comes first, so no later store change calls syncAudioFlags once the pointer is
  // cleared.
  QObject::disconnect(gSync);
  gTestSignalEngine = nullptr;
}

}  // namespace brv::gen
