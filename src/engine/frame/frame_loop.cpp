// The per-frame loop: the timer slot and the steps of one frame, from the
// running transitions to the posted frame plan, the meters, the statistics
// and the change notice.
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/store.h"
#include "app/gui_thread.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/engine_clock.h"
#include "engine/frame/frame_timing.h"
#include "engine/mix/audio_types.h"
#include "engine/mix/mix_config.h"
#include "engine/plan/frame_plan.h"
#include "engine/sources/source.h"
#include "engine/switching/frame_steps.h"
#include "state/vocab/input_types.h"

// The measured render rate once a second, for checks by hand:
// QT_LOGGING_RULES="brv.frame.debug=true".
Q_LOGGING_CATEGORY(lcFrame, "brv.frame", QtInfoMsg)

namespace brv {

namespace {

// Runtime values are published at most this often.
constexpr double kPublishIntervalMs = 66.0;

double roundTo(double value, double scale) { return std::round(value * scale) / scale; }

double toDb(float level) { return level > 1e-9f ? 20.0 * std::log10(level) : -180.0; }

// Mirrors the origin's playback values into a virtual input; true when
// anything differed.
bool mirrorOrigin(InputState& copy, const InputState& origin) {
  if (copy.position == origin.position && copy.duration == origin.duration &&
      copy.state == origin.state && copy.selectedIndex == origin.selectedIndex &&
      copy.width == origin.width && copy.height == origin.height && copy.fps == origin.fps &&
      copy.interlaced == origin.interlaced &&
      copy.audioSourceChannels == origin.audioSourceChannels)
    return false;
  copy.position = origin.position;
  copy.duration = origin.duration;
  copy.state = origin.state;
  copy.selectedIndex = origin.selectedIndex;
  copy.width = origin.width;
  copy.height = origin.height;
  copy.fps = origin.fps;
  copy.interlaced = origin.interlaced;
  copy.audioSourceChannels = origin.audioSourceChannels;
  return true;
}

}  // namespace

void Engine::tick() {
  const double t = now();
  if (compositor_) {
    // The compositor had to draw a frame again by itself: the schedule
    // restarts from now.
    const std::uint64_t flywheel = compositor_->flywheelFrames.load(std::memory_order_acquire);
    if (flywheel != flywheelSeen_) {
      flywheelSeen_ = flywheel;
      nextDeadline_ = t;
    }
  }
  runFrameCaught(t);
  lastFrameTime_ = t;
  const double period = frame::adjustedPeriodMs(fps_, store_->settings.performance.clockAdjustment);
  nextDeadline_ = frame::nextDeadline(nextDeadline_, t, period);
  frameTimer_->start(frame::timerDelay(nextDeadline_ - now()));
}

void Engine::runFrameCaught(double t) {
  try {
    frame(t);
  } catch (const std::exception& e) {
    qWarning("frame error: %s", e.what());
  } catch (...) {
    qWarning("frame error: unknown exception");
  }
}

void Engine::frame(double now) {
  BRV_GUI_THREAD_ONLY();
  ++frameCount_;
  bool changed = false;
  bool rebuildAudio = false;
  auto take = [&](const switching::FrameStepResult& step) {
    changed = changed || step.changed;
    rebuildAudio = rebuildAudio || step.rebuildAudio;
  };
  take(switcher_.stepTransitions(now));
  // The overlay channels' step attaches here, between the transitions and
  // the fades.
  take(switcher_.stepFadeToBlack(now));
  take(switcher_.stepAudioFades(now));

  stepInputs(now, changed);
  switcher_.computeTally();
  checkClock(now);
  chooseClockInput();

  makeCurrent();
  multiviewWanted_ = multiviewInterest_[0] > 0 || multiviewInterest_[1] > 0 || multiviewUsers_ > 0;
  if (compositor_) {
    FramePlan plan = buildPlan();
    plan.state = frameState();
    for (const auto& [key, count] : inputViewInterest_)
      if (count > 0) plan.viewInputs.push_back(key);
    for (const auto& [mask, count] : maskViewInterest_)
      if (count > 0) plan.viewMasks.push_back(mask);
    compositor_->post(std::move(plan));
  }

  readMeters();
  // The status alerts are updated here once they exist.
  if (rebuildAudio) applyAudio();
  Q_EMIT frameRendered();
  // Activator feedback (with the tally announcement) every second frame.
  if (frameCount_ % 2 == 0) activators_.update();

  const bool statsRan = now - lastStatsTime_ >= 1000.0;
  if (statsRan) updateStatistics(now);
  if ((statsRan || changed) && now - lastPublish_ > kPublishIntervalMs) {
    lastPublish_ = now;
    publishRunTimeStatus(now);
    store_->publishRunTime();
  }
}

void Engine::publishRunTimeStatus(double now) {
  auto status = std::make_shared<RunTimeStatus>();
  const ProductionState& production = store_->production;
  status->frame = frameCount_;
  status->at = now;
  status->meters = meters_;
  status->renderFps = production.renderFps;
  status->renderMs = production.renderMs;
  status->renderJitterMs = production.renderJitterMs;
  if (compositor_) {
    status->renderedFrames = compositor_->renderedFrames.load(std::memory_order_acquire);
    status->flywheelFrames = compositor_->flywheelFrames.load(std::memory_order_acquire);
    status->presentedFrames = compositor_->presentedFrames.load(std::memory_order_acquire);
  }
  status->droppedFrames = production.droppedFrames;
  status->transitionActive = production.transitionActive;
  status->transitionProgress = production.transitionProgress;
  for (const InputState& in : production.inputs)
    if (inputTypeHas(in.type, SourceCap::Playable))
      status->playback.emplace(in.key, RunTimeStatus::Playback{in.position, in.duration, in.state});
  runTimeStatus_ = std::move(status);
}

void Engine::stepInputs(double now, bool& changed) {
  std::vector<InputState>& inputs = store_->production.inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    InputState& in = inputs[i];
    if (!in.virtualOf.empty()) {
      if (const InputState* origin = store_->input(in.virtualOf))
        if (mirrorOrigin(in, *origin)) changed = true;
      continue;
    }
    auto it = sources_.find(in.key);
    if (it == sources_.end() || !it->second) continue;
    Source& s = *it->second;
    s.queueFrames.store(inputTypeHas(in.type, SourceCap::FrameQueue) && in.source.frameQueue.value_or(false),
                        std::memory_order_relaxed);
    s.update(now, in);
    if (inputTypeHas(in.type, SourceCap::Playable)) {
      const double position = s.position();
      const double duration = s.duration();
      if (std::abs(position - in.position) > 1.0 || (duration > 0 && duration != in.duration)) {
        in.position = position;
        if (duration > 0) in.duration = duration;
        changed = true;
      }
      if (s.playing() && in.state != "Running") {
        in.state = "Running";
        changed = true;
      }
      // The playback-time triggers are checked here once they exist.
    }
    // Title countdowns are checked here once they exist.
  }
}

