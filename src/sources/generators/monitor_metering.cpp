// The audio monitor's settings, the tap it measures, its measuring state
// (history, averaging window, alerts, peak bars) and its source.
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/engine.h"
#include "engine/mix/audio_types.h"
#include "sources/generators/monitor.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// Stands for "nothing measured": it compares below both alert limits and turns into -120 where a
// finite number is needed.
constexpr double kNegInf = -std::numeric_limits<double>::infinity();

std::vector<Field> buildMonitorSchema() {
  Field source = combo("source", "Audio", {}, "Output", "Audio");
  // Given as a function because buses and inputs change, while the schema is built only once.
  source.optionsFn = monitorSourceOptions;
  Field messageSeconds =
      number("messageSeconds", "Hide messages after", 0, 0, 3600, 5, 0, " s", "Messages");
  messageSeconds.placeholder = "0 = until cleared";
  return {
      combo("video", "Picture", {"Output 1", "Output 2", "Output 3", "Output 4", "Preview", "None"},
            "Output 1", "Picture"),
      combo("layout", "Layout", {"Auto", "Side Panel", "Full Screen"}, "Auto", "Picture"),
      combo("side", "Meter side", {"Right", "Left"}, "Right", "Picture"),
      slider("scale", "Scale (small monitors: larger)", 1.0, 0.5, 3, 0.05, 2, "Picture"),
      slider("opacity", "Panel opacity", 0.75, 0, 1, 0.05, 2, "Picture"),
      source,
      combo("display", "Meter shows", {"Short-term (3 s)", "Momentary (400 ms)"},
            "Short-term (3 s)", "Audio"),
      check("peaks", "L / R peak meters", true, "Audio"),
      number("low", "OK from", -26, -60, 0, 0.5, 1, " LUFS", "Levels"),
      number("high", "OK up to", -20, -60, 0, 0.5, 1, " LUFS", "Levels"),
      number("silence", "Silence below", -50, -70, -20, 1, 0, " LUFS", "Levels"),
      check("alertLoud", "Too loud alert", true, "Alerts"),
      check("alertQuiet", "Too quiet alert", true, "Alerts"),
      number("window", "Averaging", 6, 2, 30, 1, 0, " s", "Alerts"),
      number("delay", "Alert after", 2, 0, 30, 0.5, 1, " s", "Alerts"),
      check("blink", "Blink", true, "Alerts"),
      check("showSilence", "Show SILENCE when nothing plays", true, "Alerts"),
      check("graph", "History graph", true, "Graph"),
      number("history", "History", 30, 10, 300, 5, 0, " s", "Graph"),
      messageSeconds,
      colour("messageColour", "Message colour", "#FFD60A", "Messages"),
  };
}

// Undoes the loudness formula L = 10 log10(E) - 0.691, so that blocks are averaged as power and
// not as decibels; -0.691 LUFS gives 1.
double energy(double v) { return std::pow(10.0, (v + 0.691) / 10.0); }

float stored(double v) { return std::isfinite(v) && v >= -120 ? float(v) : -120.0f; }

}  // namespace

// Both the GUI and the render thread come here; the static is initialised once, whichever is
// first.
const std::vector<Field>& monitorSchema() {
  static const std::vector<Field> schema = buildMonitorSchema();
  return schema;
}

std::vector<std::pair<QString, std::string>> monitorSourceOptions() {
  std::vector<std::pair<QString, std::string>> out = {{"Audio of the picture's output", "Output"},
                                                      {"Master", "Master"}};
  const ProductionState& production = Store::get().production;
  for (char c : kBusLetters) {
    QString label = QString("Bus %1").arg(c);
    if (const BusState* bus = production.audio.bus(c); bus && !bus->name.empty())
      label += " (" + QString::fromStdString(bus->name) + ")";
    out.emplace_back(label, std::string("Bus") + c);
  }
  // The stored value holds the key, so a changed number or title alters the label but not the
  // choice.
  for (const InputState& in : std::as_const(production.inputs))
    if (in.hasAudio)
      out.emplace_back(QString("Input %1: %2").arg(in.number).arg(QString::fromStdString(in.title)),
                       "ch:" + in.key);
  return out;
}

