// The audio monitor input type: source, the two message functions, the
// preview of its Add Input page with a demo voice, the picture under the
// overlay and the retap on changes.
#include <QCoreApplication>
#include <QPainter>
#include <cmath>

#include "app/store.h"
#include "engine/catalog_slots.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/view_kind.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/monitor.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "state/test_hooks.h"

namespace brv::gen {

namespace {

// The resolver that stood before ours and the compositor it was taken from.
Compositor* gCompositor = nullptr;
Compositor::InputViewResolver gPreviousResolver;
// Kept so that unregisterAudioMonitor can cut exactly these two connections.
QMetaObject::Connection gChanged, gSettingsChanged;

const char* const kMessage = "AudioMonitorMessage";
const char* const kClear = "AudioMonitorClearMessage";

// With an input named, returns its key alone, provided it exists and is an audio monitor;
// otherwise the keys of every audio monitor. Each failure throws before anything is posted, so a
// call never reaches only some of its targets for that reason, and the returned list is never
// empty.
std::vector<std::string> targets(Engine& engine, const CallArgs& args) {
  const std::string& text = args.call.input();
  if (!text.empty()) {
    const InputState* in = engine.resolve(text, false);
    if (!in) throw ApiError("Input not found");
    if (in->type != "AudioMonitor") throw ApiError("Input is not an Audio Monitor");
    return {in->key};
  }
  std::vector<std::string> keys;
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.type == "AudioMonitor") keys.push_back(in.key);
  if (keys.empty()) throw ApiError("No Audio Monitor input");
  return keys;
}

// Builds both script functions from one handler: clearing is the same post with a null string,
// which is why that variant declares no Value parameter.
FunctionDef messageFunction(const char* name, const char* help, bool clears) {
  FunctionDef def;
  def.name = name;
  def.help = help;
  def.parameters =
      clears ? std::vector<std::string>{"Input"} : std::vector<std::string>{"Input", "Value"};
  def.owner = "generators";
  def.handler = [clears](Engine& engine, const CallArgs& args) {
    const std::vector<std::string> keys = targets(engine, args);
    postMonitorMessage(keys, clears ? QString() : QString::fromStdString(args.value));
  };
  return def;
}

// The demo voice of the Add Input page's preview.
struct PreviewState {
  // Held for the whole preview call, since one static state serves every caller and both the sound
  // and the meter run on from frame to frame.
  std::mutex mutex;
  Monitor monitor;
  // Time of the last preview frame; negative means that none has been drawn yet.
  double previous = -1;
  std::uint32_t noise = 7;
  double filtered = 0;
};

}  // namespace

// Synthesises the sound for the time since the last call, feeds it to a private Monitor and paints
// the result, so the preview moves like a live one. The levels depend on earlier calls as well as
// on t.
QImage monitorPreview(const json& params, QSize size, double t) {
  static PreviewState state;
  std::lock_guard lock(state.mutex);
  const json p = withDefaults(monitorSchema(), params);
  Monitor& monitor = state.monitor;
  monitor.params = p;
  // Starts afresh on the first call, when time runs backwards and after a gap of more than a
  // second, which also bounds the sound made in one call to a second. The previous frame is then
  // taken to be 0.066 s back, about 3168 sample frames, so that the first picture has something to
  // measure.
  if (state.previous < 0 || t < state.previous || t > state.previous + 1) {
    monitor.reset();
    state.previous = t - 0.066;
  }
  const double a = t - state.previous;
  const int n = int(a * 48000);
  std::vector<float> block(std::size_t(std::max(n, 0)) * 2);
  for (int i = 0; i < n; ++i) {
    const double s = state.previous + i / 48000.0;
    // The loudness envelope: three seconds of speech and one of pause, with 2.7 syllables a
    // second. The negative half of the sine is cut to 0, which keeps pow away from a negative base
    // and leaves gaps between syllables.
    const double e = std::fmod(s, 4.0) < 3
                         ? 0.11 * std::pow(std::max(std::sin(2 * M_PI * 2.7 * s), 0.0), 0.7)
                         : 0;
    // The voice's pitch, a 180 Hz sine given as an angular rate.
    const double v = std::sin(1130.9733552923256 * s);
    // Unsigned arithmetic wraps at 32 bits, which this generator relies on; the state carries over
    // so the noise does not repeat with each block.
    state.noise = state.noise * 1664525u + 1013904223u;
    const double h = (state.noise >> 9) * (1.0 / 8388608.0) - 1;
    // A simple low-pass: each sample moves a quarter of the way to the new noise value, which
    // dulls the hiss into something breathier.
    state.filtered += 0.25 * (h - state.filtered);
    // The envelope gates voice and breath, while the faint last term goes on through the pauses.
    const double sample = e * (state.filtered * 2.2 + v * 0.6) + h * 0.0006;
    block[2 * std::size_t(i)] = float(sample);
    // The right channel is a little quieter, so the two peak bars differ.
    block[2 * std::size_t(i) + 1] = float(sample * 0.95);
  }
  // The block goes in before the tick, so the tick works on levels that already include it.
  monitor.feed(block.data(), std::size_t(std::max(n, 0)));
  monitor.tick(a, t);
  state.previous = t;

  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const bool picture = monitorShowsPicture(p);
  // A gradient with the name of the chosen video stands in for the picture that would lie under
  // the overlay.
  if (picture) {
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor("#3A4A5C"));
    gradient.setColorAt(1, QColor("#1C232C"));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 60));
    painter.setFont(monitorFont(size.height() * 0.08, true));
    painter.drawText(image.rect(), Qt::AlignCenter, qstr(view(p), "video", "Output 1"));
  }
  paintMonitor(monitor, painter, size, p, picture, monitorLabel(p), QString(), 0, t);
  return image;
}

