/*
 * Turns input meter levels into automation gains and reports the outcome as JSON. Rules arrive
 * from the preset through load() and go back through save(); savedBlob keeps the last document
 * seen, so sync() reloads only when the preset holds something else. tick() reads the meters,
 * moves each rule's ramp, merges the results per target and compares them with appliedGains, the
 * record of the inputs now lowered. updateTimer() has to follow each change of active or viewers,
 * or the ticks would not start or stop with them.
 */
#include "control/automation/ducking/ducker.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include "app/module_ext.h"
#include "app/store.h"
#include "control/automation/automation_common.h"
#include "engine/audio_engine.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "engine/frame/run_time_status.h"

namespace brv::automation {

namespace {

const char* kBlobKey = "ducking";

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// To `perUnit` steps per dB, halves away from zero.
double roundTo(double v, double perUnit) { return std::round(v * perUnit) / perUnit; }

}  // namespace

Ducker& Ducker::instance() {
  static Ducker engine;
  return engine;
}

// The timer is only set up here; updateTimer() starts it once ducking is active or a window is
// open.
Ducker::Ducker() {
  timer.setInterval(20);
  connect(&timer, &QTimer::timeout, this, [this] { tick(); });
}

void Ducker::setGain(const std::string& key, float gain) {
  if (AudioEngine* audio = audioEngine()) audio->setAutomationGain(key, gain);
}

// The gains go back to unity before the map is cleared, because the map is what tells which inputs
// were lowered.
void Ducker::releaseAll() {
  for (const auto& [key, gain] : appliedGains) setGain(key, 1.0f);
  appliedGains.clear();
}

// Old gains are released before the rules are replaced, and clearing the states makes each ramp
// start again from 0 dB. The raw document is remembered, not a rewritten one, so that sync()
// compares like with like. The new generation tells an open window that its rows are out of date.
void Ducker::load() {
  const nlohmann::json j = presetExt(kBlobKey);
  bool on = false;
  std::vector<DuckRule> loaded;
  duckingFromJson(j, on, loaded);
  savedBlob = j;
  releaseAll();
  active = on;
  rules = std::move(loaded);
  states.clear();
  ++generation;
  updateTimer();
}

void Ducker::sync() {
  if (presetExt(kBlobKey) != savedBlob) load();
}

void Ducker::save() {
  nlohmann::json value = duckingToJson(active, rules);
  if (value == savedBlob) return;
  // Remembered before the write, so that a sync() set off by the write finds no difference and
  // does not reload the rules.
  savedBlob = value;
  setPresetExt(kBlobKey, value, true);
}

bool Ducker::setActive(bool on) {
  // Picks up a changed preset first, so the switch is applied to the current rules and save() does
  // not write stale ones over them.
  sync();
  if (on == active) return false;
  active = on;
  if (!on) {
    releaseAll();
    // With no window open the timer stops below, and no later tick would clear these values.
    for (auto& [id, state] : states) {
      state.gainReduction = 0;
      state.ducking = false;
    }
  }
  save();
  updateTimer();
  return true;
}

void Ducker::updateTimer() {
  if (active || viewers > 0) {
    if (!ticking_) {
      // Zero marks a fresh start: the first tick then counts as 20 ms and not as the whole pause.
      lastTick = 0;
      ticking_ = true;
      if (!manualTicks_) timer.start();
    }
  } else if (ticking_) {
    ticking_ = false;
    timer.stop();
  }
}

void Ducker::tick() {
  const double now = nowMs();
  // A stall of 3 seconds counts as 200 ms, so the ramps do not leap; a tick called by hand right
  // after another counts as at least 1 ms.
  const double dt = lastTick <= 0 ? 20.0 : std::clamp(now - lastTick, 1.0, 200.0);
  lastTick = now;
  // Target -> dB of every running rule, merged below (the deepest wins).
  merged_.clear();
  inputKeys_.refresh();
  const std::size_t run = std::min<std::size_t>(rules.size(), kMaxDuckRules);
  for (std::size_t i = 0; i < run; ++i) {
    const DuckRule& rule = rules[i];
    DuckState& state = states[rule.id];
    double level = 0.0;
    // The loudest trigger decides. An input listed as both trigger and target is skipped here and
    // again among the targets, so a rule cannot duck on its own target's sound.
    for (const std::string& key : rule.triggers)
      if (!contains(rule.targets, key) && inputKeys_.has(key)) level = std::max(level, meterLevel(key));
    state.triggerLevel = toDb(level);
    // Renewed on each tick above the threshold, also while ducking is off. With a hold of 500, a
    // trigger last heard at 1000 ducks until 1500.
    if (state.triggerLevel >= rule.threshold) state.holdUntil = now + std::max(rule.hold, 0.0);
    if (!active || !rule.enabled) {
      state.ducking = false;
      // Switching off skips the release ramp: the rule adds nothing to merged_, so the walk below
      // returns its targets to unity in this same tick.
      state.gainReduction = 0;
      continue;
    }
    // The limit is inclusive so that a hold of 0 still ducks in the tick that hears the trigger.
    state.ducking = now <= state.holdUntil;
    const double depth = std::isfinite(rule.depth) ? std::abs(rule.depth) : 0.0;
    const double goal = state.ducking ? -depth : 0.0;
    // With depth 15 and dt 20 the step is 300: an attack of 50 moves 6 dB per tick (-6, -12, -15),
    // a release of 800 moves 0.375 dB, 40 ticks in all. The floor of 0.1 lets a reduction still
    // fade out after the depth was set to 0.
    const double step = dt * std::max(depth, 0.1);
    if (state.gainReduction > goal)
      state.gainReduction = std::max(goal, state.gainReduction - step / std::max(rule.attack, 1.0));
    else if (state.gainReduction < goal)
      state.gainReduction = std::min(goal, state.gainReduction + step / std::max(rule.release, 1.0));
    for (const std::string& key : rule.targets)
      if (!contains(rule.triggers, key)) merged_.emplace_back(&key, state.gainReduction);
  }
  // Live states of removed rules go. Each running rule holds one state, so
  // only more states than running rules (or a changed rule list) can hold
  // stale ones.
  if (states.size() > run || rules.size() != sweptRules_) {
    std::set<std::string_view> ids;
    for (std::size_t i = 0; i < run; ++i) ids.insert(rules[i].id);
    for (auto it = states.begin(); it != states.end();)
      it = ids.count(it->first) ? std::next(it) : states.erase(it);
    sweptRules_ = rules.size();
  }
  // Sorting brings equal targets together and gives the key order of appliedGains, which the walk
  // below relies on. The pointers lead into the rules, so they hold only until the rules change.
  std::sort(merged_.begin(), merged_.end(),
            [](const auto& a, const auto& b) { return *a.first < *b.first; });
  std::size_t out = 0;
  for (std::size_t i = 0; i < merged_.size(); ++i) {
    // Two rules at -6 and -15 dB on one target give -15, not -21.
    if (out > 0 && *merged_[out - 1].first == *merged_[i].first)
      merged_[out - 1].second = std::min(merged_[out - 1].second, merged_[i].second);
    else
      merged_[out++] = merged_[i];
  }
  merged_.resize(out);
  // Both lists are in key order: one walk sets what changed and returns the
  // inputs no rule lowers any more.
  auto applied = appliedGains.begin();
  // With a and c applied and b and c merged, a returns to unity, b is inserted and c is compared
  // with its last gain.
  for (const auto& [key, db] : merged_) {
    while (applied != appliedGains.end() && applied->first < *key) {
      setGain(applied->first, 1.0f);
      applied = appliedGains.erase(applied);
    }
    // Snapping to exactly 1 near the end of a release lets the entry be dropped from appliedGains.
    const float gain = db > -0.01 ? 1.0f : static_cast<float>(fromDb(db));
    const bool known = applied != appliedGains.end() && applied->first == *key;
    if (known ? std::abs(applied->second - gain) < 1e-4f : gain == 1.0f) {
      if (known) ++applied;
      continue;  // unchanged: no entry means the audio engine holds unity
    }
    setGain(*key, gain);
    if (gain == 1.0f) {
      if (known) applied = appliedGains.erase(applied);
    } else if (known) {
      applied->second = gain;
      ++applied;
    } else {
      appliedGains.emplace_hint(applied, *key, gain);
    }
  }
  while (applied != appliedGains.end()) {
    setGain(applied->first, 1.0f);
    applied = appliedGains.erase(applied);
  }
}

QString inputTitles(const std::vector<std::string>& keys) {
  if (keys.empty()) return QStringLiteral("(none)");
  QStringList titles;
  for (const std::string& key : keys) {
    const InputState* input = std::as_const(Store::get()).input(key);
    titles << (input ? QString::fromStdString(input->title) : QStringLiteral("(missing)"));
  }
  return titles.join(QStringLiteral(", "));
}

QString ruleSummary(const DuckRule& rule) {
  return inputTitles(rule.triggers) + QStringLiteral("  \u2192  ") + inputTitles(rule.targets);
}

nlohmann::json duckingStatus() {
  Ducker& d = Ducker::instance();
  nlohmann::json rules = nlohmann::json::array();
  for (const DuckRule& rule : d.rules) {
    // A rule that has not been run yet, or lies beyond the limit, has no state and reports silence
    // and no reduction.
    const auto state = d.states.find(rule.id);
    const bool has = state != d.states.end();
    rules.push_back({{"id", rule.id},
                     {"name", rule.name},
                     {"enabled", rule.enabled},
                     {"summary", ruleSummary(rule).toStdString()},
                     {"threshold", rule.threshold},
                     {"depth", rule.depth},
                     {"triggerLevel", has ? roundTo(state->second.triggerLevel, 10) : -120.0},
                     {"gainReduction", has ? roundTo(state->second.gainReduction, 100) : 0.0},
                     {"ducking", has && state->second.ducking}});
  }
  nlohmann::json gains = nlohmann::json::object();
  nlohmann::json meters = nlohmann::json::object();
  if (AudioEngine* audio = audioEngine())
    for (const InputState& input : std::as_const(Store::get().production.inputs)) {
      // Asked of the audio engine and not taken from appliedGains, so the page shows the gains
      // really in force.
      const float gain = audio->automationGain(input.key);
      if (gain != 1.0f) gains[input.key] = gain;
    }
  if (Engine* e = engine())
    for (const auto& [key, pair] : e->frameLoop().runTimeStatus()->meters.inputs)
      meters[key] = std::max(pair[0], pair[1]);
  return {{"active", d.active}, {"rules", rules}, {"gains", gains}, {"meters", meters}};
}

}  // namespace brv::automation
