// The per-frame loop: the timer slot and the steps of one frame, from the
// running transitions to the posted frame plan, the meters, the statistics
// and the change notice.
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "app/edit_authors.h"
#include "app/gui_thread.h"
#include "app/queued_call.h"
#include "app/store.h"
#include "engine/activators/activators.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine_clock.h"
#include "engine/engine_devices.h"
#include "engine/frame/frame_loop.h"
#include "engine/frame/frame_timing.h"
#include "engine/mix/audio_types.h"
#include "engine/mix/mix_builder.h"
#include "engine/plan/frame_plan.h"
#include "engine/plan/frame_planner.h"
#include "engine/playback/input_checks.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "engine/status/alerts.h"
#include "engine/switching/frame_steps.h"
#include "engine/switching/switcher.h"
#include "state/vocab/input_types.h"

// The measured render rate once a second, for checks by hand:
// QT_LOGGING_RULES="brv.frame.debug=true".
Q_LOGGING_CATEGORY(lcFrame, "brv.frame", QtInfoMsg)

namespace brv {

namespace {

// Runtime values are published at most this often.
constexpr double kPublishIntervalMs = 66.0;

double roundTo(double value, double scale) { return std::round(value * scale) / scale; }

// The origin's playback values are those of its virtual input.
bool mirrorsOrigin(const InputState& copy, const InputState& origin) {
  return copy.position == origin.position && copy.duration == origin.duration &&
         copy.state == origin.state && copy.selectedIndex == origin.selectedIndex &&
         copy.width == origin.width && copy.height == origin.height && copy.fps == origin.fps &&
         copy.interlaced == origin.interlaced &&
         copy.audioSourceChannels == origin.audioSourceChannels;
}

// Mirrors the origin's playback values into a virtual input.
void mirrorOrigin(InputState& copy, const InputState& origin) {
  copy.position = origin.position;
  copy.duration = origin.duration;
  copy.state = origin.state;
  copy.selectedIndex = origin.selectedIndex;
  copy.width = origin.width;
  copy.height = origin.height;
  copy.fps = origin.fps;
  copy.interlaced = origin.interlaced;
  copy.audioSourceChannels = origin.audioSourceChannels;
}

// The frame loop whose clock input's frames the arrival hook announces.
std::atomic<FrameLoop*> arrivalLoop{nullptr};

// Runs on the clock input's own thread after each published frame.
void onFrameArrived(const std::string& key) {
  if (FrameLoop* loop = arrivalLoop.load()) loop->clockFrameArrived(key);
}

}  // namespace

FrameLoop::FrameLoop(Store& store, const TimeBase& time, const EngineDevices& devices,
                     Switcher& switcher, Activators& activators, SourceManager& sources,
                     MixBuilder& mix, FramePlanner& planner, InputChecks& checks,
                     QObject& context)
    : store_(store),
      time_(time),
      devices_(devices),
      switcher_(switcher),
      activators_(activators),
      sources_(sources),
      mix_(mix),
      planner_(planner),
      checks_(checks),
      context_(context) {}

FrameLoop::~FrameLoop() {
  // The sources are gone by now; no other source can reach this loop.
  FrameLoop* expected = this;
  arrivalLoop.compare_exchange_strong(expected, nullptr);
}

void FrameLoop::setTimer(std::unique_ptr<FrameTimer> timer) {
  if (timer) timer_ = std::move(timer);
}

void FrameLoop::start() {
  timer_->onTimeout = [this] { tick(); };
  arrivalLoop.store(this);
  Source::frameArrived.store(&onFrameArrived);
  nextDeadline_ = time_.now();
}

void FrameLoop::runFirstFrame() { timer_->start(0); }

void FrameLoop::stop() {
  timer_->stop();
  // A clock frame the clock input queued before it stopped must find no
  // clock input: it would run a frame and arm the timer again.
  clockSource_.clear();
  autoClockSource_.clear();
  sources_.markClockSource(clockSource_);
}

void FrameLoop::clockFrameArrived(const std::string& key) {
  if (Compositor* c = devices_.compositor.get()) c->clockKick();
  // At most one clock frame call waits in the queue at any time.
  if (clockFramePending_.exchange(true)) return;
  queueCall(&context_, [this, key] { onClockFrame(key); });
}

void FrameLoop::tick() {
  const double t = time_.now();
  Compositor* compositor = devices_.compositor.get();
  if (compositor) {
    // The compositor had to draw a frame again by itself: the schedule
    // restarts from now.
    const std::uint64_t flywheel = compositor->flywheelFrames.load(std::memory_order_acquire);
    if (flywheel != flywheelSeen_) {
      flywheelSeen_ = flywheel;
      nextDeadline_ = t;
    }
  }
  const double period = frame::adjustedPeriodMs(time_.fps(), store_.settings.performance.clockAdjustment);
  // A frame that runs late still stands for its slot on the grid, so that
  // a picture chosen by a playback clock moves on by whole periods; so does
  // one that runs a little early, as the timer's whole milliseconds have it
  // up to one before its slot. Taken for the moment it ran instead, a clip
  // whose pictures fall just after the slots was shown a picture late now
  // and then and the next one passed over (a run of ten inputs recorded 31
  // of 900 pictures twice, one other 158). A frame far earlier (the
  // schedule restarted, a clock frame) stands for its own moment.
  const bool onGrid = t - nextDeadline_ <= 4.0 * period && nextDeadline_ - t < 0.5 * period;
  slotMs_ = onGrid ? nextDeadline_ : t;
  runFrameCaught(t);
  slotMs_ = -1;
  lastFrameTime_ = t;
  nextDeadline_ = frame::nextDeadline(nextDeadline_, t, period);
  timer_->start(frame::timerDelay(nextDeadline_ - time_.now()));
}

void FrameLoop::runFrameCaught(double t) {
  try {
    frame(t);
  } catch (const std::exception& e) {
    qWarning("frame error: %s", e.what());
  } catch (...) {
    qWarning("frame error: unknown exception");
  }
}

void FrameLoop::frame(double now) {
  BRV_GUI_THREAD_ONLY();
  // What a frame step changes is nobody's; a transition it ends is its
  // author's (Switcher::finishTransition).
  const UnattendedEdits frameStep;
  ++frameCount_;
  bool changed = false;
  bool rebuildAudio = false;
  auto take = [&](const switching::FrameStepResult& step) {
    changed = changed || step.changed;
    rebuildAudio = rebuildAudio || step.rebuildAudio;
  };
  take(switcher_.stepTransitions(now));
  take(switcher_.overlays().step(now));
  take(switcher_.stepFadeToBlack(now));
  take(switcher_.stepAudioFades(now));

  stepInputs(now, changed);
  checkInputs(now);
  switcher_.computeTally();
  checkClock(now);
  chooseClockInput();

  devices_.makeCurrent();
  planner_.updateMultiviewWanted();
  if (Compositor* compositor = devices_.compositor.get()) {
    FramePlan plan = planner_.nextFrame();
    if (slotMs_ >= 0) plan.slotLateMs = slotLateMs(now);
    compositor->post(std::move(plan));
  }

  mix_.readMeters();
  checkMeters();
  updateAlerts(now);
  if (rebuildAudio) mix_.apply();
  if (onFrameRendered_) onFrameRendered_();
  // Activator feedback (with the tally announcement) every second frame.
  if (frameCount_ % 2 == 0) activators_.update();

  const bool statsRan = now - lastStatsTime_ >= 1000.0;
  if (statsRan) updateStatistics(now);
  // New statistics are published at once; moving values at most every
  // publishing interval.
  if (statsRan || (changed && now - lastPublish_ > kPublishIntervalMs)) {
    lastPublish_ = now;
    publishRunTimeStatus(now);
    store_.publishRunTime();
  }
}

void FrameLoop::publishRunTimeStatus(double now) {
  auto status = std::make_shared<RunTimeStatus>();
  const ProductionState& production = store_.production;
  status->frame = frameCount_;
  status->at = now;
  status->meters = mix_.meterLevels();
  status->renderFps = statistics_.renderFps;
  status->renderMs = statistics_.renderMs;
  status->renderJitterMs = statistics_.renderJitterMs;
  status->cpuProcess = statistics_.cpuProcess;
  status->cpuSystem = statistics_.cpuSystem;
  if (const Compositor* compositor = devices_.compositor.get()) {
    status->renderedFrames = compositor->renderedFrames.load(std::memory_order_acquire);
    status->flywheelFrames = compositor->flywheelFrames.load(std::memory_order_acquire);
    status->presentedFrames = compositor->presentedFrames.load(std::memory_order_acquire);
  }
  status->droppedFrames = statistics_.droppedFrames;
  status->audioBlocks = statistics_.audioBlocks;
  status->audioLate = statistics_.audioLate;
  status->audioUnderruns = statistics_.audioUnderruns;
  status->programTally = switcher_.programTally();
  const std::vector<std::string> previews = switcher_.overlays().previewOverlays();
  for (std::size_t i = 0; i < previews.size() && i < status->previewOverlays.size(); ++i)
    status->previewOverlays[i] = previews[i];
  status->transitionActive = production.transitionActive;
  status->transitionProgress = production.transitionProgress;
  for (const InputState& in : std::as_const(production.inputs))
    if (inputTypeHas(in.type, SourceCap::Playable))
      status->playback.emplace(in.key, RunTimeStatus::Playback{in.position, in.duration, in.state});
  runTimeStatus_ = std::move(status);
}

void FrameLoop::publish(std::shared_ptr<const RunTimeStatus> status) {
  BRV_GUI_THREAD_ONLY();
  if (!status) return;
  runTimeStatus_ = std::move(status);
  store_.publishRunTime();
}

double FrameLoop::slotLateMs(double frameStart) const {
  // Below 0 for a frame that runs before its slot.
  return slotMs_ >= 0 ? time_.now() - slotMs_ : std::max(time_.now() - frameStart, 0.0);
}

void FrameLoop::stepInputs(double now, bool& changed) {
  // Inputs are read through the const list and reached for writing only
  // where a value changes, so an input that stands still keeps its revision
  // and the frame planner skips it.
  ProductionInputs& inputs = store_.production.inputs;
  const Store& store = store_;
  const double latest = 4.0 * frame::periodMs(time_.fps());
  sources_.expireHeldPictures(now);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const InputState& in = std::as_const(inputs)[i];
    if (!in.virtualOf.empty()) {
      if (const InputState* origin = std::as_const(store).input(in.virtualOf))
        if (!mirrorsOrigin(in, *origin)) {
          mirrorOrigin(inputs.write(i), *origin);
          changed = true;
        }
      continue;
    }
    Source* found = sources_.ownSource(in.key);
    if (!found) continue;
    Source& s = *found;
    s.queueFrames.store(inputTypeHas(in.type, SourceCap::FrameQueue) && in.source.frameQueue.value_or(false),
                        std::memory_order_relaxed);
    s.slotLateUs.store(static_cast<std::int64_t>(std::min(slotLateMs(now), latest) * 1000.0),
                       std::memory_order_relaxed);
    s.update(now, in);
    if (inputTypeHas(in.type, SourceCap::Playable)) {
      const double position = s.position();
      const double duration = s.duration();
      if (std::abs(position - in.position) > 1.0 || (duration > 0 && duration != in.duration)) {
        InputState& written = inputs.write(i);
        written.position = position;
        if (duration > 0) written.duration = duration;
        changed = true;
      }
      if (s.playing() && in.state != "Running") {
        inputs.write(i).state = "Running";
        changed = true;
      }
    }
  }
}