// An empty source means Master and a named one is taken as it is. "Output" follows the audio of
// the output shown, with Master for Preview, None or an output that has no slot.
std::string monitorTapName(const json& params) {
  const Params& p = view(params);
  const std::string source = p.str("source", "Output");
  if (source.empty()) return "Master";
  if (source != "Output") return source;
  static const QRegularExpression outputN("^Output ([1-4])$");
  const auto match = outputN.match(QString::fromStdString(p.str("video", "Output 1")));
  if (!match.hasMatch()) return "Master";
  const std::size_t n = std::size_t(match.captured(1).toInt());
  const auto& slots = Store::get().settings.outputs.slots;
  if (slots.size() < n) return "Master";
  const std::string& a = slots[n - 1].audioChannels;
  if (a.empty() || a == "Master") return "Master";
  // Other values count by their first letter: "B" gives "BusB", and a leading M gives Master.
  if (a.rfind("Bus", 0) == 0) return a;
  if (a[0] == 'M') return "Master";
  return "Bus" + a.substr(0, 1);
}

QString tapLabel(const std::string& name) {
  if (name.size() == 4 && name.rfind("Bus", 0) == 0) {
    QString label = QString("Bus %1").arg(QChar(name[3]));
    const char letter = name[3] >= 'B' && name[3] <= 'G' ? name[3] : 'A';
    if (const BusState* bus = Store::get().production.audio.bus(letter); bus && !bus->name.empty())
      label += " " + QString::fromStdString(bus->name);
    return label;
  }
  if (name.rfind("ch:", 0) == 0) {
    if (const InputState* in = std::as_const(Store::get()).input(name.substr(3)))
      return QString("Input %1: %2").arg(in->number).arg(QString::fromStdString(in->title));
    return "Input";
  }
  return "Master";
}

bool monitorShowsPicture(const json& params) {
  return view(params).str("video", "Output 1") != "None";
}

QString monitorLabel(const json& params) {
  const QString audio = tapLabel(monitorTapName(params));
  if (!monitorShowsPicture(params)) return audio;
  return qstr(view(params), "video", "Output 1") + QString::fromUtf8("  \u00B7  ") + audio;
}

// ---- Monitor ----

Monitor::Monitor() : meter(2, 48000.0), history(kHistory) {
  momentary = shortTerm = windowLoudness = shownValue = kNegInf;
  // The callback captures this, so a Monitor has to stay at its address.
  meter.onBlock = [this](double m, double s) { onBlock(m, s); };
}

// Levels of the former tap must not reach the new averages or alerts. The params stay, as
// needsFrame sets them on each pass.
void Monitor::reset() {
  meter.reset();
  std::fill(history.begin(), history.end(), HistoryEntry{});
  head = count = 0;
  loudAlert = quietAlert = false;
  loudOnTime = loudOffTime = quietOnTime = quietOffTime = silenceTime = 0;
  momentary = shortTerm = windowLoudness = shownValue = kNegInf;
  barValue = -120;
  samplePeak = {0, 0};
  peakBar = {-120, -120};
  peakHold = {-120, -120};
  peakHoldTime = {0, 0};
}

bool Monitor::showsMomentary() const {
  return qstr(view(params), "display", "").startsWith("Momentary");
}

// Sample peaks only grow here until tick reads and clears them. The meter reports its blocks
// through onBlock, which reads params, so these must be set before feeding.
void Monitor::feed(const float* samples, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c)
      samplePeak[std::size_t(c)] =
          std::max(samplePeak[std::size_t(c)], std::abs(samples[2 * i + std::size_t(c)]));
  meter.process(samples, frames);
}

