/*
 * Runs the signal checks on a timer, turns lasting faults into problems, and logs them with an
 * optional function call and alarm sound. load fills the checks from the settings, updateRunning
 * starts or stops the timer and the Master tap, and each tick measures, compares and calls raise
 * once a fault has lasted long enough. Definitions, checks and states are parallel lists sharing
 * one index, so load must have filled the checks before they are indexed. The status functions at
 * the end read the same singleton.
 */
#include "control/automation/watchdog/monitor.h"

#include <algorithm>
#include <cmath>

#include "app/module_ext.h"
#include "app/store.h"
#include "control/automation/automation_common.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "engine/mix/audio_types.h"
#include "state/function_call.h"

namespace brv::automation {

using nlohmann::json;

// The order of the entries matters: tick uses the same index for the definition, the check, the
// state and its switch case, and load sorts the checks into this order. The ids are also the keys
// that find a check in the stored settings.
const std::array<WdCheckDef, kWdChecks> wdCheckDefs = {{
    {"black", "Program black", "PROGRAM BLACK", " %",
     "Average luma of the Output below this level (ignored during Fade To Black)", 2.0, 3.0, true, 0, 50, 0.5,
     1},
    {"frozen", "Program frozen", "PROGRAM FROZEN", " %",
     "Picture change between analysed frames below this level (still graphics count as frozen)", 0.3, 10.0,
     false, 0, 10, 0.1, 2},
    {"silence", "Master silence", "MASTER SILENCE", " dBFS", "Master peak level below this level", -50, 10.0,
     true, -90, -10, 1, 0},
    {"clipping", "Master clipping", "MASTER CLIPPING", " dBFS",
     "Master peaks at or above this level (stays active 2 s after the last clip)", -0.5, 0, true, -12, 0, 0.1,
     1},
    {"inputError", "Input errors", "INPUT ERROR", "",
     "Any input reports an error (file missing, device lost, stream down \u2026)", 0, 2.0, true, 0, 0, 1, 0},
    {"lowFps", "Low render fps", "LOW FPS", " %",
     "Rendered frames per second below this percentage of the output frame rate", 90, 5.0, true, 10, 100, 1,
     0},
}};

namespace {

constexpr std::size_t kLogLimit = 2000;
constexpr std::size_t kStatusLog = 50;

// Leaves the target untouched when the key is absent, null or of the wrong type, so callers set
// the default first. Whole numbers are accepted for a double field.
template <class T>
void readField(const json& j, const char* key, T& out) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) out = it->get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    // A number that is not finite is no threshold or duration.
    if (it->is_number() && std::isfinite(it->get<double>())) out = it->get<double>();
  } else {
    if (it->is_string()) out = it->get<std::string>();
  }
}

// The keys must match those load reads; a key renamed on one side only would make that setting
// fall back to its default at the next load.
json checkToJson(const WdCheck& c) {
  return {{"id", c.id},         {"enabled", c.enabled}, {"threshold", c.threshold},
          {"duration", c.duration}, {"action", c.action},   {"fn", c.fn},
          {"input", c.input},   {"value", c.value},     {"sound", c.sound}};
}

QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

Monitor& Monitor::get() {
  static Monitor monitor;
  return monitor;
}

Monitor::Monitor() {
  timer.setInterval(250);
  connect(&timer, &QTimer::timeout, this, [this] { tick(); });
  // Looked up at each use, because there may be no engine yet when the monitor is constructed.
  compositor = [] { return engine() ? engine()->compositor() : nullptr; };
}

Monitor::~Monitor() = default;

