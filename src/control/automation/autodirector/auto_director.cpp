/*
 * Chooses and switches cameras from one object driven by a 20 ms timer. A tick turns microphone
 * levels into speaking flags, picks a target with a reason, and then either calls switchTo() or
 * sets a status that says why it does not. The switching itself goes through the hooks given to
 * setSwitch(), and an empty hook is skipped. Settings move between `config` and the production
 * through load() and save(), with savedBlob telling sync() whether the stored ones have changed.
 * While a transition runs, `pending` holds its destination, so decisions are made against the
 * input that is coming and not the one still on air.
 */
#include "control/automation/autodirector/auto_director.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "app/module_ext.h"
#include "app/store.h"
#include "control/automation/automation_common.h"

namespace brv::automation {

namespace {

const char* kBlobKey = "autodirector";

std::string programInput() {
  const auto& active = Store::get().production.active;
  return active ? *active : std::string();
}

}  // namespace

AutoDirector& AutoDirector::instance() {
  static AutoDirector engine;
  return engine;
}

// Only prepares the timer; updateTimer() decides when it runs.
AutoDirector::AutoDirector() {
  timer.setInterval(20);
  connect(&timer, &QTimer::timeout, this, [this] { tick(); });
}

// Puts the last change far in the past, so the minimum shot does not delay the first switch. The
// silence count starts now, and the present program is taken as known so that the first tick does
// not see it as a change.
void AutoDirector::startFresh() {
  lastChange = -1e12;
  lastSpeech = nowMs();
  lastProgram = Store::get().production.active;
  pending.clear();
}

void AutoDirector::load() {
  const nlohmann::json value = presetExt(kBlobKey);
  AdConfig loaded = adConfigFromJson(value);
  // Keeps the value as stored, not the limited settings written out again. Otherwise an
  // out-of-range number in the production would make each sync() see a difference and load again.
  savedBlob = value;
  // Read before `config` is replaced. If the director stays on across a load, its shot and silence
  // timings carry on.
  const bool wasOn = config.active;
  config = std::move(loaded);
  if (config.active && !wasOn) {
    startFresh();
    status = QStringLiteral("Listening");
  } else if (!config.active) {
    status = QStringLiteral("Off");
  }
  ++revision;
  updateTimer();
}

void AutoDirector::sync() {
  if (presetExt(kBlobKey) != savedBlob) load();
}

void AutoDirector::save() {
  nlohmann::json value = adConfigToJson(config);
  if (value == savedBlob) return;
  // Set before the write, so that a sync() caused by the store's change signal finds no difference
  // and does not load the settings again.
  savedBlob = value;
  setPresetExt(kBlobKey, value, true);
}

bool AutoDirector::setActive(bool on) {
  // Fetches stored changes first, so the comparison uses the current state and save() does not
  // write old settings over newer ones.
  sync();
  if (on == config.active) return false;
  config.active = on;
  if (on) startFresh();
  status = on ? QStringLiteral("Listening") : QStringLiteral("Off");
  save();
  updateTimer();
  return true;
}

// The tick also runs while the director is off if there are viewers, which keeps the levels moving
// for them. In manual mode ticking_ is set as usual but the timer is not started.
void AutoDirector::updateTimer() {
  if (config.active || viewers > 0) {
    if (!ticking_) {
      // Zero makes the first tick count as 20 ms instead of the whole pause since the last one.
      lastTick = 0;
      ticking_ = true;
      if (!manualTicks_) timer.start();
    }
    return;
  }
  if (ticking_) {
    ticking_ = false;
    timer.stop();
    // Clears the levels and speaking flags, so a later start does not act on old speech.
    for (AdLive& l : live) l = AdLive{};
    target.clear();
  }
}

std::string AutoDirector::currentProgram() const {
  if (!pending.empty()) return pending;
  return programInput();
}

// Gives the first row with the current camera, or -1 if there is no program or no row has it.
int AutoDirector::onAirRow() const {
  const std::string cur = currentProgram();
  if (cur.empty()) return -1;
  for (std::size_t i = 0; i < config.rows.size(); ++i)
    if (config.rows[i].camera == cur) return static_cast<int>(i);
  return -1;
}

void AutoDirector::tick() {
  const double now = nowMs();
  // Limits the time one tick can count for. After a stall of 3 s only 200 ms are added, so a
  // single late tick cannot complete the default 400 ms of speech.
  const double dt = lastTick <= 0 ? 20.0 : std::clamp(now - lastTick, 1.0, 200.0);
  lastTick = now;
  const std::size_t count = config.rows.size();
  live.resize(count);
  inputKeys_.refresh();
  const auto exists = [this](const std::string& key) { return inputKeys_.has(key); };
  const std::size_t run = std::min<std::size_t>(count, kMaxAdRows);

  // Who speaks.
  bool anySpeech = false;
  // Falling levels follow a 150 ms time constant: a 20 ms tick closes about 12.5 % of the gap, and
  // a longer tick more.
  const double fall = 1.0 - std::exp(-dt / 150.0);
  for (std::size_t i = 0; i < run; ++i) {
    const AdRow& row = config.rows[i];
    AdLive& l = live[i];
    const bool micExists = exists(row.mic);
    const double db = toDb(micExists ? meterLevel(row.mic) : 0.0);
    // Rises fast and falls slowly. From -60 towards -20 dB one tick reaches -36, while from -20
    // towards -60 a 20 ms tick reaches only about -25.
    const double k = db > l.level ? 0.6 : fall;
    l.level = std::max(-120.0, l.level + (db - l.level) * k);
    // The level above is still updated for a disabled row, but the row cannot speak and its counts
    // start again from zero.
    if (!row.enabled || !micExists) {
      l.speaking = false;
      l.aboveMs = l.belowMs = 0;
      continue;
    }
    if (l.speaking) {
      // With a threshold of -40 and a hysteresis of 6, a speaker is dropped only after staying
      // below -46 dB for releaseMs. A tick at -46 or above restarts that count.
      if (l.level < row.threshold - config.hysteresis) {
        l.belowMs += dt;
        if (l.belowMs >= config.releaseMs) {
          l.speaking = false;
          l.aboveMs = 0;
        }
      } else {
        l.belowMs = 0;
      }
      if (l.speaking) anySpeech = true;
    } else if (l.level >= row.threshold) {
      l.aboveMs += dt;
      if (l.aboveMs >= config.speechMs) {
        l.speaking = true;
        l.belowMs = 0;
        anySpeech = true;
      }
    } else {
      // A short gap costs twice its length instead of the whole count: after 100 ms of speech a 20
      // ms gap leaves 60 ms.
      l.aboveMs = std::max(0.0, l.aboveMs - 2 * dt);
    }
  }
  for (std::size_t i = run; i < count; ++i) live[i] = AdLive{};
  if (anySpeech) lastSpeech = now;

  // What the program shows.
  const auto& active = Store::get().production.active;
  const std::string program = programInput();
  const bool transitionRuns = switch_.transitionRuns && switch_.transitionRuns();
  // The switch is over once the program shows its input, or when no transition runs any more,
  // which also covers one that ended elsewhere.
  if (!pending.empty() && (program == pending || !transitionRuns)) pending.clear();
  // Changes made by others restart the minimum shot here. A finished transition does too, as
  // lastProgram still holds the old input, so its shot is counted from the end of the transition.
  if (pending.empty() && active != lastProgram) {
    lastProgram = active;
    lastChange = now;
  }

  // Whom to show.
  const std::string cur = currentProgram();
  std::vector<std::size_t> talking;
  // Someone whose camera does not exist is left out, and so does not count towards the wide shot
  // for several speakers either.
  for (std::size_t i = 0; i < run; ++i)
    if (live[i].speaking && exists(config.rows[i].camera)) talking.push_back(i);
  const bool wideUsable = exists(config.wide);
  target.clear();
  reason.clear();
  // If several people talk but the wide shot is missing or not wanted, the last branch picks one
  // of them. During a silence that is still too short the target stays empty.
  if (talking.size() >= 2 && wideUsable && config.wideOnMultiple) {
    target = config.wide;
    reason = QStringLiteral("%1 people talking").arg(talking.size());
  } else if (talking.empty()) {
    if (wideUsable && config.wideAfterSilence > 0 &&
        now - lastSpeech >= config.wideAfterSilence * 1000) {
      target = config.wide;
      reason = QStringLiteral("Nobody talking");
    }
  } else {
    // A speaker who is already on air keeps the picture, even against a higher priority, so
    // overlapping speech does not make the cameras jump. Otherwise the highest priority wins, and
    // on a tie the louder level.
    std::optional<std::size_t> chosen;
    for (std::size_t i : talking)
      if (config.rows[i].camera == cur) chosen = i;  // the last such row
    if (!chosen) {
      for (std::size_t i : talking) {
        if (!chosen) {
          chosen = i;
          continue;
        }
        const AdRow& a = config.rows[i];
        const AdRow& b = config.rows[*chosen];
        if (a.priority > b.priority || (a.priority == b.priority && live[i].level > live[*chosen].level))
          chosen = i;
      }
    }
    target = config.rows[*chosen].camera;
    reason = QStringLiteral("Speaker: ") + inputLabel(config.rows[*chosen].mic);
  }

  // What to do.
  const auto managed = [&](const std::string& key) {
    if (key == config.wide) return true;
    return std::any_of(config.rows.begin(), config.rows.end(),
                       [&](const AdRow& r) { return r.camera == key; });
  };
  const ProductionState& production = Store::get().production;
  bool doSwitch = false;
  // The first condition that holds gives the status, so the order matters: a manually chosen input
  // is reported before a running transition, and that before the minimum shot.
  if (!config.active) {
    status = QStringLiteral("Off");
  } else if (target.empty()) {
    status = QStringLiteral("Listening");
  } else if (target == cur) {
    status = QStringLiteral("On target");
  } else if (config.manualOverride && !cur.empty() && !managed(cur)) {
    status = QStringLiteral(
        "Manual override: the Output shows an input Auto Director does not manage");
  } else if (config.holdTransition &&
             (transitionRuns || production.transitionActive || production.fadeToBlack)) {
    status = QStringLiteral("Waiting for the transition to finish");
  } else if ((now - lastChange) / 1000 < config.minShot) {
    status = QStringLiteral("Holding shot (%1 of %2 s) before %3")
                 .arg((now - lastChange) / 1000, 0, 'f', 1)
                 .arg(config.minShot, 0, 'f', 1)
                 .arg(inputLabel(target));
  } else {
    doSwitch = true;
  }
  // Comes before the note on extra rows, because switchTo() replaces the status.
  if (doSwitch) switchTo(now);
  if (count > run)
    status += QStringLiteral("  ·  %1 rows beyond %2 not run").arg(count - run).arg(kMaxAdRows);
}

void AutoDirector::switchTo(double now) {
  const std::string& mode = config.mode;
  try {
    if (mode == "Cut") {
      if (switch_.cut) switch_.cut(target);
    } else if (mode.rfind("Transition", 0) == 0) {
      const char last = mode.empty() ? '\0' : mode.back();
      // The last digit picks the slot: "Transition2" uses slot 2, a mode without a digit uses slot
      // 1, and "Transition9" is limited to 4. If the production has fewer slots, the 500 ms Fade
      // above is used.
      const int n = std::clamp(last >= '0' && last <= '9' ? last - '0' : 1, 1, 4);
      const auto& slots = Store::get().production.transitions;
      std::string effect = "Fade";
      double ms = 500;
      if (static_cast<int>(slots.size()) >= n) {
        effect = slots[n - 1].effect;
        ms = slots[n - 1].duration;
      }
      if (switch_.transition) switch_.transition(effect, ms, target);
    } else {
      // Any other mode is passed on as the effect's name, with the director's own duration.
      if (switch_.transition) switch_.transition(mode, std::max(0.0, config.duration), target);
    }
  } catch (const std::exception& e) {
    // Returns before lastChange moves, so a failed attempt does not start a new minimum shot.
    noteFailure(QString::fromUtf8(e.what()), now);
    return;
  }
  lastFailure_.clear();
  lastChange = now;
  ++switches;
  // A cut may have arrived already, and is then recorded so that the next tick does not take it
  // for someone else's change. If the program is still another input, the target waits in
  // `pending`.
  if (programInput() == target) {
    lastProgram = target;
    pending.clear();
  } else {
    pending = target;
  }
  status = QStringLiteral("Switched to ") + inputLabel(target);
}

void AutoDirector::noteFailure(const QString& message, double now) {
  status = QStringLiteral("Switch failed: %1").arg(message);
  // The switch is tried again on every tick; the log hears of each distinct
  // failure once per 5 s.
  if (message != lastFailure_ || now - lastFailureLog_ >= 5000) {
    qWarning("Auto Director: switch failed: %s", qUtf8Printable(message));
    lastFailure_ = message;
    lastFailureLog_ = now;
  }
}

nlohmann::json autoDirectorStatus() {
  AutoDirector& ad = AutoDirector::instance();
  const std::string program = ad.currentProgram();
  const int onAir = ad.onAirRow();
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t i = 0; i < ad.config.rows.size(); ++i) {
    const AdRow& r = ad.config.rows[i];
    // Rows can be added before the next tick has resized `live`; such a row reports -120 dB and
    // not speaking. Other levels are rounded to one decimal, so -23.456 becomes -23.5.
    const bool hasLive = i < ad.live.size();
    const double level = hasLive ? std::round(ad.live[i].level * 10.0) / 10.0 : -120.0;
    rows.push_back({{"mic", r.mic},
                    {"micTitle", inputLabel(r.mic).toStdString()},
                    {"camera", r.camera},
                    {"cameraTitle", inputLabel(r.camera).toStdString()},
                    {"threshold", r.threshold},
                    {"priority", r.priority},
                    {"enabled", r.enabled},
                    {"level", level},
                    {"speaking", hasLive && ad.live[i].speaking},
                    {"onAir", static_cast<int>(i) == onAir}});
  }
  return {{"active", ad.config.active},
          {"program", program},
          {"programTitle", inputLabel(program).toStdString()},
          {"target", ad.target},
          {"reason", ad.reason.toStdString()},
          {"status", ad.status.toStdString()},
          {"switches", ad.switches},
          {"mode", ad.config.mode},
          {"wide", ad.config.wide},
          {"rows", rows}};
}

}  // namespace brv::automation
