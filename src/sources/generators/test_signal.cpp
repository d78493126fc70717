// The test signal's settings, names and sound, and its source.
#include "sources/generators/test_signal.h"

#include <QPainter>
#include <cmath>
#include <numbers>

#include "audio/dsp/pink_filter.h"
#include "engine/mix/audio_types.h"

namespace brv::gen {

// These strings are also the stored values: the painter, isMotionPattern and the visibility rules
// compare them literally, so a renamed entry must be renamed there too. selectIndex uses the
// position, and itemCount() must equal the length.
const QStringList TEST_PATTERNS = {
    "SMPTE Bars", "HD Bars (RP 219)", "EBU Bars 100%", "EBU Bars 75%",   "PLUGE",
    "Grey Ramp",  "Colour Ramps",     "Zone Plate",    "Crosshatch",     "Checkerboard",
    "Moving Box", "Scrolling Bars",   "AV Sync",       "Solid Colour"};
const QStringList TEST_TONES = {"None",     "1 kHz -18 dBFS", "1 kHz -20 dBFS",
                                "L/R Ident", "Pink Noise",    "Sweep"};

namespace {

std::vector<Field> buildTestSignalSchema() {
  // The predicate copies the list of names, because it lives on in the static schema after this
  // builder has returned.
  const auto patternIn = [](QStringList names) {
    return [names](const Params& p) {
      return names.contains(QString::fromStdString(p.str("pattern", "")));
    };
  };
  Field colourField = colour("colour", "Colour", "#808080", "Signal");
  colourField.visible = patternIn({"Solid Colour"});
  Field cell = number("cell", "Cell size", 120, 8, 540, 4, 0, " px", "Signal");
  cell.visible = patternIn({"Crosshatch", "Checkerboard", "Moving Box", "Scrolling Bars"});
  Field speed = number("speed", "Speed", 480, 0, 7680, 40, 0, " px/s", "Signal");
  speed.visible = patternIn({"Zone Plate", "Moving Box", "Scrolling Bars"});
  Field mode = combo("timecodeMode", "Timecode", {"Running", "Time of Day"}, "Running", "Overlays");
  mode.visible = [](const Params& p) { return p.flag("timecode", false); };
  return {
      combo("pattern", "Pattern", TEST_PATTERNS, "SMPTE Bars", "Signal"),
      colourField,
      cell,
      speed,
      combo("tone", "Audio tone", TEST_TONES, "None", "Signal"),
      text("ident", "Ident", "", "Overlays", {}, "e.g. Brivane  CAM 1"),
      check("timecode", "Timecode burn-in", false, "Overlays"),
      mode,
      check("resolution", "Resolution label", false, "Overlays"),
  };
}

// Keeps only ASCII letters and digits, in lower case: "HD Bars (RP 219)" becomes "hdbarsrp219".
// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string foldName(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const char c = char(std::tolower(static_cast<unsigned char>(ch)));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

}  // namespace

const std::vector<Field>& tsSchema() {
  static const std::vector<Field> schema = buildTestSignalSchema();
  return schema;
}

bool isMotionPattern(const std::string& pattern) {
  return pattern == "Zone Plate" || pattern == "Moving Box" || pattern == "Scrolling Bars" ||
         pattern == "AV Sync";
}

bool wantsAudio(const json& params) {
  const json p = withDefaults(tsSchema(), params);
  return view(p).str("tone", "None") != "None" || view(p).str("pattern", "") == "AV Sync";
}

// Keys must be in folded form, since resolveListName looks them up with a folded value; a key with
// a capital or a space would never match. The values must be spelled as in TEST_PATTERNS.
const std::map<std::string, QString>& patternAliases() {
  static const std::map<std::string, QString> aliases = {
      {"bars", "SMPTE Bars"},        {"smpte", "SMPTE Bars"},      {"hd", "HD Bars (RP 219)"},
      {"rp219", "HD Bars (RP 219)"}, {"ebu", "EBU Bars 100%"},     {"ebu100", "EBU Bars 100%"},
      {"ebu75", "EBU Bars 75%"},     {"ramp", "Grey Ramp"},        {"greysteps", "Grey Ramp"},
      {"zone", "Zone Plate"},        {"grid", "Crosshatch"},       {"checker", "Checkerboard"},
      {"box", "Moving Box"},         {"scroll", "Scrolling Bars"}, {"sync", "AV Sync"},
      {"avsync", "AV Sync"},         {"solid", "Solid Colour"},    {"colour", "Solid Colour"},
      {"color", "Solid Colour"},     {"solidcolor", "Solid Colour"},
      {"colorramps", "Colour Ramps"}};
  return aliases;
}

const std::map<std::string, QString>& toneAliases() {
  static const std::map<std::string, QString> aliases = {
      {"off", "None"},           {"0", "None"},
      {"1khz", "1 kHz -18 dBFS"}, {"tone", "1 kHz -18 dBFS"},
      {"18", "1 kHz -18 dBFS"},  {"1khz18", "1 kHz -18 dBFS"},
      {"20", "1 kHz -20 dBFS"},  {"1khz20", "1 kHz -20 dBFS"},
      {"lr", "L/R Ident"},       {"ident", "L/R Ident"},
      {"pink", "Pink Noise"},    {"noise", "Pink Noise"},
      {"sweep", "Sweep"}};
  return aliases;
}

// The order decides ambiguous input: "ebu" is caught by its alias, while "EBU bars" has none and
// takes the first name that begins with "ebubars", EBU Bars 100%.
QString resolveListName(const QStringList& names, const std::string& value,
                        const std::map<std::string, QString>& aliases) {
  const std::string key = foldName(value);
  for (const QString& n : names)
    if (foldName(n.toStdString()) == key) return n;
  if (const auto it = aliases.find(key); it != aliases.end()) return it->second;
  // An empty key is a prefix of every name and would pick the first one, so it must skip this
  // search.
  if (!key.empty())
    for (const QString& n : names)
      if (foldName(n.toStdString()).rfind(key, 0) == 0) return n;
  return {};
}

// ---- sound -----------------------------------------------------------------

float TestSignalAudio::pink(float* b) {
  // Maps the generator's 32-bit value to the range -1 to 1. Left and right draw from the same
  // generator in turn but keep separate filter states in b, so the channels differ.
  const float w = float(double(noise()) / 4294967296.0 * 2.0 - 1.0);
  return std::clamp(dsp::pinkStep(b, w) * 0.055f, -1.0f, 1.0f);
}

std::int64_t AvSyncClock::frameAt(double seconds, double fps) {
  if (fps <= 1) fps = 29.97;
  const int n = std::max(1, int(std::lround(fps)));
  // Half a frame is added so that a picture slightly early counts for the coming second. At 25
  // fps, 0.99 s becomes 1.01 and gives frame 25, the first of second 1.
  const double at = seconds + 0.5 / fps;
  const auto second = static_cast<std::int64_t>(std::floor(at));
  // The first call in a new second returns that second's frame 00 however late it comes; a first
  // call at 1.30 s still gives 25 at 25 fps.
  if (second != second_ || n == 1) {
    second_ = second;
    return second * n;
  }
  // Every picture within the white frame's own period is white too: when
  // the engine draws a burst of pictures there, the one it shows is white
  // whichever of them it is.
  return second * n + std::clamp(int(std::floor((at - double(second)) * fps)), 0, n - 1);
}

// Tones are computed from the absolute sample index, so consecutive blocks join without a phase
// jump. Pink noise and the sweep carry state from sample to sample and need the blocks made in
// order. `out` must hold 2 * count floats.
void TestSignalAudio::synthesise(float* out, int count, std::int64_t first, const json& params,
                                 double fps, double origin) {
  const json p = withDefaults(tsSchema(), params);
  const std::string pattern = view(p).str("pattern", "SMPTE Bars");
  const std::string tone = view(p).str("tone", "None");
  if (fps <= 1) fps = 29.97;
  // A second holds 1000 whole cycles, so dropping the whole seconds leaves the phase alone and
  // keeps the sine's argument small.
  const auto sine1k = [](double t) {
    return std::sin(2 * std::numbers::pi * 1000 * (t - std::floor(t)));
  };
  for (int k = 0; k < count; ++k) {
    const double t = double(first + k) / kRate;
    float l = 0, r = 0;
    if (pattern == "AV Sync") {
      const double d = t - origin - std::floor(t - origin);
      const double D = 1 / fps;
      if (origin >= 0 && d >= 0 && d < D) {
        // Fades the beep over 1 ms at both ends to avoid clicks; the raised cosine below gives
        // half level at d = 0.0005.
        const double ramp = std::min({d / 0.001, 1.0, (D - d) / 0.001});
        if (ramp >= 0)
          l = r = float(std::sin(2 * std::numbers::pi * 1000 * d) * kG18 *
                        (0.5 - 0.5 * std::cos(std::numbers::pi * std::min(ramp, 1.0))));
      }
    } else if (tone == "1 kHz -18 dBFS" || tone == "1 kHz -20 dBFS") {
      l = r = float((tone == "1 kHz -18 dBFS" ? kG18 : kG20) * sine1k(t));
    } else if (tone == "L/R Ident") {
      // A two-second cycle: left sounds from 0 to 0.5 s, right from 1 to 1.5 s, with silence
      // between and 5 ms fades.
      const double u = t - 2 * std::floor(t / 2);
      const auto env = [](double v) { return std::clamp(std::min(v, 0.5 - v) / 0.005, 0.0, 1.0); };
      if (u < 0.5) l = float(kG18 * env(u) * sine1k(t));
      else if (u >= 1 && u < 1.5) r = float(kG18 * env(u - 1) * sine1k(t));
    } else if (tone == "Pink Noise") {
      l = pink(pinkL);
      r = pink(pinkR);
    } else if (tone == "Sweep") {
      const double ph = std::fmod(t, 10.0);
      // Rises exponentially from 20 Hz to 20 kHz in ten seconds, passing about 632 Hz at five.
      const double f = 20 * std::pow(1000.0, ph / 10);
      // The phase is summed sample by sample because the frequency keeps changing; the sine of f *
      // t would run at the wrong pitch.
      sweepPhase = std::fmod(sweepPhase + 2 * std::numbers::pi * f / kRate, 2 * std::numbers::pi);
      // Fades over 10 ms at each end of the sweep, which hides the drop back to 20 Hz.
      const double a = kG18 * std::max(0.0, std::min(1.0, std::min(ph, 10 - ph) / 0.01));
      l = r = float(a * std::sin(sweepPhase));
    }
    out[2 * k] = l;
    out[2 * k + 1] = r;
  }
}

// generatedFrames is the clock index of the next sample to make. The ring should therefore hold
// generatedFrames - now frames, and drift is how far it is from that.
void TestSignalAudio::fill(AudioRing& ring, const json& params, double seconds, double fps,
                           double origin) {
  if (fps <= 1) fps = 29.97;
  const auto now = static_cast<std::int64_t>(seconds * kRate);
  if (!wantsAudio(params)) {
    // Follows the clock while silent, so a tone chosen later starts at the present instead of
    // catching up.
    generatedFrames = now;
    return;
  }
  if (generatedFrames < now) generatedFrames = now;
  const auto queued = static_cast<std::int64_t>(ring.queued());
  const std::int64_t drift = queued + now - generatedFrames;
  // Up to 480 frames (10 ms) of drift is tolerated. With now = 48000 and generatedFrames = 50000,
  // 2000 frames are expected: 2600 queued moves the index on by 600, and 1400 queued adds 600
  // frames of silence, so later samples still play near their clock time.
  if (drift >= 481) {
    generatedFrames += drift;
  } else if (drift <= -481) {
    block.assign(std::size_t(-drift) * 2, 0.0f);
    ring.write(block.data(), std::size_t(-drift));
  }
  // At 25 fps this is 0.08 s, or 3840 frames, ahead of now.
  const std::int64_t target = now + static_cast<std::int64_t>((1 / fps + 0.04) * kRate);
  while (generatedFrames < target) {
    const int count = int(std::min<std::int64_t>(target - generatedFrames, 480));
    block.resize(std::size_t(count) * 2);
    synthesise(block.data(), count, generatedFrames, params, fps, origin);
    ring.write(block.data(), std::size_t(count));
    generatedFrames += count;
  }
}

// ---- source ----------------------------------------------------------------

TestSignalSource::TestSignalSource(const InputState& input) : GenSource(input) {
  if (!audioRing.load()) audioRing.store(std::make_shared<AudioRing>(2, 48000));
}

// The loop must end before audio and avSync are destroyed, as its callbacks use them.
TestSignalSource::~TestSignalSource() { stopLoop(); }

void TestSignalSource::selectIndex(int index) {
  if (index >= 0 && index < TEST_PATTERNS.size())
    patchParams(key, {{"pattern", TEST_PATTERNS[index].toStdString()}}, true);
}

bool TestSignalSource::needsFrame(const json& params, std::int64_t, bool changed, double) {
  if (changed) return true;
  const json p = withDefaults(tsSchema(), params);
  // A still pattern is repainted only on a change, unless its burnt-in timecode has to run.
  return isMotionPattern(view(p).str("pattern", "")) || view(p).flag("timecode", false);
}

bool TestSignalSource::render(QImage& image, const json& params, std::int64_t frame, bool,
                              double t) {
  const double f = fps.load();
  // AV Sync counts its frames on the clock of its beep, so that the white
  // frame and the beep agree however often the engine ticks. The tick time
  // is the slot of the engine frame the picture is handed to, the time
  // that frame's captures are stamped with. The white frame must be seen:
  // a busy compositor that drops its frame shows it in the next one.
  if (view(withDefaults(tsSchema(), params)).str("pattern", "") == "AV Sync" && origin_ >= 0) {
    frame = avSync.frameAt(t - origin_, f);
    // Uses the same rounding and fallback rate as AvSyncClock, so the remainder is zero exactly on
    // the white frame.
    keepUntilShown = frame % std::max(1, int(std::lround(f > 1 ? f : 29.97))) == 0;
  }
  // Picture time comes from the frame number, not from t, so motion advances in equal steps per
  // frame: frame 45 at 30 fps is drawn for 1.5 s.
  paintTestSignal(image, params, frame, double(frame) / std::max(f, 1.0), f);
  return true;
}

void TestSignalSource::renderAudio(const json& params, double seconds) {
  // The local shared_ptr keeps the ring alive until fill returns.
  const std::shared_ptr<AudioRing> ring = audioRing.load();
  if (!ring) return;
  // The seconds of AV Sync start at the first tick's time, a slot of the
  // engine's frame grid, so that the white frame is the picture of a
  // second's slot and the beep starts with it.
  if (origin_ < 0 && frameTime > 0) origin_ = frameTime;
  audio.fill(*ring, params, seconds, fps.load(), origin_);
}

// Wider than needsFrame: a tone over a still pattern counts as animated although it needs no new
// pictures.
bool TestSignalSource::animated(const json& params) {
  const json p = withDefaults(tsSchema(), params);
  return isMotionPattern(view(p).str("pattern", "")) || view(p).flag("timecode", false) ||
         wantsAudio(p);
}

}  // namespace brv::gen