void Monitor::load() {
  const json blob = settingsExt("watchdog");
  bool newActive = false, newBanner = true;
  std::string sound;
  std::vector<WdCheck> read;
  if (blob.is_object()) {
    readField(blob, "active", newActive);
    readField(blob, "banner", newBanner);
    readField(blob, "soundFile", sound);
    const auto list = blob.find("checks");
    if (list != blob.end() && list->is_array()) {
      for (const json& element : *list) {
        WdCheck c;
        if (element.is_object()) {
          readField(element, "id", c.id);
          readField(element, "enabled", c.enabled);
          readField(element, "threshold", c.threshold);
          readField(element, "duration", c.duration);
          readField(element, "action", c.action);
          readField(element, "fn", c.fn);
          readField(element, "input", c.input);
          readField(element, "value", c.value);
          readField(element, "sound", c.sound);
          // A threshold or duration that is present but not a finite
          // number takes the kind's default.
          for (const WdCheckDef& def : wdCheckDefs) {
            if (c.id != def.id) continue;
            for (const char* key : {"threshold", "duration"}) {
              const auto it = element.find(key);
              if (it != element.end() && it->is_number_float() && !std::isfinite(it->get<double>()))
                (std::string(key) == "threshold" ? c.threshold : c.duration) =
                    std::string(key) == "threshold" ? def.defaultThreshold : def.defaultDuration;
            }
          }
        }
        read.push_back(std::move(c));
      }
    }
  }
  std::vector<WdCheck> list;
  // Rebuilds the list in definition order, so it has one entry per definition whatever was stored.
  // Unknown ids are dropped, the first of several equal ids wins, and a missing check gets its
  // defaults.
  for (const WdCheckDef& def : wdCheckDefs) {
    const auto found = std::find_if(read.begin(), read.end(), [&](const WdCheck& c) { return c.id == def.id; });
    if (found != read.end()) {
      list.push_back(*found);
    } else {
      WdCheck c;
      c.id = def.id;
      c.enabled = def.defaultEnabled;
      c.threshold = def.defaultThreshold;
      c.duration = def.defaultDuration;
      list.push_back(c);
    }
  }
  // Keeps the stored form, not the completed list, so syncFromSettings sees a difference only when
  // the settings really changed and does not reload each time.
  savedJson = blob;
  active = newActive;
  banner = newBanner;
  soundFile = QString::fromStdString(sound);
  checks = std::move(list);
  ++configRevision;
  updateRunning();
}

void Monitor::save() {
  json list = json::array();
  for (const WdCheck& c : checks) list.push_back(checkToJson(c));
  const json blob = {{"active", active}, {"banner", banner}, {"soundFile", soundFile.toStdString()}, {"checks", list}};
  if (blob == savedJson) return;
  // Set before the write, so a syncFromSettings that follows finds its own data and does not load
  // it again.
  savedJson = blob;
  setSettingsExt("watchdog", blob);
}

void Monitor::syncFromSettings() {
  if (settingsExt("watchdog") != savedJson) load();
}

bool Monitor::setActive(bool on) {
  // Picks up outside changes first; otherwise the save below would overwrite newer settings with
  // the old checks. The return value tells whether the state changed compared with those fresh
  // settings.
  syncFromSettings();
  if (on == active) return false;
  active = on;
  addLog(QStringLiteral("INFO"), on ? QStringLiteral("Signal Monitor turned on") : QStringLiteral("Signal Monitor turned off"));
  // Cleared here because updateRunning may stop the timer, leaving no further tick to do it. No
  // CLEARED line is logged for these problems.
  if (!on)
    for (WdCheckState& s : states) {
      s.problem = false;
      s.since = -1;
    }
  save();
  updateRunning();
  return true;
}

void Monitor::updateRunning() {
  const bool run = running();
  // Started only when idle, since starting a running QTimer would restart its interval.
  if (run && !timer.isActive()) timer.start();
  if (!run && timer.isActive()) timer.stop();
  // The tap is held only while the silence or clipping check needs it. Without an audio engine
  // none is created, and the next call tries again.
  const bool wantTap = run && checks.size() == kWdChecks &&
                       (checks[kWdSilence].enabled || checks[kWdClipping].enabled);
  AudioEngine* audio = audioEngine();
  if (wantTap && !masterTap && audio) masterTap = audio->addTap("Master", 2);
  if (!wantTap && masterTap) {
    if (audio) audio->removeTap(masterTap);
    masterTap.reset();
  }
}

// Empties the tap's ring and returns the largest absolute sample over all channels, so a short
// peak between two ticks still counts. Without a tap or waiting audio it falls back to the louder
// side of the Master meter, and without an engine to 0.
double Monitor::readMasterPeak() {
  if (masterTap) {
    AudioRing& ring = masterTap->ring;
    const std::size_t waiting = ring.queued();
    if (waiting > 0) {
      const int channels = std::max(1, ring.channels());
      // The ring counts frames while the buffer holds single samples: 480 waiting frames of 2
      // channels need 960 floats.
      peakBuffer.resize(waiting * static_cast<std::size_t>(channels));
      const std::size_t got = ring.read(peakBuffer.data(), waiting);
      if (got > 0) {
        float peak = 0;
        for (std::size_t i = 0; i < got * static_cast<std::size_t>(channels); ++i)
          peak = std::max(peak, std::abs(peakBuffer[i]));
        return peak;
      }
    }
  }
  if (Engine* e = engine()) {
    const MeterPair master = e->frameLoop().runTimeStatus()->meters.master;
    return std::max(master[0], master[1]);
  }
  return 0;
}

