// The audio visualiser input's screens: its Add Input page with the demo
// signal, settings tab and card menu entry.
#include <QPainter>
#include <cmath>
#include <numbers>

#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/module.h"
#include "sources/generators/ui/gen_pages.h"
#include "sources/generators/ui/generators_ui_module.h"
#include "sources/generators/visualizer.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// The choices of the "Audio source" combo: master, buses, inputs with sound.
std::vector<std::pair<QString, std::string>> vizSourceOptions() {
  // Each pair is the text shown and the value stored: "Bus B" stores "BusB". Inputs are stored as
  // "ch:" plus their key, so the stored choice does not depend on an input's number or title.
  // defaultVizTitle parses these same forms.
  std::vector<std::pair<QString, std::string>> out = {{"Master", "Master"}};
  for (char c = 'A'; c <= 'G'; ++c) out.emplace_back(QString("Bus %1").arg(c), std::string("Bus") + c);
  for (const InputState& in : std::as_const(Store::get().production.inputs))
    if (in.hasAudio)
      out.emplace_back(QString("Input %1: %2").arg(in.number).arg(QString::fromStdString(in.title)),
                       "ch:" + in.key);
  return out;
}

// A copy of vizSchema whose first field gets a live list of choices, so the source field must stay
// at index 0. The schema is built once, but it holds the function and not its result, so the list
// of inputs is not frozen here.
const std::vector<Field>& pageSchema() {
  static const std::vector<Field> schema = [] {
    std::vector<Field> s = vizSchema();
    s[0].optionsFn = vizSourceOptions;
    return s;
  }();
  return schema;
}

QImage vizDemoPreview(const json& params, QSize size, double t) {
  // The statics below are shared by all demo previews, and the lock covers both analysis and
  // drawing.
  static std::mutex mutex;
  static VizAnalysis analysis;
  static double clock = -1;
  static std::uint32_t state = 1;
  std::lock_guard lock(mutex);
  const json p = withDefaults(vizSchema(), params);
  // On the first call, when time runs backwards or after a gap of over a second, the clock
  // restarts 66 ms before t. That limits the work to about 3168 samples instead of filling in the
  // whole gap.
  if (clock < 0 || t < clock || t > clock + 1) clock = t - 0.066;
  const double dt = t - clock;
  const int n = int(dt * 48000);
  for (int i = 0; i < n; ++i) {
    const double s = clock + i / 48000.0;
    // k jumps to 1 each half second and decays, giving the 55 Hz tone a beat. e does the same a
    // quarter second apart, so the noise bursts fall between the beats.
    const double k = std::exp(-9 * std::fmod(s, 0.5));
    const double e = std::exp(-30 * std::fmod(s + 0.25, 0.5));
    const double tone = 0.5 * k * std::sin(2 * std::numbers::pi * 55 * s) +
                        0.12 * std::sin(2 * std::numbers::pi * 220 * s) +
                        0.08 * std::sin(2 * std::numbers::pi * 277 * s) +
                        0.07 * std::sin(2 * std::numbers::pi * 330 * s) +
                        0.05 * std::sin(2 * std::numbers::pi * s * (900 + 400 * std::sin(s)));
    // The unsigned product wraps at 32 bits, which is well defined and gives a cheap pseudo-random
    // sequence.
    state = state * 1664525u + 1013904223u;
    const double noise = ((state >> 9) / 8388608.0 - 1) * 0.06 * e;
    // The right channel carries a slightly weaker tone, so the two meters do not move as one.
    analysis.push(float(tone + noise), float(0.9 * tone + noise));
  }
  // push() does not count frames; analyseAudio divides the summed squares by this count, so it
  // must be raised before that call.
  analysis.frames += n;
  analyseAudio(analysis, view(p), dt);
  // The next call continues the signal from here; a call with the same t adds no samples.
  clock = t;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  drawVisualizer(analysis, painter, size.width(), size.height(), view(p));
  return image;
}

// Turns the stored source back into words: "BusB" becomes "Bus B", and "ch:" plus a key becomes
// that input's present title, or "Input" if it is gone. Other values, such as "Master", stay as
// they are.
std::string defaultVizTitle(const json& params) {
  const json p = withDefaults(vizSchema(), params);
  std::string label = view(p).str("source", "Master");
  if (label.rfind("ch:", 0) == 0) {
    const InputState* in = std::as_const(Store::get()).input(label.substr(3));
    label = in ? in->title : "Input";
  } else if (label.rfind("Bus", 0) == 0) {
    label = "Bus " + label.substr(3);
  }
  return view(p).str("style", "") + " - " + label;
}

}  // namespace

void registerVisualizerUi(ModuleContext&) {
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
                                   // Uses pageSchema and not vizSchema, so the tab offers the same
                                   // list of sources as the Add Input page.
                                   return settingsTab(key, pageSchema(), nullptr);
                                 }});
  InputMenuRegistry::add({"Audio Visualizer Settings...",
                          [](const InputState& in) { return in.type == "AudioVisualizer"; },
                          [](const std::string& key) {
                            // The entry does nothing while no opener is set; "Visualizer" must
                            // equal the tab title above.
                            if (const auto& open = UiCatalog::openInputSettings())
                              open(key, "Visualizer");
                          },
                          nullptr, false});
}

}  // namespace brv::gen