std::string monitorTitle(const json& params) {
  return "Audio Monitor - " +
         tapLabel(monitorTapName(withDefaults(monitorSchema(), params))).toStdString();
}

// Returns nothing for other input types, for a video of None and while the catalog has no output
// resolver set.
std::optional<ViewKind> monitorUnderlay(const InputState& input) {
  if (input.type != "AudioMonitor") return std::nullopt;
  const std::string video = view(paramsOf(input)).str("video", "Output 1");
  if (video == "None") return std::nullopt;
  if (const auto& resolve = Catalog::outputViewKind()) return resolve(video);
  return std::nullopt;
}

// Chains this resolver in front of the one already there. The lambda holds its own copy of the
// previous one, so clearing the globals does not affect it. Installing twice without an uninstall
// between would save this resolver as its own predecessor.
void installMonitorUnderlay(Compositor* compositor) {
  if (!compositor) return;
  gCompositor = compositor;
  gPreviousResolver = compositor->inputViewResolver;
  // Any other input keeps what the resolver installed before this one says.
  compositor->inputViewResolver =
      [previous = gPreviousResolver](const InputState& in) -> std::optional<ViewKind> {
    if (in.type == "AudioMonitor") return monitorUnderlay(in);
    return previous ? previous(in) : std::nullopt;
  };
}

// Puts the saved resolver back, which also drops one installed on top since. The compositor must
// still exist at this point.
void uninstallMonitorUnderlay() {
  if (gCompositor) gCompositor->inputViewResolver = gPreviousResolver;
  gCompositor = nullptr;
  gPreviousResolver = nullptr;
}

void registerAudioMonitor(ModuleContext& context) {
  // The factory and both store connections capture this pointer, so the engine must outlive them.
  Engine* engine = &context.engine;
  context.sourceTypes.add({"AudioMonitor", std::nullopt, [engine](const InputState& in) {
                             return std::make_unique<MonitorSource>(in, engine->audioEngine());
                           }});
  context.addFunctions(
      "Generators",
      {messageFunction(kMessage,
                       "Show a message on an Audio Monitor (the sound engineer's screen): Value = "
                       "text. Without "
                       "Input: every Audio Monitor.",
                       false),
       messageFunction(kClear,
                       "Remove the message from an Audio Monitor (without Input: from every one).",
                       true)});
  installMonitorUnderlay(engine->compositor());
  // Scripts read the text a monitor shows (its input key).
  TestHooks::add("audioMonitorMessage", [](const std::string& key) {
    const auto message = shownMonitorMessage(key, 0);
    return message ? message->text.toStdString() : std::string();
  });
  Store& store = context.store;
  // The context object limits the life of both connections: they end when it is destroyed. Without
  // an application object the store takes that role.
  QObject* owner = qApp ? static_cast<QObject*>(qApp) : static_cast<QObject*>(&store);
  gChanged = QObject::connect(&store, &Store::changed, owner, [engine](const StoreChange& change) {
    // Changes that touch only run-time state are skipped, so taps are not renewed for them.
    if (!change.runTimeOnly()) retapAllMonitors(*engine);
  });
  gSettingsChanged = QObject::connect(&store, &Store::settingsChanged, owner,
                                      [engine] { retapAllMonitors(*engine); });
}

// The connections go first, so no change can start a retap while the resolver is being put back.
void unregisterAudioMonitor() {
  QObject::disconnect(gChanged);
  QObject::disconnect(gSettingsChanged);
  uninstallMonitorUnderlay();
}

}  // namespace brv::gen
