// The test signal input type: source, functions, Add Input page, settings
// tab, card menu entries, and the input's audio flag kept in step with its
// settings.
#include <QObject>

#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/gen_pages.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/test_signal.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

Engine* gEngine = nullptr;
QMetaObject::Connection gSync;

void runFunction(const std::string& key, const std::string& name, const std::string& value) {
  if (!gEngine) return;
  std::string error;
  if (!gEngine->functions().tryExecute(makeCall(name, key, value), &error))
    qWarning("%s: %s", name.c_str(), error.c_str());
}

QImage tsPreview(const json& params, QSize size, double seconds) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const double fps = gEngine && gEngine->fps() > 1 ? gEngine->fps() : 29.97;
  paintTestSignal(image, params, static_cast<std::int64_t>(seconds * fps), seconds, fps);
  return image;
}

std::string tsTitle(const json& params) {
  const json p = withDefaults(tsSchema(), params);
  const std::string ident = view(p).str("ident", "");
  return view(p).str("pattern", "SMPTE Bars") + (ident.empty() ? "" : " - " + ident);
}

std::string unknown(const char* what, const std::string& value, const QStringList& names) {
  return std::string("Unknown ") + what + ": " + value + " (" + names.join(", ").toStdString() +
         ")";
}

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
  int next = current < 0 ? step : current + step;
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
  for (const InputState& in : store.production.inputs)
    if (in.type == "TestSignal" && in.hasAudio != wantsAudio(paramsOf(in))) keys.push_back(in.key);
  if (keys.empty()) return;
  store.update(
      [&](ProductionState&) {
        for (const std::string& key : keys)
          if (InputState* in = store.input(key)) in->hasAudio = wantsAudio(paramsOf(*in));
      },
      false);
  if (gEngine) gEngine->applyAudio();
}

void registerTestSignals(ModuleContext& context) {
  gEngine = &context.engine;
  context.sourceTypes.add({"TestSignal", std::nullopt, [](const InputState& in) {
                             return std::make_unique<TestSignalSource>(in);
                           }});
  InputPageRegistry::add(
      {"Test Signals", "bars",
       [](InputPageRegistry::NewInputs& result) {
         return inputPage("Line-up patterns and tones. AV Sync flashes white and beeps 1 kHz on "
                          "frame 00 of every second (the tone selection is ignored while it "
                          "runs).",
                          tsSchema(), tsPreview, true, "TestSignal", tsTitle, result, nullptr);
       },
       true, QString()});
  InputSettingsTabRegistry::add({"Test Signal",
                                 [](const InputState& in) { return in.type == "TestSignal"; },
                                 [](const std::string& key) {
                                   return settingsTab(key, tsSchema(), nullptr);
                                 }});
  const auto isTs = [](const InputState& in) { return in.type == "TestSignal"; };
  const auto entry = [isTs](QString label, std::function<void(const std::string&)> action) {
    InputMenuRegistry::add({std::move(label), isTs, std::move(action), nullptr, false});
  };
  entry("Test Signal: Next Pattern",
        [](const std::string& k) { runFunction(k, "TestSignalNextPattern", ""); });
  entry("Test Signal: Previous Pattern",
        [](const std::string& k) { runFunction(k, "TestSignalPreviousPattern", ""); });
  entry("Test Signal: Tone 1 kHz -18 dBFS",
        [](const std::string& k) { runFunction(k, "TestSignalTone", "1 kHz -18 dBFS"); });
  entry("Test Signal: Tone Off", [](const std::string& k) { runFunction(k, "TestSignalTone", "None"); });
  entry("Test Signal Settings...", [](const std::string& k) {
    if (const auto& open = UiCatalog::openInputSettings()) open(k, "Test Signal");
  });
  context.addFunctions("Generators", functions());
  gSync = QObject::connect(&Store::get(), &Store::changed, [](const StoreChange&) { syncAudioFlags(); });
}

void unregisterTestSignals() {
  QObject::disconnect(gSync);
  gEngine = nullptr;
}

}  // namespace brv::gen
