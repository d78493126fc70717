// The switcher: the mix contexts (the main mix and one per Mix input, each a
// Preview and an Active input), cuts, timed and hand-driven transitions,
// Quick Play, tally with audio-follows-video, fade to black and the timed
// volume fades. It owns their run-time state; the frame loop moves the
// running transitions and fades once per frame through the step functions.
//
// GUI thread only.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/switching/frame_steps.h"
#include "engine/switching/overlay_channels.h"
#include "engine/switching/switching_types.h"

namespace brv {

class Engine;
class Store;
class TimeBase;

// Key of the main mix context.
inline const std::string kMainMix = "main";
// The fader of the operator's T-bar, beside the callers of "SetFader".
inline const std::string kTbarFader = "tbar";

class Switcher {
 public:
  using RunningTransition = switching::RunningTransition;
  using FadeKind = switching::FadeKind;
  using VolumeFade = switching::VolumeFade;
  using FadeToBlackRamp = switching::FadeToBlackRamp;
  using PreviewActive = std::pair<std::optional<std::string>, std::optional<std::string>>;
  using OnAirChange = switching::OnAirChange;
  using OnAirListener = std::function<void(const OnAirChange&)>;

  // `engine` is handed to the automation slots of other families; the
  // switcher itself uses only the store and the time base.
  Switcher(Engine& engine, Store& store, const TimeBase& time);

  // Called when what is on air or an input's mute changed, so the sound
  // follows (the mix configuration is rebuilt).
  void setOnSoundChanged(std::function<void()> fn) { onSoundChanged_ = std::move(fn); }

  // ---- mix contexts ----
  // The mix context a Mix parameter selects ("main" or a Mix input's key).
  std::string mixContextFor(const std::string& mix) const;
  // The operator's number of a mix context: main 1, Mix inputs from 2.
  int mixNumber(const std::string& key) const;
  PreviewActive previewAndActive(const std::string& key) const;
  void setPreviewAndActive(const std::string& key, const std::optional<std::string>& preview,
                           const std::optional<std::string>& active);

  // ---- switching ----
  // Preview := the input (or none); Active unchanged. Input first (cut: mix first).
  void previewInput(const std::optional<std::string>& input, const std::string& mix);
  // The input (else the Preview) becomes Active at once.
  void cut(const std::string& mix, const std::optional<std::string>& input);
  // Starts a timed transition to the input (else the Preview).
  void transition(const std::string& mix, const std::string& effect, double durationMs,
                  const std::optional<std::string>& input);
  // Completes a running transition: Active := its target, Preview swapped.
  void finishTransition(const std::string& mix, RunningTransition run);
  // What one position of a fader did.
  enum class FaderMove {
    Driven,     // moved the lever, or started, drove, completed or cancelled a transition
    Spent,      // nothing: this fader completed a transition and has not come back to 0
    NoPreview,  // moved the lever only: there is no Preview to take
    Unchanged,  // nothing: the lever is at 0 already and no transition runs
  };
  // Drives the mix context's transition by hand, position 0 to 1, from one
  // fader (`kTbarFader`, or a caller's own). Once a position at 1 has
  // completed a transition, every fader that drove it must come back to 0
  // (or the T-bar be taken hold of anew, `tbarGrabbed`) before it starts
  // another; a fader that took no part in that pull takes the next one.
  FaderMove setTbar(const std::string& mix, double position, const std::string& fader = kTbarFader);
  // The operator took hold of the T-bar anew: its next position may start a
  // transition even though the last pull ended at the end.
  void tbarGrabbed(const std::string& mix) { tbarSpent_.erase({mix, kTbarFader}); }
  // Transition of the input to the main program with the Quick Play settings.
  void quickPlay(const std::string& input);

  // The running transitions by mix context key.
  const std::map<std::string, RunningTransition>& transitions() const { return transitions_; }
  // The running transition of a mix context, or null.
  const RunningTransition* transitionOf(const std::string& mix) const;
  // Installs a running transition as it is (restoring a saved run; tests),
  // or with none removes the mix context's transition without completing it.
  void setTransition(const std::string& mix, std::optional<RunningTransition> run);
  // Removes every running transition without completing it.
  void dropTransitions() { transitions_.clear(); }
  // The effect a hand-driven transition starts with.
  void setTbarEffect(const std::string& effect) { tbarEffect_ = effect; }