void FrameLoop::checkInputs(double now) {
  // A trigger's call may add or remove inputs: each input is fetched by its
  // index again after the checks before it ran.
  const std::vector<InputState>& inputs = store_.production.inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].triggers.empty()) continue;
    if (inputTypeHas(inputs[i].type, SourceCap::Playable) && inputs[i].virtualOf.empty() &&
        sources_.ownSource(inputs[i].key))
      checks_.checkPlayback(inputs[i]);
    if (i < inputs.size() && inputs[i].gt) checks_.checkCountdown(inputs[i], now);
  }
}

void FrameLoop::checkMeters() {
  const MeterLevels& meters = mix_.meterLevels();
  const std::vector<InputState>& inputs = store_.production.inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].triggers.empty() || !InputChecks::hasMeterTrigger(inputs[i])) continue;
    double level = 0;
    if (const auto it = meters.inputs.find(inputs[i].key); it != meters.inputs.end())
      level = std::max(it->second[0], it->second[1]);
    checks_.checkMeter(inputs[i], level);
  }
}

void FrameLoop::updateAlerts(double now) {
  const ProductionState& production = store_.production;
  AlertFacts facts;
  facts.masterLeft = mix_.meterLevels().master[0];
  facts.masterRight = mix_.meterLevels().master[1];
  facts.fadeToBlack = production.fadeToBlack;
  facts.recording = production.outputStatus.recording;
  if (const Compositor* compositor = devices_.compositor.get()) facts.renderMs = compositor->renderMs.load();
  facts.cpuSystem = statistics_.cpuSystem;
  facts.fps = time_.fps();
  statusAlerts().update(facts, store_.settings, now);
}

