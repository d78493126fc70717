// The state watcher: after every frame it compares the production and the
// outputs' status with what it saw on the previous frame and logs each
// change. It only reads the store.
#include <QCoreApplication>
#include "state/json_reader.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/plan/frame_plan.h"
#include "engine/plan/frame_planner.h"
#include "engine/switching/switcher.h"
#include "insight/asrun/asrun_log.h"
#include "outputs/manager/outputs.h"
#include "state/vocab/picture_tables.h"

namespace brv::asrun {

namespace {

// Output flags that drop for less than this long log nothing.
constexpr double kDebounceMs = 150;

// Part seconds are cut off and a negative length becomes zero. Hours are not wrapped into days:
// 3725000 ms gives "01:02:05" and 100 hours gives "100:00:00".
std::string hmsFromMs(double ms) {
  const long long s = std::max(0LL, static_cast<long long>(ms / 1000));
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return text;
}

// A cut has no length to show, so its milliseconds are ignored. Others are rounded to whole
// milliseconds: "Fade" with 499.6 gives "Fade 500 ms".
std::string effectDetails(const std::string& effect, double ms) {
  if (effect == "Cut") return "Cut";
  char text[64];
  std::snprintf(text, sizeof text, " %.0f ms", ms);
  return effect + text;
}

// The running outputs' statistics (fetched only when a recording or a take
// starts); an empty array when they cannot be read.
nlohmann::json readOutputStats() {
  // The first call returns the stored source function and the second pair of parentheses runs it.
  const std::string text = Log::outputStats()();
  nlohmann::json list = brv::readJson(text);
  return list.is_array() ? list : nlohmann::json::array();
}

// A missing key and a value that is not a string both give an empty string, which callers treat as
// nothing to report.
std::string textOf(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string fileName(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

void appendName(std::string& list, const std::string& name) {
  if (!list.empty()) list += "; ";
  list += name;
}

// The transition effect a function name implies, or "".
std::string effectForFunction(const std::string& name) {
  const auto& effects = vocab::transitionEffects();
  if (std::find(effects.begin(), effects.end(), name) != effects.end()) return name;
  const ProductionState& p = Store::get().production;
  // "Transition2" has 11 characters and its last digit picks slot 1, whose configured effect is
  // returned. A slot beyond the configured transitions falls back to "Fade".
  if (name.size() == 11 && name.rfind("Transition", 0) == 0 && name[10] >= '1' && name[10] <= '4') {
    const std::size_t slot = static_cast<std::size_t>(name[10] - '1');
    return slot < p.transitions.size() ? p.transitions[slot].effect : "Fade";
  }
  if (name.size() == 8 && name.rfind("Stinger", 0) == 0) return std::string("Stinger ") + name[7];
  if (name == "QuickPlay") return Store::get().settings.options.quickPlayTransition;
  return "";
}

// A stinger by the overlay entry (9 to 16) that plays it: "Stinger 1" to
// "Stinger 8", else "Stinger".
std::string stingerName(const std::string& stingerInput) {
  const auto& entries = Store::get().production.overlaySettings;
  // Entry 9 of the overlay settings sits at index 8, so k = 3 looks at index 10 and yields
  // "Stinger 3". The size test stops the loop early when fewer than 16 entries exist.
  for (std::size_t k = 1; k <= 8 && 8 + k - 1 < entries.size(); ++k)
    if (entries[8 + k - 1].stingerInput == stingerInput) return "Stinger " + std::to_string(k);
  return "Stinger";
}

}  // namespace

// A rise is reported at once, a fall only after the value has stayed off for kDebounceMs. With a
// drop first seen at 1000, a poll at 1100 reports nothing and one at 1160 reports the stop; a
// return to on in between clears offSince and the drop leaves no trace. After a stop offSince
// keeps the time of the drop, which callers use as the event's time. Both results are cleared on
// each call, so one pair of variables can serve several flags in turn.
void Log::debounce(Debounce& flag, bool value, double t, bool* started, bool* stopped) const {
  *started = *stopped = false;
  if (value) {
    flag.offSince = 0;
    if (!flag.on) flag.on = *started = true;
  } else if (flag.on) {
    if (flag.offSince == 0) flag.offSince = t;
    else if (t - flag.offSince >= kDebounceMs) {
      flag.on = false;
      *stopped = true;
    }
  }
}

double Log::transitionLength(double now) const {
  // The poll sees a transition up to a frame after it began, so the time
  // between two polls is short of its length. A timed transition that ran
  // to its end lasted what it was asked for; one that a cut ended early
  // lasted until the poll that saw the new program.
  if (transitionAskedMs > 0) {
    // Engine time is compared with the engine's own start time here, not with the log's clock.
    // Asked for 1000 ms, a transition that ran 1016 is logged as 1000, and one cut short after 400
    // as 400. Without an asked length, as for a manual transition, the time between polls is used.
    const double ran = engine().now() - transitionRunStart;
    return ran >= transitionAskedMs ? transitionAskedMs : std::max(ran, 0.0);
  }
  return now - transitionStart;
}

std::string Log::effectNow() const {
  // The running transition of the frame being drawn names itself: a stinger
  // by the overlay entry (9 to 16) that plays it, any other by its effect.
  const FramePlan plan = engine().planner().buildPlan();
  if (plan.main.transition) {
    const TransitionPlan& running = *plan.main.transition;
    if (!running.stingerInput.empty()) return stingerName(running.stingerInput);
    const auto& effects = vocab::transitionEffects();
    if (running.effectIndex >= 0 && static_cast<std::size_t>(running.effectIndex) < effects.size())
      return effects[static_cast<std::size_t>(running.effectIndex)];
  }
  // With no usable transition in the plan, the last function called is taken as the cause if it
  // came under 500 ms ago and implies an effect.
  const std::string implied = effectForFunction(lastFunction);
  if (now() - lastFunctionTime < 500 && !implied.empty()) return implied;
  return "Fade";
}

void Log::start() {
  // The session start is set first because the poll() at the end stamps the opening events with
  // it. That direct call also records the starting state, which onSwitch() needs before it logs
  // anything.
  sessionStart = now();
  QObject::connect(&engine(), &Engine::frameRendered, QCoreApplication::instance(),
                   [this] { poll(); });
  engine().functions().addObserver([this](const FunctionCall& call) { onFunction(call); });
  engine().switcher().addOnAirListener(
      [this](const switching::OnAirChange& change) { onSwitch(change); });
  poll();
}

// Logs a main mix program change as the switcher reports it, with the switcher's own effect and
// length. This also catches an input replaced under the same key, which poll() cannot see because
// it compares keys only.
void Log::onSwitch(const switching::OnAirChange& change) {
  // Before the first poll the program is logged as on air at start-up.
  if (change.mix != kMainMix || !primed) return;
  Event e;
  e.kind = Kind::Program;
  e.event = "Program";
  e.on = true;
  if (change.to)
    fill(e, *change.to);
  else
    e.title = "(none)";
  // The switch began this long ago, in the engine's time.
  e.time = now() - std::max(engine().now() - change.startMs, 0.0);
  if (change.effect == "Cut") {
    e.effect = "Cut";
  } else {
    e.effect = change.stingerInput.empty() ? change.effect : stingerName(change.stingerInput);
    e.transitionMs = change.lengthMs;
  }
  e.details = change.replaced ? "Cut (a new input in place of the one on air)"
                              : effectDetails(e.effect, e.transitionMs);
  push(std::move(e));
  // No input is kept as an empty string, the same form poll() gives the active input, so its
  // comparison finds no change and the switch is not logged twice.
  lastProgram = change.to.value_or("");
  // The poll that follows sees the program it already logged.
  transitionSeen = false;
}

// Each section below compares one part of the state with its remembered value, logs the difference
// and then updates that value, so a change is logged once. The first call only sets the baseline.
void Log::poll() {
  const ProductionState& p = Store::get().production;
  const std::size_t channels = std::min<std::size_t>(8, p.overlays.size());
  // Only the phases "in" and "on" count as shown, so an overlay is logged as out as soon as it
  // enters another phase, even if its input is still set.
  auto shows = [&](std::size_t i) {
    const OverlayState& o = p.overlays[i];
    return o.input.has_value() && (o.phase == "in" || o.phase == "on");
  };
  if (!primed) {
    primed = true;
    Event s;
    s.kind = Kind::Session;
    s.event = "Session Started";
    s.on = true;
    s.time = sessionStart;
    s.details = "Preset: " + p.presetName;
    push(std::move(s));
    lastProgram = p.active.value_or("");
    if (p.active) {
      Event e;
      e.kind = Kind::Program;
      e.event = "Program";
      fill(e, *p.active);
      e.time = sessionStart;
      e.effect = "Cut";
      e.details = "On air at start-up";
      e.on = true;
      push(std::move(e));
    }
    // Overlays and fade to black that are already on are remembered without an event; only later
    // changes to them are logged.
    for (std::size_t i = 0; i < channels; ++i) {
      overlayOn[i] = shows(i);
      overlayKeys[i] = overlayOn[i] ? *p.overlays[i].input : "";
    }
    fadeToBlackOn = p.fadeToBlack;
    lastPresetPath = p.presetPath.value_or("");
    return;
  }

  const double t = now();
  const OutputStatus& out = p.outputStatus;
  bool started = false, stopped = false;

  // Recording.
  debounce(recordingFlag, out.recording, t, &started, &stopped);
  if (started) {
    // The output's own start time is more exact than the poll's, but is used only within 5 seconds
    // of now. At t = 100000 a start of 97000 is taken, while 90000 or an unset 0 gives way to t.
    const double at = out.recordingStart > 0 && std::fabs(out.recordingStart - t) < 5000
                          ? out.recordingStart
                          : t;
    recordings.push_back({at, 0});
    Event e;
    e.kind = Kind::Recording;
    e.event = "Recording Started";
    e.on = true;
    e.time = at;
    for (const nlohmann::json& o : readOutputStats()) {
      if (!o.is_object()) continue;
      const std::string file = textOf(o, "file");
      if (textOf(o, "kind").rfind("record", 0) == 0 && !file.empty())
        appendName(e.details, fileName(file));
    }
    if (e.details.empty()) e.details = "Recording";
    push(std::move(e));
  } else if (stopped) {
    // The period ends when the flag dropped, not when the debounce confirmed it, so the waiting
    // time does not count towards the duration. It is closed before the event is built because the
    // details are computed from it.
    if (!recordings.empty() && recordings.back().end <= 0)
      recordings.back().end = recordingFlag.offSince;
    Event e;
    e.kind = Kind::Recording;
    e.event = "Recording Stopped";
    e.time = recordingFlag.offSince;
    if (!recordings.empty())
      e.details = "Duration " + hmsFromMs(recordings.back().end - recordings.back().start);
    push(std::move(e));
  }

  // Streaming, per destination.
  if (streamFlags.size() < out.streaming.size()) streamFlags.resize(out.streaming.size());
  // One stream period covers all destinations together, so the state before the loop is compared
  // with the state after it. If destination 1 runs from 1000 to 5000 and destination 2 from 2000
  // to 8000, the result is a single period from about 1000 to 8000, with four events.
  bool anyBefore = false;
  for (const Debounce& d : streamFlags) anyBefore = anyBefore || d.on;
  double lastStop = t;
  for (std::size_t n = 0; n < out.streaming.size(); ++n) {
    const double offSince = streamFlags[n].offSince;
    debounce(streamFlags[n], out.streaming[n], t, &started, &stopped);
    if (!started && !stopped) continue;
    Event e;
    e.kind = Kind::Streaming;
    e.event = started ? "Streaming Started" : "Streaming Stopped";
    e.on = started;
    e.time = started ? t : offSince;
    if (stopped) lastStop = offSince;
    e.index = static_cast<int>(n + 1);
    e.details = "Destination " + std::to_string(n + 1);
    if (n < p.streamingDestinations.size()) {
      const std::string& name = p.streamingDestinations[n].destination;
      if (!name.empty() && name != "None") e.details += " (" + name + ")";
    }
    push(std::move(e));
  }
  bool anyNow = false;
  for (const Debounce& d : streamFlags) anyNow = anyNow || d.on;
  if (anyNow && !anyBefore) streams.push_back({t, 0});
  if (!anyNow && anyBefore && !streams.empty() && streams.back().end <= 0)
    streams.back().end = lastStop;

  // ZiredAvazoz takes.
  debounce(ziredFlag, out.ziredAvazoz, t, &started, &stopped);
  if (started) {
    McTake take{t, 0, {}};
    std::string names;
    for (const nlohmann::json& o : readOutputStats()) {
      if (!o.is_object() || textOf(o, "kind") != "ziredavazoz") continue;
      const std::string file = textOf(o, "file");
      // Entries without a file and WAV files are left out of both the take's file map and the
      // event's names.
      if (file.empty() || QString::fromStdString(file).endsWith(".wav", Qt::CaseInsensitive))
        continue;
      const auto ms = o.find("durationMs");
      // The take starts with its longest-running file: at t = 50000, durations of 1200 and 900 put
      // the start at 48800.
      if (ms != o.end() && ms->is_number()) take.start = std::min(take.start, t - ms->get<double>());
      const std::string source = textOf(o, "source");
      for (const InputState& in : std::as_const(p.inputs)) {
        // The source is matched as number, space and title, such as "3 Camera". The first match
        // wins; a file with no match is still named in the event but has no entry in the take.
        if (std::to_string(in.number) + " " + in.title == source) {
          take.files[in.key] = file;
          break;
        }
      }
      appendName(names, fileName(file));
    }
    takes.push_back(take);
    Event e;
    e.kind = Kind::ZiredAvazoz;
    e.event = "ZiredAvazoz Started";
    e.on = true;
    e.time = take.start;
    e.details = names.empty() ? "ZiredAvazoz" : names;
    push(std::move(e));
  } else if (stopped) {
    if (!takes.empty() && takes.back().end <= 0) takes.back().end = ziredFlag.offSince;
    Event e;
    e.kind = Kind::ZiredAvazoz;
    e.event = "ZiredAvazoz Stopped";
    e.time = ziredFlag.offSince;
    if (!takes.empty()) e.details = "Duration " + hmsFromMs(takes.back().end - takes.back().start);
    push(std::move(e));
  }

  // External output.
  debounce(externalFlag, out.external, t, &started, &stopped);
  if (started || stopped) {
    Event e;
    e.kind = Kind::External;
    e.event = started ? "External Started" : "External Stopped";
    e.on = started;
    e.time = started ? t : externalFlag.offSince;
    push(std::move(e));
  }

  // Preset files.
  const std::string path = p.presetPath.value_or("");
  // Clearing the path logs nothing but is remembered, so opening the same preset again afterwards
  // is logged.
  if (path != lastPresetPath) {
    if (!path.empty()) {
      Event e;
      e.kind = Kind::Preset;
      e.event = "Preset";
      e.on = true;
      e.time = t;
      e.details = p.presetName + " (" + path + ")";
      push(std::move(e));
    }
    lastPresetPath = path;
  }

  // Program, stamped at the start of the transition that brought it.
  // The production's flag, which the switcher sets as a transition starts
  // and ends (the published run-time status follows it a little later).
  const bool transitionRunning = p.transitionActive;
  // The details are captured once, on the first poll that sees the transition, because it may be
  // over by the time the active input changes. A manual run, or none found, leaves the asked
  // length at 0, which makes transitionLength() measure between polls.
  if (transitionRunning && !transitionSeen) {
    transitionSeen = true;
    transitionStart = t;
    transitionEffect = effectNow();
    const Switcher::RunningTransition* run = engine().switcher().transitionOf(kMainMix);
    transitionRunStart = run ? run->start : 0;
    transitionAskedMs = run && !run->manual && run->duration > 0 ? run->duration : 0;
  }
  const std::string active = p.active.value_or("");
  if (active == lastProgram) {
    // A transition that ended without changing the program is forgotten here; otherwise the next
    // cut would be stamped with its start and effect.
    if (!transitionRunning && transitionSeen) transitionSeen = false;
  } else {
    Event e;
    e.kind = Kind::Program;
    e.event = "Program";
    e.on = true;
    if (!active.empty()) fill(e, active);
    else e.title = "(none)";
    if (transitionSeen) {
      e.time = transitionStart;
      e.effect = transitionEffect;
      e.transitionMs = transitionLength(t);
    } else {
      e.time = t;
      e.effect = "Cut";
      const std::string implied = effectForFunction(lastFunction);
      // A transition can be too short for any poll to see it running. A function called within the
      // last 250 ms then names the effect in place of "Cut".
      if (t - lastFunctionTime < 250 && !implied.empty() && implied != "Cut") e.effect = implied;
    }
    e.details = effectDetails(e.effect, e.transitionMs);
    push(std::move(e));
    lastProgram = active;
    transitionSeen = false;
  }

  // Overlay channels.
  for (std::size_t i = 0; i < channels; ++i) {
    const bool shown = shows(i);
    const std::string key = shown ? *p.overlays[i].input : "";
    // The key is compared as well as the visibility, so a different input on a channel that stays
    // on is logged as Out for the old key and then In for the new one. That order matters:
    // Log::durations() closes the channel's open event at each overlay event, so an Out coming
    // last would end the new input's time at once.
    if (shown == overlayOn[i] && key == overlayKeys[i]) continue;
    const int n = static_cast<int>(i + 1);
    if (overlayOn[i]) {
      Event e;
      e.kind = Kind::Overlay;
      e.event = "Overlay " + std::to_string(n) + " Out";
      e.index = n;
      e.time = t;
      fill(e, overlayKeys[i]);
      push(std::move(e));
    }
    if (shown) {
      Event e;
      e.kind = Kind::Overlay;
      e.event = "Overlay " + std::to_string(n) + " In";
      e.index = n;
      e.on = true;
      e.time = t;
      fill(e, key);
      // There may be fewer settings entries than overlay channels; such a channel is logged
      // without effect or details.
      if (i < p.overlaySettings.size()) {
        e.effect = p.overlaySettings[i].effect;
        e.details = effectDetails(e.effect, p.overlaySettings[i].effectDuration);
      }
      push(std::move(e));
    }
    overlayOn[i] = shown;
    overlayKeys[i] = key;
  }

  // Fade to black.
  if (p.fadeToBlack != fadeToBlackOn) {
    fadeToBlackOn = p.fadeToBlack;
    Event e;
    e.kind = Kind::FadeToBlack;
    e.event = fadeToBlackOn ? "Fade To Black On" : "Fade To Black Off";
    e.on = fadeToBlackOn;
    e.time = t;
    e.effect = "Fade";
    // The logged length is never below 1 ms, even when the option is 0.
    e.transitionMs = std::max(Store::get().settings.options.ftbDuration, 1.0);
    char text[64];
    std::snprintf(text, sizeof text, "Fade %.0f ms", e.transitionMs);
    e.details = text;
    push(std::move(e));
  }
}

// Returns a reference to one shared function object, so assigning to it replaces the source for
// every later read. The default asks the outputs for their statistics as JSON text.
std::function<std::string()>& Log::outputStats() {
  static std::function<std::string()> source = [] {
    return Outputs::get().statsJson().toStdString();
  };
  return source;
}

}  // namespace brv::asrun
