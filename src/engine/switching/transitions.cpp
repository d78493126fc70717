// Switching between Preview and Active on a mix context: preview, cut, timed
// transitions, the T-bar and Quick Play, with the input automation (auto
// play, restart and pause, first list item, transition triggers) at the
// start and the end of every switch.
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "app/gui_thread.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "engine/engine_clock.h"
#include "engine/switching/automation.h"
#include "engine/switching/switcher.h"

namespace brv {

namespace {

struct MixFlags {
  bool play = false;
  bool restart = false;
  bool pause = false;
};

// The automation flags of an input on a mix context: its own for the main
// mix, else those of its entry for that mix when it has one.
MixFlags flagsFor(const InputState& in, int mixNumber) {
  if (mixNumber > 1) {
    const size_t index = static_cast<size_t>(mixNumber - 2);
    if (index < in.mixAuto.size()) {
      const MixAuto& m = in.mixAuto[index];
      return {m.play, m.restart, m.pause};
    }
  }
  return {in.autoPlay, in.autoRestart, in.autoPause};
}

// The main mix, or a Mix input (with its mix record) of the production.
bool isMixContext(Store& store, const std::string& mix) {
  if (mix == kMainMix) return true;
  const InputState* in = std::as_const(store).input(mix);
  return in && in->mix.has_value();
}

// Removes a start-guard entry however the guarded code is left.
class GuardEntry {
 public:
  GuardEntry(switching::StartGuard& guard, std::pair<std::string, std::string> entry)
      : guard_(guard), entry_(std::move(entry)) {}
  ~GuardEntry() { guard_.erase(entry_); }
  GuardEntry(const GuardEntry&) = delete;
  GuardEntry& operator=(const GuardEntry&) = delete;

