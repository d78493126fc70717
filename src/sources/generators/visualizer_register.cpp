// The audio visualiser input type: its source and named functions.
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/visualizer.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// Each handler built by vizFunction comes through here before its body, so a setter only receives
// an input whose type has been checked. The string must stay identical to the type name added in
// registerVisualizer.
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
  // The lambda holds its own copy of body, because the handler can run after this function has
  // returned.
  def.handler = [body](Engine& engine, const CallArgs& args) {
    body(engine, requireViz(engine, args), args.value);
  };
  return def;
}

void setStyle(Engine&, InputState& in, const std::string& value) {
  const QString v = QString::fromStdString(value);
  const QString trimmed = v.trimmed();
  // Matching ignores case and spaces, so "vumeters" finds "VU Meters".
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
  // The list's own spelling is stored, not the caller's, since styleIn and needsFrame compare the
  // style case-sensitively.
  patchParams(in.key, {{"style", found.toStdString()}}, true);
}

void setSource(Engine& engine, InputState& in, const std::string& value) {
  std::string source = busOrMaster(value);
  const std::string key = in.key;
  // Empty means the text names neither Master nor a bus, so it is tried as an input. Bus names
  // win: "b" gives BusB even if an input has that name.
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
  // The factory captures this pointer and not the context, so the engine must outlive the
  // registered type. The audio engine is looked up when a source is made, not at registration.
  Engine* engine = &context.engine;
  context.sourceTypes.add({"AudioVisualizer", std::nullopt, [engine](const InputState& in) {
                             return std::make_unique<VisualizerSource>(in, engine->audioEngine());
                           }});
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