// Advances everything by one 100 ms block, hence the steps of 0.1 s. The new entry is stored first
// because the averaging window includes it; its alert bits follow at the end, once the alerts are
// decided.
void Monitor::onBlock(double m, double s) {
  const Params& p = view(params);
  momentary = m;
  shortTerm = s;
  // shownValue changes on every third block, about every 0.3 s, so that the figure stays readable.
  if (blockCount >= 2) {
    blockCount = 0;
    shownValue = showsMomentary() ? m : s;
  } else {
    ++blockCount;
  }
  const double low = p.num("low", -26), high = p.num("high", -20);
  // Limits entered the wrong way round still form a range: -20 and -26 give -26 to -20.
  const double lo = std::min(low, high), hi = std::max(low, high);
  const double sil = p.num("silence", -50);

  HistoryEntry& written = history[std::size_t(head)];
  written.momentary = stored(m);
  written.shortTerm = stored(s);
  written.flags = m > sil ? 0 : 4;
  head = (head + 1) % kHistory;
  count = std::min(count + 1, kHistory);
  silenceTime = m > sil ? 0 : silenceTime + 0.1;

  // Window length in blocks: 6 s gives 60. It never exceeds the blocks written so far, so after 5
  // blocks w is 5; count is at least 1 here, which keeps the division by w valid.
  int w = int(std::round(p.num("window", 6) * 10));
  w = std::min({std::max(w, 10), count, 300});
  std::vector<double> values;
  values.reserve(std::size_t(w));
  for (int i = 0; i < w; ++i)
    if (const double v = entry(i).momentary; v > sil) values.push_back(v);
  const std::size_t n = values.size();
  bool dynamic = false;
  double fraction = 0;
  windowLoudness = kNegInf;
  if (n > 0) {
    double sum = 0;
    for (double v : values) sum += energy(v);
    const double ungated = sum > 0 ? 10 * std::log10(sum / double(n)) - 0.691 : kNegInf;
    // Blocks more than 10 below the plain average are left out. With 30 blocks at -20 and 30 at
    // -40 the average is about -23, the gate -33, and the result -20.
    const double gate = std::max(sil, ungated - 10);
    double gatedSum = 0;
    int gatedCount = 0;
    for (double v : values)
      if (v > gate) {
        gatedSum += energy(v);
        ++gatedCount;
      }
    if (gatedCount > 0) windowLoudness = 10 * std::log10(gatedSum / gatedCount) - 0.691;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Compares the levels at 90 % and 10 % of the sorted blocks, so a few outliers do not count as
    // movement.
    dynamic =
        sorted[std::size_t(double(n - 1) * 0.9)] - sorted[std::size_t(double(n - 1) * 0.1)] > 4;
    fraction = double(n) / double(w);
  }
  // Needs a tenth of the window above silence, at least 3 blocks. An active alert holds 1 lower:
  // with a limit of -20 it starts above -20 and ends at -21.
  const bool loudCondition = p.flag("alertLoud", true) && int(n) >= std::max(w / 10, 3) &&
                             windowLoudness > hi - (loudAlert ? 1 : 0);
  // A steady sound close to the silence level is taken for background noise: the level must vary
  // or lie more than 12 above silence, and a quarter of the window must be audible.
  const bool quietCondition = p.flag("alertQuiet", true) && fraction >= 0.25 &&
                              (dynamic || windowLoudness > sil + 12) &&
                              windowLoudness < lo + (quietAlert ? 1 : 0);
  const double d = std::max(p.num("delay", 2), 0.0);
  // Times must be unbroken: one block against the trend restarts the count. A 2 s delay raises the
  // alert on the 20th block, and clearing takes 15. The 1e-9 absorbs rounding, since ten additions
  // of 0.1 end just under 1.
  const auto step = [d](bool condition, double& onTime, double& offTime, bool& alert) {
    if (condition) {
      onTime += 0.1;
      offTime = 0;
      if (onTime >= d - 1e-9) alert = true;
    } else {
      offTime += 0.1;
      onTime = 0;
      if (offTime >= 1.5 - 1e-9) alert = false;
    }
  };
  step(loudCondition, loudOnTime, loudOffTime, loudAlert);
  step(quietCondition, quietOnTime, quietOffTime, quietAlert);
  // Loud wins while its release time still runs. quietOnTime is kept, so a lasting quiet condition
  // shows as soon as loud clears.
  if (loudAlert && quietAlert) quietAlert = false;
  // Clearing the on times too makes the full delay run again when sound returns.
  if (silenceTime >= 1.5 - 1e-9) {
    loudAlert = quietAlert = false;
    loudOnTime = quietOnTime = 0;
  }
  written.flags |= std::uint8_t((loudAlert ? 1 : 0) | (quietAlert ? 2 : 0));
}