 private:
  switching::StartGuard& guard_;
  std::pair<std::string, std::string> entry_;
};

void setMainProgress(Store& store, bool running, double progress) {
  store.update(
      [&](ProductionState& p) {
        p.transitionActive = running;
        p.transitionProgress = progress;
      },
      false);
}

}  // namespace

Switcher::Switcher(Engine& engine, Store& store, const TimeBase& time)
    : engine_(engine), store_(store), time_(time), overlays_(engine, store, time, *this) {}

void Switcher::soundChanged() {
  if (onSoundChanged_) onSoundChanged_();
}

const Switcher::RunningTransition* Switcher::transitionOf(const std::string& mix) const {
  auto it = transitions_.find(mix);
  return it == transitions_.end() ? nullptr : &it->second;
}

void Switcher::setTransition(const std::string& mix, std::optional<RunningTransition> run) {
  if (run)
    transitions_[mix] = std::move(*run);
  else
    transitions_.erase(mix);
}

void Switcher::forgetRunState() {
  transitions_.clear();
  tbarSpent_.clear();
  tbarDrivers_.clear();
  overlays_.forget();
  fadeToBlackRamp_.active = false;
  fades_.clear();
  audioFollowOnAir_.clear();
  audioFollowReset_ = true;
}

QString Switcher::replaceNote() const {
  const auto title = [this](const std::optional<std::string>& key) {
    if (!key) return QStringLiteral("nothing");
    for (const InputState& in : std::as_const(store_.production.inputs))
      if (in.key == *key) return QString::fromStdString(in.title.empty() ? in.key : in.title);
    return QString::fromStdString(*key);
  };
  QStringList runs;
  for (const auto& [mix, run] : transitions_) {
    QString what =
        QStringLiteral("%1 from %2 to %3")
            .arg(QString::fromStdString(run.manual ? run.effect + " by the T-bar" : run.effect),
                 title(run.from), title(run.to));
    if (mix != kMainMix) what += QStringLiteral(" on mix %1").arg(mixNumber(mix));
    runs << what;
  }
  if (runs.isEmpty()) return {};
  return QStringLiteral("The transition under way (%1) is cut short.").arg(runs.join("; "));
}

void Switcher::previewInput(const std::optional<std::string>& input, const std::string& mix) {
  BRV_GUI_THREAD_ONLY();
  setPreviewAndActive(mix, input, previewAndActive(mix).second);
}

void Switcher::cut(const std::string& mix, const std::optional<std::string>& input) {
  BRV_GUI_THREAD_ONLY();
  if (!isMixContext(store_, mix)) return;
  if (auto it = transitions_.find(mix); it != transitions_.end()) finishTransition(mix, it->second);

  const auto [preview, active] = previewAndActive(mix);
  if (!input && !preview) return;
  const std::string target = input ? *input : *preview;
  if (active && *active == target) return;
  {
    std::pair<std::string, std::string> entry{mix, target};
    if (!startGuard_.insert(entry).second) return;
    GuardEntry guard(startGuard_, std::move(entry));
    onTransitionStart(mix, active, target, false);
  }
  const bool swap = preview && *preview == target;
  setPreviewAndActive(mix, swap ? active : preview, target);
  OnAirChange change;
  change.mix = mix;
  change.from = active;
  change.to = target;
  change.effect = "Cut";
  change.startMs = time_.now();
  announce(change);
  onTransitionEnd(mix, active);
}

void Switcher::transition(const std::string& mix, const std::string& effect, double durationMs,
                        const std::optional<std::string>& input) {
  BRV_GUI_THREAD_ONLY();
  const bool stinger = effect.compare(0, 7, "Stinger") == 0;
  // A duration that is not a positive number (NaN included) means a cut.
  if (effect == "Cut" || (!stinger && !(durationMs > 0))) {
    cut(mix, input);
    return;
  }
  if (!isMixContext(store_, mix)) return;
  if (auto it = transitions_.find(mix); it != transitions_.end()) finishTransition(mix, it->second);

  const auto [preview, active] = previewAndActive(mix);
  if (!input && !preview) return;
  const std::string target = input ? *input : *preview;
  if (!stinger && active && *active == target) return;
  std::pair<std::string, std::string> entry{mix, target};
  if (startGuard_.count(entry)) return;

  RunningTransition run;
  run.from = active;
  run.to = target;
  run.effect = effect;
  run.start = time_.now();
  run.duration = durationMs;
  run.author = currentEditAuthor();
  if (stinger) {
    const auto& setUp = switching::automation().setUpStinger;
    if (!setUp || !setUp(engine_, run)) {
      transition(mix, "Fade", durationMs > 0 ? durationMs : 500, input);
      return;
    }
  }
  transitions_[mix] = run;
  {
    startGuard_.insert(entry);
    GuardEntry guard(startGuard_, std::move(entry));
    onTransitionStart(mix, active, target, false);
  }
  if (mix == kMainMix) setMainProgress(store_, true, 0);
}

void Switcher::finishTransition(const std::string& mix, RunningTransition run) {
  // However it ends (its last frame, a cut, the T-bar), what it puts on
  // air is the change its author asked for; a remote caller's ends when it
  // ends, never waiting for the operator's checkpoint writer.
  const EditsBy by(run.author);
  const RemoteWorkEnding ending(run.author.isRemote());
  transitions_.erase(mix);
  const std::optional<std::string> preview = previewAndActive(mix).first;
  const bool swap = (run.to && preview && *run.to == *preview) || (!run.to && !preview);
  setPreviewAndActive(mix, swap ? run.from : preview, run.to);
  // A timed transition that reached its end lasted what it was asked for
  // (the frame that completes it may come a little later); one a cut ended
  // early, or the T-bar drove, lasted until now.
  const double ran = std::max(time_.now() - run.start, 0.0);
  OnAirChange change;
  change.mix = mix;
  change.from = run.from;
  change.to = run.to;
  change.effect = run.effect;
  change.stingerInput = run.stingerInput;
  change.startMs = run.start;
  change.manual = run.manual;
  change.askedMs = run.manual ? 0.0 : run.duration;
  change.lengthMs = change.askedMs > 0 ? std::min(ran, change.askedMs) : ran;
  announce(change);
  if (!run.stingerInput.empty())
    if (const auto& release = switching::automation().releaseStinger) release(engine_, run);
  if (mix == kMainMix) setMainProgress(store_, false, 0);
  onTransitionEnd(mix, run.from);
}

void Switcher::onTransitionStart(const std::string& mix, const std::optional<std::string>& from,
                               const std::optional<std::string>& to, bool fromTbar) {
  const switching::Automation& automation = switching::automation();
  const bool triggers = !fromTbar || store_.settings.options.triggersOnTbar;

  if (to && (!from || *from != *to) && std::as_const(store_).input(*to)) {
    startOnAir(mix, *to);
    if (triggers && automation.fireTrigger) automation.fireTrigger(engine_, *to, "OnTransitionIn");
  }
  if (from && (!to || *from != *to) && triggers && automation.fireTrigger)
    automation.fireTrigger(engine_, *from, "OnTransitionOut");
}

void Switcher::startOnAir(const std::string& mix, const std::string& key) {
  const switching::Automation& automation = switching::automation();
  const InputState* in = std::as_const(store_).input(key);
  if (!in) return;
  const MixFlags flags = flagsFor(*in, mixNumber(mix));
  if (in->list && in->list->autoPlayFirst) {
    const auto& items = in->list->items;
    const auto first =
        std::find_if(items.begin(), items.end(), [](const ListItem& i) { return i.enabled; });
    if (first != items.end()) {
      const int index = static_cast<int>(first - items.begin());
      if (index != in->selectedIndex && automation.selectIndex)
        automation.selectIndex(engine_, key, index);
    }
  }
  if (flags.restart && automation.restart) automation.restart(engine_, key);
  // Restarting may have changed the playing state; read it again.
  if (const InputState* current = std::as_const(store_).input(key);
      flags.play && current && current->state != "Running" && automation.play)
    automation.play(engine_, key);
}

void Switcher::onTransitionEnd(const std::string& mix, const std::optional<std::string>& from) {
  computeTally();
  if (!from) return;
  const InputState* in = std::as_const(store_).input(*from);
  if (!in || !flagsFor(*in, mixNumber(mix)).pause) return;
  // A virtual input is on air when its origin is.
  const std::string& tested =
      !in->virtualOf.empty() && std::as_const(store_).input(in->virtualOf) ? in->virtualOf : *from;
  if (programTally_.count(tested)) return;
  if (const auto& pause = switching::automation().pause) pause(engine_, *from);
}

Switcher::FaderMove Switcher::setTbar(const std::string& mix, double position,
                                      const std::string& fader) {
  BRV_GUI_THREAD_ONLY();
  const double t = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
  const bool main = mix == kMainMix;
  // A fader that completed a transition at its end has done its pull: the
  // positions it keeps sending there (every pointer move past the end, a
  // value sent again) start nothing until it has come back to 0.
  bool rearmed = false;
  if (tbarSpent_.count({mix, fader})) {
    if (t > 0) return FaderMove::Spent;
    tbarSpent_.erase({mix, fader});
    rearmed = true;
  }
  const auto running = transitions_.find(mix);
  if (running == transitions_.end()) {
    const auto [preview, active] = previewAndActive(mix);
    if (t <= 0 && !rearmed && (!main || store_.production.tbar <= 0)) return FaderMove::Unchanged;
    if (t <= 0 || !preview) {
      if (main) store_.update([&](ProductionState& p) { p.tbar = t; }, false);
      return t > 0 ? FaderMove::NoPreview : FaderMove::Driven;
    }
    RunningTransition run;
    run.from = active;
    run.to = preview;
    run.effect = tbarEffect_;
    run.start = time_.now();
    run.manual = true;
    run.position = t;
    transitions_[mix] = run;
    tbarDrivers_[mix] = {fader};
    onTransitionStart(mix, active, preview, true);
    if (!transitions_.count(mix)) return FaderMove::Driven;
  } else if (!running->second.manual) {
    // Taking over a timed transition: this fader alone has driven it.
    tbarDrivers_[mix] = {fader};
  } else {
    tbarDrivers_[mix].insert(fader);
  }

  RunningTransition& run = transitions_[mix];
  run.manual = true;
  run.position = t;
  // The pull that takes it to its end is its author's.
  run.author = currentEditAuthor();
  if (main)
    store_.update(
        [&](ProductionState& p) {
          p.transitionActive = true;
          p.transitionProgress = t;
          p.tbar = t;
        },
        false);
  if (t >= 1) {
    // Every fader that took part in the pull has spent it: one held half way
    // while another completed it must not start the next one from there.
    for (const std::string& driver : tbarDrivers_[mix]) tbarSpent_.insert({mix, driver});
    tbarDrivers_.erase(mix);
    finishTransition(mix, run);
    if (main) store_.update([](ProductionState& p) { p.tbar = 0; }, false);
  } else if (t <= 0) {
    transitions_.erase(mix);
    tbarDrivers_.erase(mix);
    if (main) setMainProgress(store_, false, 0);
  }
  return FaderMove::Driven;
}

void Switcher::quickPlay(const std::string& input) {
  const OptionsSettings& options = store_.settings.options;
  transition(kMainMix, options.quickPlayTransition, options.quickPlayDuration, input);
}

}  // namespace brv