  // ---- what goes on air ----
  // Listeners told of every change of a mix context's Active that the
  // switcher makes, right after it is made, in the order they happen.
  int addOnAirListener(OnAirListener listener);
  void removeOnAirListener(int id);
  // The input `key` was put in place of another under the same key: every
  // mix context that has it on air tells its listeners, and the new input
  // starts there as an input put on air does (a clip plays).
  void inputReplaced(const std::string& key);

  // ---- tally ----
  // Recomputes the program and preview tally sets and applies auto mix.
  void computeTally();
  // One character per input in list order: '1' program, '2' preview, '0'.
  std::string tallyString() const;
  // The same of the state as it stands now, gathered afresh and changing
  // nothing (no auto mix): what a reader is told before the next frame has
  // taken a change up, the first frames after a start included.
  std::string currentTallyString() const;
  const std::set<std::string>& programTally() const { return programTally_; }
  const std::set<std::string>& previewTally() const { return previewTally_; }
  // Audio-follows-video's memory of whether each following input was on air.
  const std::map<std::string, bool>& audioFollowOnAir() const { return audioFollowOnAir_; }
  // The next tally records the air states afresh without muting anything.
  bool audioFollowResetPending() const { return audioFollowReset_; }
  void resetAudioFollow() { audioFollowReset_ = true; }
  // Forgets the tally sets and the audio-follow memory.
  void clearTally();
  // Installs tally sets as they are, without computing them (restoring a
  // state; tests).
  void setTally(std::set<std::string> program, std::set<std::string> preview) {
    programTally_ = std::move(program);
    previewTally_ = std::move(preview);
  }
  // True while a switch's start (its automation and triggers) runs.
  bool switchStarting() const { return !startGuard_.empty(); }

  // ---- overlay channels ----
  switching::OverlayChannels& overlays() { return overlays_; }
  const switching::OverlayChannels& overlays() const { return overlays_; }

  // ---- fades ----
  // Toggles fade to black.
  void fadeToBlack();
  // Starts (or restarts) a fade of one volume to `target` (0 to 100).
  void fade(FadeKind kind, const std::string& key, double target, double durationMs);
  const std::vector<VolumeFade>& fades() const { return fades_; }
  const FadeToBlackRamp& fadeToBlackRamp() const { return fadeToBlackRamp_; }

  // Forgets the run-time state of a production that is being replaced:
  // running transitions and fades stop where they are, the audio-follow
  // memory goes and the next tally records the air states afresh.
  void forgetRunState();
  // What replacing the show does to the transitions under way, which end
  // with its run state, as the question before the replacement says it;
  // empty when none runs.
  QString replaceNote() const;

  // ---- per-frame steps, in the frame loop's order ----
  // Advances every timed transition to its position at `now` (engine ms) and
  // completes those that reached the end; hand-driven ones are left alone.
  switching::FrameStepResult stepTransitions(double now);
  // Moves the fade-to-black level along its ramp.
  switching::FrameStepResult stepFadeToBlack(double now);
  // Moves every running volume fade; finished fades write their target
  // exactly and are dropped.
  switching::FrameStepResult stepAudioFades(double now);

 private:
  // Automation and triggers at the start and the end of a switch.
  void onTransitionStart(const std::string& mix, const std::optional<std::string>& from,
                         const std::optional<std::string>& to, bool fromTbar);
  void onTransitionEnd(const std::string& mix, const std::optional<std::string>& from);
  // What an input does as it goes on air on a mix context, by its flags for
  // that mix: its list's first item, a restart, playing.
  void startOnAir(const std::string& mix, const std::string& key);

  void soundChanged();
  void announce(const OnAirChange& change);

  Engine& engine_;
  Store& store_;
  const TimeBase& time_;
  std::function<void()> onSoundChanged_;
  std::map<std::string, RunningTransition> transitions_;
  switching::StartGuard startGuard_;
  std::string tbarEffect_ = "Fade";
  // The (mix context, fader) pairs whose fader completed a transition at its
  // end and has not come back since.
  std::set<std::pair<std::string, std::string>> tbarSpent_;
  // The faders that drove each mix context's hand-driven transition.
  std::map<std::string, std::set<std::string>> tbarDrivers_;
  std::string tallyText(const std::set<std::string>& program,
                        const std::set<std::string>& preview) const;
  std::set<std::string> programTally_;
  std::set<std::string> previewTally_;
  std::map<std::string, bool> audioFollowOnAir_;
  bool audioFollowReset_ = false;
  std::vector<VolumeFade> fades_;
  FadeToBlackRamp fadeToBlackRamp_;
  switching::OverlayChannels overlays_;
  std::map<int, OnAirListener> onAirListeners_;
  int nextOnAirListener_ = 1;
};

}  // namespace brv
