// The audio visualiser input type: source, functions, Add Input page with
// its demo signal, settings tab and card menu entry.
#include <QPainter>
#include <cmath>

#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/gen_pages.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/visualizer.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

constexpr double kPi = 3.14159265358979323846;
Engine* gEngine = nullptr;

// The choices of the "Audio source" combo: master, buses, inputs with sound.
std::vector<std::pair<QString, std::string>> vizSourceOptions() {
  std::vector<std::pair<QString, std::string>> out = {{"Master", "Master"}};
  for (char c = 'A'; c <= 'G'; ++c) out.emplace_back(QString("Bus %1").arg(c), std::string("Bus") + c);
  for (const InputState& in : Store::get().production.inputs)
    if (in.hasAudio)
      out.emplace_back(QString("Input %1: %2").arg(in.number).arg(QString::fromStdString(in.title)),
                       "ch:" + in.key);
  return out;
}

const std::vector<Field>& pageSchema() {
  static const std::vector<Field> schema = [] {
    std::vector<Field> s = vizSchema();
    s[0].optionsFn = vizSourceOptions;
    return s;
  }();
  return schema;
}

QImage vizDemoPreview(const json& params, QSize size, double t) {
  static std::mutex mutex;
  static VizAnalysis analysis;
  static double clock = -1;
  static std::uint32_t state = 1;
  std::lock_guard lock(mutex);
  const json p = withDefaults(vizSchema(), params);
  if (clock < 0 || t < clock || t > clock + 1) clock = t - 0.066;
  const double dt = t - clock;
  const int n = int(dt * 48000);
  for (int i = 0; i < n; ++i) {
    const double s = clock + i / 48000.0;
    const double k = std::exp(-9 * std::fmod(s, 0.5));
    const double e = std::exp(-30 * std::fmod(s + 0.25, 0.5));
    const double tone = 0.5 * k * std::sin(2 * kPi * 55 * s) + 0.12 * std::sin(2 * kPi * 220 * s) +
                        0.08 * std::sin(2 * kPi * 277 * s) + 0.07 * std::sin(2 * kPi * 330 * s) +
                        0.05 * std::sin(2 * kPi * s * (900 + 400 * std::sin(s)));
    state = state * 1664525u + 1013904223u;
    const double noise = ((state >> 9) / 8388608.0 - 1) * 0.06 * e;
    analysis.push(float(tone + noise), float(0.9 * tone + noise));
  }
  analysis.frames += n;
  analyseAudio(analysis, view(p), dt);
  clock = t;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  drawVisualizer(analysis, painter, size.width(), size.height(), view(p));
  return image;
}

std::string defaultVizTitle(const json& params) {
  const json p = withDefaults(vizSchema(), params);
  std::string label = view(p).str("source", "Master");
  if (label.rfind("ch:", 0) == 0) {
    const InputState* in = Store::get().input(label.substr(3));
    label = in ? in->title : "Input";
  } else if (label.rfind("Bus", 0) == 0) {
    label = "Bus " + label.substr(3);
  }
  return view(p).str("style", "") + " - " + label;
}

InputState& requireViz(Engine& engine, const CallArgs& args) {
  InputState& input = engine.functions().requireInput(args);
  if (input.type != "AudioVisualizer") throw ApiError("Input is not an Audio Visualizer");
  return input;
}

FunctionDef vizFunction(const char* name, const char* help,
                        std::function<void(Engine&, InputState&, const std::string&)> body) {
  FunctionDef def;
  def.name = name;
  def.help = help;
  def.parameters = {"Input", "Value"};
  def.owner = "generators";
  def.handler = [body](Engine& engine, const CallArgs& args) {
    body(engine, requireViz(engine, args), args.value);
  };
  return def;
}

void setStyle(Engine&, InputState& in, const std::string& value) {
  const QString v = QString::fromStdString(value);
  const QString trimmed = v.trimmed();
  QString squashed = v;
  squashed.remove(' ');
  QString found;
  for (const QString& name : vizStyles) {
    QString n = name;
    n.remove(' ');
    if (name.compare(trimmed, Qt::CaseInsensitive) == 0 ||
        n.compare(squashed, Qt::CaseInsensitive) == 0)
      found = name;
  }
  if (found.isEmpty())
    throw ApiError("Unknown style: " + value + " (" + vizStyles.join(", ").toStdString() + ")");
  patchParams(in.key, {{"style", found.toStdString()}}, true);
}

void setSource(Engine& engine, InputState& in, const std::string& value) {
  std::string source = busOrMaster(value);
  const std::string key = in.key;
  if (source.empty()) {
    const InputState* other = engine.resolve(value, false);
    if (!other) throw ApiError("Unknown audio source: " + value + " (Master, A-G or an input)");
    if (other->key == key) throw ApiError("An Audio Visualizer cannot show itself");
    source = "ch:" + other->key;
  }
  patchParams(key, {{"source", source}}, true);
}

}  // namespace

void registerVisualizer(ModuleContext& context) {
  gEngine = &context.engine;
  Engine* engine = &context.engine;
  context.sourceTypes.add({"AudioVisualizer", std::nullopt, [engine](const InputState& in) {
                             return std::make_unique<VisualizerSource>(in, engine->audioEngine());
                           }});
  InputPageRegistry::add(
      {"Audio Visualizer", "stats",
       [](InputPageRegistry::NewInputs& result) {
         return inputPage("Spectrum, waveform and meters of Master, a Bus or any input. The "
                          "preview plays a demo signal; the input follows the selected source.",
                          pageSchema(), vizDemoPreview, true, "AudioVisualizer", defaultVizTitle,
                          result, nullptr);
       },
       true, QString()});
  InputSettingsTabRegistry::add({"Visualizer",
                                 [](const InputState& in) { return in.type == "AudioVisualizer"; },
                                 [](const std::string& key) {
                                   return settingsTab(key, pageSchema(), nullptr);
                                 }});
  InputMenuRegistry::add({"Audio Visualizer Settings...",
                          [](const InputState& in) { return in.type == "AudioVisualizer"; },
                          [](const std::string& key) {
                            if (const auto& open = UiCatalog::openInputSettings())
                              open(key, "Visualizer");
                          },
                          nullptr, false});
  context.addFunctions(
      "Generators",
      {vizFunction("AudioVisualizerSource",
                   "Audio Visualizer source: Value = Master, A-G (Bus) or an input number / name.",
                   setSource),
       vizFunction("AudioVisualizerStyle",
                   "Audio Visualizer style: Value = Spectrum Bars, Mirrored Bars, Line Spectrum, "
                   "Oscilloscope, Circular Spectrum, VU Meters or Spectrogram.",
                   setStyle)});
}

}  // namespace brv::gen