void Engine::chooseClockInput() {
  // A clock input set by another feature (DeckLink genlock) is left alone.
  if (!clockSource_.empty() && clockSource_ != autoClockSource_) return;
  std::string candidate;
  const ProductionState& production = store_->production;
  if (store_->settings.performance.lowLatencyCapture && production.active) {
    const InputState* in = store_->input(*production.active);
    if (in && in->hasVideo) {
      const double f = in->fps;
      const bool rateFits =
          f <= 0 || std::abs(f - fps_) <= 0.01 * fps_ || std::abs(f - 2.0 * fps_) <= 0.02 * fps_;
      const Source* s = rateFits ? source(in->key) : nullptr;
      if (s && s->live()) candidate = in->virtualOf.empty() ? in->key : in->virtualOf;
    }
  }
  if (candidate != clockSource_) {
    autoClockSource_ = candidate;
    setClockSource(candidate);
  }
}

void Engine::readMeters() {
  if (!audioEngine_) return;
  const bool preFader = store_->settings.audio.metersPreFader;
  auto read = [](const StripMeters& m, bool pre) {
    return pre ? Levels{m.preL.load(std::memory_order_relaxed),
                        m.preR.load(std::memory_order_relaxed)}
               : Levels{m.postL.load(std::memory_order_relaxed),
                        m.postR.load(std::memory_order_relaxed)};
  };
  for (InputState& in : store_->production.inputs) {
    const std::shared_ptr<StripMeters> meters = audioEngine_->meters(in.key);
    if (!meters) continue;
    const Levels levels = read(*meters, preFader);
    meters_.inputs[in.key] = levels;
    // The strip shows its levels in dB.
    in.audio.meterLeft = toDb(levels[0]);
    in.audio.meterRight = toDb(levels[1]);
    // The audio-meter triggers are checked here once they exist.
  }
  MixerState& mixer = store_->production.audio;
  if (const auto m = audioEngine_->meters(kMasterMeters)) {
    meters_.master = read(*m, false);
    mixer.master.meterF1 = meters_.master[0];
    mixer.master.meterF2 = meters_.master[1];
  }
  for (int i = 0; i < kBusCount; ++i) {
    const char letter = kBusLetters[static_cast<std::size_t>(i)];
    if (const auto m = audioEngine_->meters(busMetersName(letter))) {
      const Levels levels = read(*m, false);
      meters_.buses[letter] = levels;
      mixer.buses[static_cast<std::size_t>(i)].meterF1 = levels[0];
      mixer.buses[static_cast<std::size_t>(i)].meterF2 = levels[1];
    }
  }
  if (const auto m = audioEngine_->meters(kHeadphonesMeters)) meters_.headphones = read(*m, false);
}

void Engine::updateStatistics(double now) {
  ProductionState& production = store_->production;
  const auto rendered = static_cast<std::uint32_t>(
      compositor_ ? compositor_->renderedFrames.load(std::memory_order_acquire) : 0);
  const std::uint32_t frames = rendered - lastRenderedCount_;
  lastRenderedCount_ = rendered;
  const double elapsed = now - lastStatsTime_;
  production.renderFps = roundTo(frames * 1000.0 / std::max(elapsed, 1.0), 100.0);
  if (lastStatsTime_ > 0 && elapsed < 5000.0) {
    // Frames due in the elapsed time that were not rendered; the fraction
    // carries over to the next second.
    droppedCarry_ = std::max(droppedCarry_ + elapsed * fps_ / 1000.0 - frames, 0.0);
    if (droppedCarry_ >= 1.0) {
      const double whole = std::floor(droppedCarry_);
      production.droppedFrames += static_cast<int>(std::min(whole, 1e6));
      droppedCarry_ -= whole;
    }
  }
  if (compositor_) {
    production.renderJitterMs = roundTo(compositor_->jitterMs.load(), 10.0);
    production.renderMs = roundTo(compositor_->renderMs.load(), 10.0);
  }
  if (audioEngine_) {
    const AudioEngine::Stats audio = audioEngine_->stats();
    production.audioBlocks = audio.blocks;
    production.audioLate = audio.late;
    production.audioUnderruns = audio.devices;
  }
  // The CPU statistics are sampled here once they exist.
  lastStatsTime_ = now;
  qCDebug(lcFrame, "render %.2f fps, %d dropped, frame %llu", production.renderFps,
          production.droppedFrames, static_cast<unsigned long long>(frameCount_));
}

}  // namespace brv