void FrameLoop::chooseClockInput() {
  // A clock input set by another feature (DeckLink genlock) is left alone.
  if (!clockSource_.empty() && clockSource_ != autoClockSource_) return;
  std::string candidate;
  const ProductionState& production = store_.production;
  if (store_.settings.performance.lowLatencyCapture && production.active) {
    const InputState* in = std::as_const(store_).input(*production.active);
    if (in && in->hasVideo) {
      const double f = in->fps;
      const double fps = time_.fps();
      const bool rateFits =
          f <= 0 || std::abs(f - fps) <= 0.01 * fps || std::abs(f - 2.0 * fps) <= 0.02 * fps;
      const Source* s = rateFits ? sources_.source(in->key) : nullptr;
      if (s && s->live()) candidate = in->virtualOf.empty() ? in->key : in->virtualOf;
    }
  }
  if (candidate != clockSource_) {
    autoClockSource_ = candidate;
    setClockSource(candidate);
  }
}

void FrameLoop::updateStatistics(double now) {
  RunTimeStatus& stats = statistics_;
  const Compositor* compositor = devices_.compositor.get();
  const auto rendered = static_cast<std::uint32_t>(
      compositor ? compositor->renderedFrames.load(std::memory_order_acquire) : 0);
  const std::uint32_t frames = rendered - lastRenderedCount_;
  lastRenderedCount_ = rendered;
  const double elapsed = now - lastStatsTime_;
  stats.renderFps = roundTo(frames * 1000.0 / std::max(elapsed, 1.0), 100.0);
  if (lastStatsTime_ > 0 && elapsed < 5000.0) {
    // Frames due in the elapsed time that were not rendered; the fraction
    // carries over to the next second.
    droppedCarry_ = std::max(droppedCarry_ + elapsed * time_.fps() / 1000.0 - frames, 0.0);
    if (droppedCarry_ >= 1.0) {
      const double whole = std::floor(droppedCarry_);
      stats.droppedFrames += static_cast<int>(std::min(whole, 1e6));
      droppedCarry_ -= whole;
    }
  }
  if (compositor) {
    stats.renderJitterMs = roundTo(compositor->jitterMs.load(), 10.0);
    stats.renderMs = roundTo(compositor->renderMs.load(), 10.0);
  }
  if (const AudioEngine* audioEngine = devices_.audio.get()) {
    const AudioEngine::Stats audio = audioEngine->stats();
    stats.audioBlocks = audio.blocks;
    stats.audioLate = audio.late;
    stats.audioUnderruns = audio.devices;
  }
  cpu_.sample(stats.cpuProcess, stats.cpuSystem);
  lastStatsTime_ = now;
  qCDebug(lcFrame, "render %.2f fps, %d dropped, frame %llu", stats.renderFps,
          stats.droppedFrames, static_cast<unsigned long long>(frameCount_));
}

}  // namespace brv