void Monitor::tick() {
  // The loop below indexes the checks by definition, so a list not yet loaded has to be filled
  // first.
  if (checks.size() != kWdChecks) load();
  const double now = nowMs();
  masterPeak = toDb(readMasterPeak());
  const ProductionState& production = Store::get().production;
  const QString peakText = fmtDb(masterPeak, 1);
  double measured = 0, output = 0;
  if (Engine* e = engine()) {
    measured = e->frameLoop().runTimeStatus()->renderFps;
    output = e->fps();
  }
  for (int i = 0; i < kWdChecks; ++i) {
    WdCheck& check = checks[i];
    WdCheckState& state = states[i];
    bool bad = false;
    switch (i) {
      case kWdBlack:
        state.value = luma < 0 ? QStringLiteral("\u2014") : QStringLiteral("luma %1 %").arg(fixed(luma, 1));
        // A negative luma means there is no measurement: the value shows a dash and the check
        // cannot fail. The frozen check treats a negative change the same way.
        bad = luma >= 0 && luma < check.threshold && !production.fadeToBlack;
        state.detail = QStringLiteral("average luma %1 %").arg(fixed(luma, 1));
        break;
      case kWdFrozen:
        state.value = change < 0 ? QStringLiteral("\u2014") : QStringLiteral("change %1 %").arg(fixed(change, 2));
        bad = change >= 0 && change < check.threshold;
        state.detail = QStringLiteral("picture change %1 %").arg(fixed(change, 2));
        break;
      case kWdSilence:
        state.value = peakText;
        bad = masterPeak < check.threshold;
        state.detail = QStringLiteral("Master peak %1").arg(peakText);
        break;
      case kWdClipping:
        // Counts ticks that reach the threshold, not single samples. The time of the last one
        // keeps the check bad for 2 seconds: after a clip at 10000 ms it is still bad at 11999 and
        // good at 12000.
        if (check.enabled && masterPeak >= check.threshold) {
          state.lastClip = now;
          ++state.clipCount;
        }
        state.value = peakText;
        bad = now - state.lastClip < 2000;
        state.detail = QStringLiteral("Master peak %1, %2 clip%3")
                           .arg(peakText)
                           .arg(state.clipCount)
                           .arg(state.clipCount == 1 ? QString() : QStringLiteral("s"));
        break;
      case kWdInputError: {
        QStringList parts;
        for (const InputState& input : std::as_const(production.inputs))
          if (input.error && !input.error->empty())
            parts << QStringLiteral("%1 %2: %3")
                         .arg(input.number)
                         .arg(QString::fromStdString(input.title), QString::fromStdString(*input.error));
        const int n = static_cast<int>(parts.size());
        state.value = n == 0 ? QStringLiteral("none")
                             : QStringLiteral("%1 input%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
        bad = n > 0;
        state.detail = parts.join(QStringLiteral("; "));
        break;
      }
      case kWdLowFps:
        state.value = measured <= 0 ? QStringLiteral("\u2014")
                                    : QStringLiteral("%1 / %2 fps").arg(fixed(measured, 1), fixed(output, 2));
        // The threshold is a percentage of the output rate: 90 at 50 fps makes anything below 45
        // bad. A measured rate of 0 counts as no measurement, not as a fault.
        bad = measured > 0 && measured < output * check.threshold / 100.0;
        state.detail = QStringLiteral("%1 fps of %2").arg(fixed(measured, 2), fixed(output, 2));
        break;
    }
    const QString label = QString::fromUtf8(wdCheckDefs[i].label);
    // A since of -1 means no fault is being timed. The clip count starts over too, so it covers
    // one clipping episode.
    const auto reset = [&] {
      state.problem = false;
      state.since = -1;
      if (i == kWdClipping) state.clipCount = 0;
    };
    if (check.enabled && active) {
      if (bad) {
        // The time of the first bad tick is kept while the fault lasts, and a single good tick
        // starts the wait again. With a duration of 3 s the problem is raised at the first tick at
        // least 3000 ms later; with 0 it is raised at once. The problem flag keeps it from being
        // raised again on every tick.
        if (state.since < 0) state.since = now;
        if (!state.problem && now - state.since >= check.duration * 1000.0) raise(i, now);
      } else {
        // The logged time runs from the raise, not from the first bad tick: bad at 0 ms, raised at
        // 3000 and good at 8000 gives 5.0 s.
        if (state.problem)
          addLog(QStringLiteral("CLEARED"),
                 QStringLiteral("%1 after %2 s").arg(label, fixed((now - state.problemSince) / 1000.0, 1)));
        reset();
      }
    } else {
      // Reached when the check or the whole monitor is off. The value and detail above are still
      // updated, but nothing can be raised.
      if (state.problem) addLog(QStringLiteral("CLEARED"), QStringLiteral("%1 (monitoring stopped)").arg(label));
      reset();
    }
  }
}

void Monitor::raise(int i, double now) {
  WdCheck& check = checks[i];
  WdCheckState& state = states[i];
  // Set before the function runs, so a status read during that call already reports the problem.
  // The log text relies on the detail tick has just filled in.
  state.problem = true;
  state.problemSince = now;
  addLog(QStringLiteral("PROBLEM"),
         QStringLiteral("%1 \u2014 %2%3")
             .arg(QString::fromUtf8(wdCheckDefs[i].label), state.detail,
                  check.duration > 0 ? QStringLiteral(" for %1 s").arg(fixed(check.duration, 1)) : QString()));
  if (check.action == "Function" && !check.fn.empty()) {
    QString description = QString::fromStdString(check.fn);
    if (!check.input.empty()) description += QStringLiteral(" Input=") + inputLabel(check.input);
    if (!check.value.empty()) description += QStringLiteral(" Value=") + QString::fromStdString(check.value);
    std::string error;
    // A failed call is only logged; it is not tried again until the problem has cleared and been
    // raised anew.
    if (runFunction(makeCall(check.fn, check.input, check.value), &error))
      addLog(QStringLiteral("ACTION"), QStringLiteral("Ran ") + description);
    else
      addLog(QStringLiteral("ERROR"), QStringLiteral("%1 failed: %2").arg(description, QString::fromStdString(error)));
  }
  if (check.sound) playAlarm();
}

void Monitor::addLog(const QString& level, const QString& text) {
  // Oldest entries go first once the limit is passed. From then on the size stays the same, so a
  // viewer has to watch logRevision to notice new lines.
  log.push_back({QDateTime::currentDateTime(), level, text});
  while (log.size() > kLogLimit) log.pop_front();
  ++logRevision;
}

void Monitor::clearLog() {
  log.clear();
  ++logRevision;
}

// Levels are padded to 8 characters so the texts line up: INFO gets four spaces, PROBLEM one.
QString Monitor::logText() const {
  QString out;
  for (const WdLogEntry& e : log)
    out += QStringLiteral("%1  %2  %3\n")
               .arg(e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.level.leftJustified(8, QLatin1Char(' ')),
                    e.text);
  return out;
}

// Gives back the timer, alarm, tap and capture but leaves active and the settings alone, so the
// stored on/off choice survives. Each resource is released only if held, so a second call does no
// harm.
void Monitor::shutdown() {
  timer.stop();
  alarm.reset();
  if (masterTap) {
    if (AudioEngine* audio = audioEngine()) audio->removeTap(masterTap);
    masterTap.reset();
  }
  if (capturing) {
    if (Compositor* c = compositor ? compositor() : nullptr) c->releaseCapture("automation:watchdog");
    capturing = false;
  }
}

json watchdogStatus() {
  Monitor& m = Monitor::get();
  // The status can be asked for before the first tick, when the checks may not be loaded yet.
  if (m.checks.size() != kWdChecks) m.load();
  int problems = 0;
  json checks = json::array();
  for (int i = 0; i < kWdChecks; ++i) {
    const WdCheck& c = m.checks[i];
    const WdCheckState& s = m.states[i];
    problems += s.problem ? 1 : 0;
    // The first match decides: off hides everything else, then a raised problem, then pending for
    // a fault still inside its waiting time.
    const char* state = !c.enabled || !m.active ? "off" : s.problem ? "problem" : s.since >= 0 ? "pending" : "ok";
    checks.push_back({{"id", c.id},
                      {"name", wdCheckDefs[i].label},
                      {"enabled", c.enabled},
                      {"state", state},
                      {"value", s.value.toStdString()},
                      {"detail", s.detail.toStdString()},
                      {"threshold", c.threshold},
                      {"duration", c.duration},
                      {"action", c.action},
                      {"function", c.fn}});
  }
  json log = json::array();
  // Only the newest entries are sent, oldest first: with 120 in the log, entries 70 to 119.
  const std::size_t first = m.log.size() > kStatusLog ? m.log.size() - kStatusLog : 0;
  for (std::size_t i = first; i < m.log.size(); ++i)
    log.push_back({{"time", m.log[i].time.toString(QStringLiteral("HH:mm:ss")).toStdString()},
                   {"kind", m.log[i].level.toStdString()},
                   {"text", m.log[i].text.toStdString()}});
  return {{"active", m.active},         {"problems", problems}, {"luma", m.luma},
          {"change", m.change},         {"masterPeak", m.masterPeak}, {"checks", checks},
          {"log", log}};
}

std::string watchdogLogText() { return Monitor::get().logText().toStdString(); }

// Lists the raised problems in definition order. It needs only the states, so it works before the
// checks are loaded and then returns an empty list.
QStringList activeProblemLabels() {
  QStringList labels;
  const Monitor& m = Monitor::get();
  for (int i = 0; i < kWdChecks; ++i)
    if (m.states[i].problem) labels << QString::fromUtf8(wdCheckDefs[i].bannerText);
  return labels;
}

}  // namespace brv::automation
