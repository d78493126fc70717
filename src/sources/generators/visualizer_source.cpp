// The visualiser's settings, its source (tap, intake, silence rule) and the
// names of audio sources.
#include <QPainter>
#include <cmath>

#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "sources/generators/visualizer.h"

namespace brv::gen {

// These exact strings are what the style parameter holds. The visibility rules below and the
// Spectrogram test in needsFrame repeat them as literals, so renaming one here means changing it
// there too.
const QStringList vizStyles = {"Spectrum Bars",     "Mirrored Bars", "Line Spectrum", "Oscilloscope",
                               "Circular Spectrum", "VU Meters",     "Spectrogram"};
const QStringList vizChannels = {"Mix", "Left", "Right", "Stereo"};

namespace {

using Pred = std::function<bool(const Params&)>;

// The names are copied into the predicate, which lives on inside the schema's fields after the
// builder returns.
Pred styleIn(QStringList names) {
  return [names](const Params& p) {
    return names.contains(QString::fromStdString(p.str("style", "")));
  };
}

Pred styleNotIn(QStringList names) {
  const Pred in = styleIn(std::move(names));
  return [in](const Params& p) { return !in(p); };
}

Field shown(Field f, Pred visible) {
  f.visible = std::move(visible);
  return f;
}

std::vector<Field> buildVisualizerSchema() {
  // Spectrogram counts as a spectrum style here, so it keeps the bar count and frequency settings.
  const Pred spectrum = styleNotIn({"VU Meters", "Oscilloscope"});
  Field source = combo("source", "Audio source", {}, "Master", "Visualizer");
  Field image = field(Kind::File, "image", "Centre image", "", "Look");
  image.placeholder = "logo inside the circle";
  image.visible = styleIn({"Circular Spectrum"});
  return {
      source,
      combo("style", "Style", vizStyles, "Spectrum Bars", "Visualizer"),
      combo("channel", "Channel", vizChannels, "Mix", "Visualizer"),
      shown(number("bars", "Bars", 64, 4, 256, 1, 0, "", "Visualizer"), spectrum),
      shown(check("log", "Logarithmic frequency scale", true, "Visualizer"), spectrum),
      shown(number("minFreq", "Lowest frequency", 30, 10, 2000, 10, 0, " Hz", "Visualizer"),
            spectrum),
      shown(number("maxFreq", "Highest frequency", 16000, 1000, 24000, 500, 0, " Hz",
                   "Visualizer"),
            spectrum),
      slider("smoothing", "Smoothing", 0.6, 0, 0.95, 0.05, 2, "Response"),
      slider("gain", "Sensitivity", 0, -20, 40, 1, 0, "Response"),
      shown(slider("range", "Range (dB)", 60, 30, 100, 5, 0, "Response"),
            styleNotIn({"Oscilloscope"})),
      shown(check("peaks", "Peak hold", true, "Response"),
            styleNotIn({"Spectrogram", "Oscilloscope"})),
      colour("colour1", "Colour", "#00E5FF", "Look"),
      colour("colour2", "Gradient to", "#7C4DFF", "Look"),
      check("gradient", "Gradient", true, "Look"),
      shown(colour("peakColour", "Peak colour", "#FFFFFF", "Look"),
            [](const Params& p) { return p.flag("peaks", true); }),
      colour("background", "Background", "#00000000", "Look"),
      shown(slider("gap", "Bar gap", 0.25, 0, 0.8, 0.05, 2, "Look"),
            styleIn({"Spectrum Bars", "Mirrored Bars", "Circular Spectrum"})),
      shown(check("rounded", "Rounded bars", true, "Look"),
            styleIn({"Spectrum Bars", "Mirrored Bars", "Circular Spectrum", "VU Meters"})),
      shown(number("lineWidth", "Line width", 4, 1, 20, 1, 0, " px", "Look"),
            styleIn({"Oscilloscope", "Line Spectrum"})),
      image,
      number("x", "Left", 160, -1920, 1920, 10, 0, " px", "Area"),
      number("y", "Top", 290, -1080, 1080, 10, 0, " px", "Area"),
      number("w", "Width", 1600, 16, 3840, 10, 0, " px", "Area"),
      number("h", "Height", 500, 16, 2160, 10, 0, " px", "Area"),
  };
}

}  // namespace

// Built on the first call and then shared; every later call returns the same vector.
const std::vector<Field>& vizSchema() {
  static const std::vector<Field> schema = buildVisualizerSchema();
  return schema;
}

// Maps free text to a tap name: empty text or "master" gives "Master", and "c", "Bus C" or "busc"
// all give "BusC". Anything else, such as "Bus H", gives an empty string, which setSource takes as
// a cue to look for an input.
std::string busOrMaster(const std::string& value) {
  const QString v = QString::fromStdString(value).trimmed();
  if (v.isEmpty() || v.compare("Master", Qt::CaseInsensitive) == 0) return "Master";
  QString u = v;
  u.remove(' ');
  u = u.toUpper();
  if (u.size() == 1 && QString("ABCDEFG").contains(u)) return "Bus" + u.toStdString();
  if (u.size() == 4 && u.startsWith("BUS") && QString("ABCDEFG").contains(u[3]))
    return "Bus" + std::string(1, char(u[3].toLatin1()));
  return {};
}

VisualizerSource::VisualizerSource(const InputState& input, AudioEngine* audio)
    : GenSource(input), audio_(audio) {
  const json p = withDefaults(vizSchema(), paramsOf(input));
  retap(view(p).str("source", "Master"));
}

VisualizerSource::~VisualizerSource() {
  // The loop is stopped before the tap is released and the members it may use are destroyed. This
  // happens outside the lock, because needsFrame takes the same mutex.
  stopLoop();
  std::lock_guard lock(mutex);
  if (tap && audio_) audio_->removeTap(tap);
  tap.reset();
}

// An unchanged name returns early, so the current tap and its unread audio survive edits to other
// settings. Otherwise the old tap is removed before the new one is requested. Without an audio
// engine there is never a tap.
void VisualizerSource::retap(const std::string& name) {
  std::lock_guard lock(mutex);
  if (tap && tap->source == name) return;
  if (!audio_) return;
  if (tap) audio_->removeTap(tap);
  tap = audio_->addTap(name, 2);
}

std::string VisualizerSource::tapName() const {
  std::lock_guard lock(mutex);
  return tap ? tap->source : std::string();
}

// Only the source needs action here; the other settings are read afresh by needsFrame and render.
// Defaults are filled in first so that a missing source resolves as it does in the constructor.
void VisualizerSource::paramsChanged(const json&, const json& newParams) {
  const json p = withDefaults(vizSchema(), newParams);
  retap(view(p).str("source", "Master"));
}

// Does the audio work for render as well as deciding whether to draw: it drains the tap, advances
// the analysis and then applies the silence rule. It must therefore run even for frames that end
// up not being drawn.
bool VisualizerSource::needsFrame(const json& rawParams, std::int64_t, bool changed, double t) {
  const json params = withDefaults(vizSchema(), rawParams);
  const Params& p = view(params);
  std::shared_ptr<AudioTap> current;
  {
    // The shared pointer is copied under the lock, so a retap can replace the member while this
    // call goes on reading the old tap without holding the mutex.
    std::lock_guard lock(mutex);
    current = tap;
  }
  if (current && current->channels == 2) {
    // Reads count stereo frames, not floats: 4800 frames of two samples fill the 9600 floats. The
    // loop runs until the ring is empty so that no backlog builds up.
    std::vector<float> scratch(9600);
    for (;;) {
      const std::size_t got = current->ring.read(scratch.data(), 4800);
      if (got == 0) break;
      for (std::size_t i = 0; i < got; ++i) analysis.push(scratch[2 * i], scratch[2 * i + 1]);
      analysis.frames += static_cast<long long>(got);
    }
  }
  double dt = 0;
  // A negative lastTime means there is no earlier frame, so one frame period is assumed, for
  // example 0.04 s at 25 fps. Later steps are clamped: a clock that goes back gives 0, and a 3 s
  // pause counts as 0.5 s.
  if (lastTime < 0)
    dt = 1 / std::max(fps.load(), 1.0);
  else
    dt = std::clamp(t - lastTime, 0.0, 0.5);
  lastTime = t;
  analyseAudio(analysis, p, dt);

  double sum = analysis.level[0] + analysis.level[1] + analysis.holdLevel[0] + analysis.holdLevel[1];
  for (float v : analysis.bandLevels) sum += v;
  for (float v : analysis.bandPeaks) sum += v;
  bool quiet = sum < 0.001;
  // Levels can read zero while sound has just arrived, so the newest 2048 samples are checked too,
  // walking back from writeIndex. Adding two ring lengths offsets the subtraction: with writeIndex
  // 0 and i 0 the index is kRing - 1, the last slot.
  for (int i = 0; quiet && i < 2048; ++i) {
    const std::size_t k = std::size_t((analysis.writeIndex - 1 - i + 2 * VizAnalysis::kRing) %
                                      VizAnalysis::kRing);
    if (std::abs(analysis.ringL[k]) > 1e-5f || std::abs(analysis.ringR[k]) > 1e-5f) quiet = false;
  }
  const bool spectrogram = p.str("style", "") == "Spectrogram";
  if (!quiet) {
    silentSkip = false;
    return true;
  }
  // The first quiet frame after sound is still drawn, so the picture settles in its silent state;
  // the following ones are skipped. Three quiet frames in a row return true, false, false. A
  // spectrogram is drawn even in silence.
  if (!changed && !spectrogram) {
    const bool draw = !silentSkip;
    silentSkip = true;
    return draw;
  }
  // A settings change during silence draws once, and that frame already shows the silent state, so
  // the next unchanged one can be skipped.
  silentSkip = !spectrogram;
  return true;
}

// Draws from the analysis that needsFrame last updated and reads no audio itself.
bool VisualizerSource::render(QImage& image, const json& rawParams, std::int64_t, bool, double) {
  const json params = withDefaults(vizSchema(), rawParams);
  QPainter painter(&image);
  drawVisualizer(analysis, painter, image.width(), image.height(), view(params), fileFolders());
  return true;
}

}  // namespace brv::gen