// Peak bars rise at once and fall 24 dB per second; holds stay 1.5 s, then fall 12 dB per second,
// never below the bar.
double Monitor::tick(double dt, double t) {
  lastTime = t;
  for (std::size_t c = 0; c < 2; ++c) {
    double db = samplePeak[c] > 0 ? 20 * std::log10(double(samplePeak[c])) : kNegInf;
    samplePeak[c] = 0;
    if (!std::isfinite(db) || db < -120) db = -120;
    peakBar[c] = std::max(db, peakBar[c] - 24 * dt);
    if (peakBar[c] >= peakHold[c]) {
      peakHold[c] = peakBar[c];
      peakHoldTime[c] = t;
    } else if (t - peakHoldTime[c] > 1.5) {
      peakHold[c] = std::max(peakBar[c], peakHold[c] - 12 * dt);
    }
  }
  double target = showsMomentary() ? momentary : shortTerm;
  // An infinite target would stay in barValue for good, as later steps would compute with it.
  if (!std::isfinite(target) || target < -120) target = -120;
  // Using dt gives the same 80 ms smoothing at any frame rate: 0.04 s covers about 39 % of the
  // distance.
  barValue += (target - barValue) * (1 - std::exp(-std::max(dt, 0.0) / 0.08));
  return barValue;
}

// ---- MonitorSource ----

MonitorSource::MonitorSource(const InputState& input, AudioEngine* audio)
    : GenSource(input), audio_(audio) {
  retap(withDefaults(monitorSchema(), paramsOf(input)));
}

MonitorSource::~MonitorSource() {
  // Must come before the lock: the render thread takes this mutex in needsFrame, so joining it
  // while holding the mutex could deadlock.
  stopLoop();
  std::lock_guard lock(mutex);
  if (tap && audio_) audio_->removeTap(tap);
  tap.reset();
}

void MonitorSource::retap(const json& params) {
  const std::string name = monitorTapName(params);
  const QString label = monitorLabel(params);
  std::lock_guard lock(mutex);
  label_ = label;
  // An unchanged tap keeps its history and alerts; only the label is renewed.
  if (tap && tap->source == name) return;
  if (tap && audio_) audio_->removeTap(tap);
  tap = audio_ ? audio_->addTap(name, 2) : nullptr;
  // Only a flag, because the render thread owns the monitor and resets it on its next pass.
  resetPending = true;
}

std::string MonitorSource::tapName() const {
  std::lock_guard lock(mutex);
  return tap ? tap->source : std::string();
}

QString MonitorSource::label() const {
  std::lock_guard lock(mutex);
  return label_;
}

void MonitorSource::paramsChanged(const json&, const json& newParams) {
  retap(withDefaults(monitorSchema(), newParams));
}

// Does the measuring as well as answering: audio is drained and the bars move on each call, even
// when no picture is wanted.
bool MonitorSource::needsFrame(const json& rawParams, std::int64_t, bool changed, double t) {
  const json p = withDefaults(monitorSchema(), rawParams);
  std::shared_ptr<AudioTap> current;
  {
    std::lock_guard lock(mutex);
    // The copied pointer keeps the tap alive if retap replaces it while the ring is read without
    // the lock.
    current = tap;
    if (resetPending) {
      monitor.reset();
      resetPending = false;
    }
  }
  monitor.params = p;
  // 4800 stereo frames fill the 9600 floats of scratch exactly.
  if (current && current->channels == 2)
    while (const std::size_t n = current->ring.read(scratch.data(), 4800))
      monitor.feed(scratch.data(), n);
  // The first pass assumes one frame period. The clamp keeps a stall from dropping the bars by
  // more than half a second's fall.
  const double dt =
      lastTickTime < 0 ? 1 / std::max(fps.load(), 1.0) : std::clamp(t - lastTickTime, 0.0, 0.5);
  lastTickTime = t;
  monitor.tick(dt, t);
  // Limits painting to about 30 pictures per second. The 0.88 leaves room for jitter: at 60 fps
  // the second tick, 33.3 ms on, passes the 29.3 ms limit.
  if (changed || lastFrameTime < 0 || t - lastFrameTime >= 0.88 / 30) {
    lastFrameTime = t;
    return true;
  }
  return false;
}

// An output's audio choice or a bus or input name can change without the monitor's own params
// changing, so each one is resolved again.
void retapAllMonitors(Engine& engine) {
  for (const InputState& in : std::as_const(Store::get().production.inputs)) {
    if (in.type != "AudioMonitor") continue;
    if (auto* source = dynamic_cast<MonitorSource*>(engine.sources().source(in.key)))
      source->retap(withDefaults(monitorSchema(), paramsOf(in)));
  }
}

}  // namespace brv::gen
