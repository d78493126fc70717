// The frame plan: what each mix, the preview and the overlays show, and the
// frame state with all inputs and the pictures of their sources.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/store.h"
#include "engine/compositor.h"
#include "engine/engine_clock.h"
#include "engine/engine_devices.h"
#include "engine/plan/frame_plan.h"
#include "engine/plan/frame_planner.h"
#include "engine/plan/multiview_only.h"
#include "engine/sources/source.h"
#include "engine/sources/source_manager.h"
#include "engine/switching/automation.h"
#include "engine/switching/switcher.h"

namespace brv {

namespace {

// Overlay channels 1 to 8 sit at indices 0 to 7.
constexpr std::size_t kOverlayChannels = 8;

TransitionPlan transitionPlan(const Switcher::RunningTransition& run, double now, bool mergeOnTop) {
  TransitionPlan t;
  const bool stinger = !run.stingerInput.empty();
  t.from = run.from.value_or(std::string());
  t.to = run.to.value_or(std::string());
  t.effectIndex = stinger ? 0 : effectIndex(run.effect);
  t.position = run.position;
  t.stingerInput = run.stingerInput;
  t.rate = run.manual ? 0.0 : 1.0 / std::max(run.duration, 1.0);
  t.mergeOnTop = mergeOnTop;
  if (stinger) {
    const double elapsed = now - run.start;
    t.cutReached = elapsed >= run.cutPoint;
    t.underneath = run.underneath;
    t.layers.reserve(run.layers.size());
    for (const switching::StingerLayer& layer : run.layers) {
      StingerLayerPlan p;
      p.input = layer.input;
      p.matte = layer.matte;
      p.matteMode = static_cast<int>(layer.matteMode);
      p.matteOver = layer.matteOver;
      p.underneath = layer.underneath;
      p.reached = elapsed >= layer.cutPoint;
      p.slot = layer.slot;
      t.layers.push_back(std::move(p));
    }
  }
  return t;
}

OverlayPlan overlayPlan(const std::string& input, const OverlaySettings& settings, double amount,
                        std::size_t channel) {
  OverlayPlan p;
  p.channel = static_cast<int>(channel);
  p.input = input;
  p.settings = settings;
  p.amount = amount;
  p.effectIndex = effectIndex(settings.effect);
  return p;
}

}  // namespace

FramePlanner::FramePlanner(const Engine& engine, Store& store, const TimeBase& time,
                           const EngineDevices& devices, const Switcher& switcher,
                           const SourceManager& sources, const MixBuilder& mix)
    : engine_(engine),
      store_(store),
      time_(time),
      devices_(devices),
      switcher_(switcher),
      sources_(sources),
      mix_(mix) {}

void FramePlanner::updateMultiviewWanted() {
  // A view of one multiview draws that one; a user that does not say which
  // (an output taking a multiview) draws both.
  for (int i = 0; i < 2; ++i) multiviewWanted_[i] = multiviewInterest_[i] > 0 || multiviewUsers_ > 0;
}

FramePlan FramePlanner::nextFrame() {
  FramePlan plan = buildPlan();
  Seen next;
  plan.state = frameState(next);
  last_ = std::move(next);
  for (const auto& [key, count] : inputViewInterest_)
    if (count > 0) plan.viewInputs.push_back(key);
  for (const auto& [mask, count] : maskViewInterest_)
    if (count > 0) plan.viewMasks.push_back(mask);
  const std::set<std::string> only = multiviewOnlyInputs(plan, store_.production);
  if (only.empty()) {
    for (const auto& [key, snap] : plan.state->sources)
      if (snap.feed) snap.feed->multiviewOnly.store(false, std::memory_order_relaxed);
    return plan;
  }
  // A copy of an input shares its feed: the feed is multiview-only when
  // every key it is drawn under is, whatever order the keys come in.
  std::map<FrameFeed*, bool> feeds;
  for (const auto& [key, snap] : plan.state->sources)
    if (snap.feed) {
      bool& all = feeds.emplace(snap.feed.get(), true).first->second;
      all = all && only.count(key) > 0;
    }
  for (const auto& [feed, multiviewOnly] : feeds)
    feed->multiviewOnly.store(multiviewOnly, std::memory_order_relaxed);
  return plan;
}

FramePlan FramePlanner::buildPlan() const {
  const ProductionState& production = store_.production;
  FramePlan plan;
  for (const InputState& in : std::as_const(production.inputs)) {
    if (in.type != "Mix" || !in.virtualOf.empty()) continue;
    MixPlan mix;
    mix.key = in.key;
    mix.program = programPlan(in.key);
    if (in.mix) mix.previewKey = in.mix->preview.value_or(std::string());
    plan.mixes.push_back(std::move(mix));
  }
  plan.main = programPlan(kMainMix);
  plan.previewKey = production.preview.value_or(std::string());
  plan.previewOverlayPlans = overlayPlans(true);
  plan.multiview1 = multiviewPlan(0, false);
  plan.multiview2 = multiviewPlan(1, false);
  return plan;
}

ProgramPlan FramePlanner::programPlan(const std::string& key) const {
  const ProductionState& production = store_.production;
  ProgramPlan plan;
  plan.active = switcher_.previewAndActive(key).second.value_or(std::string());
  if (auto it = switcher_.transitions().find(key); it != switcher_.transitions().end())
    plan.transition = transitionPlan(it->second, time_.now(), production.mergeOnTop);
  if (key == kMainMix) {
    plan.overlays = overlayPlans(false);
    plan.ftbLevel = production.fadeLevel;
  }
  return plan;
}

std::vector<OverlayPlan> FramePlanner::overlayPlans(bool preview) const {
  const ProductionState& production = store_.production;
  const std::size_t channels =
      std::min({kOverlayChannels, production.overlays.size(), production.overlaySettings.size()});
  std::vector<OverlayPlan> plans;
  if (preview) {
    // The input keys shown over the Preview, one per channel; none until
    // the overlay channels provide them.
    const auto& previewOverlays = switching::automation().previewOverlays;
    if (!previewOverlays) return plans;
    const std::vector<std::string> keys = previewOverlays(engine_);
    for (std::size_t i = 0; i < std::min(channels, keys.size()); ++i)
      if (!keys[i].empty())
        plans.push_back(overlayPlan(keys[i], production.overlaySettings[i], 1.0, i));
    return plans;
  }
  for (std::size_t i = 0; i < channels; ++i) {
    const OverlayState& state = production.overlays[i];
    if (!state.input || state.phase == "off") continue;
    double amount = 1.0;
    if (state.phase == "in")
      amount = state.progress;
    else if (state.phase == "out")
      amount = 1.0 - state.progress;
    plans.push_back(overlayPlan(*state.input, production.overlaySettings[i], amount, i));
  }
  return plans;
}

std::shared_ptr<const FrameState> FramePlanner::frameState() const {
  Seen next;
  return frameState(next);
}

std::shared_ptr<const FrameState> FramePlanner::frameState(Seen& next) const {
  const ProductionState& production = store_.production;
  const ProductionInputs& inputs = production.inputs;
  const AppSettings& settings = store_.settings;
  const std::size_t count = inputs.size();
  auto state = std::make_shared<FrameState>();
  state->inputs.reserve(count);
  next.revisions.resize(count);
  const Compositor::InputViewResolver* resolver =
      devices_.compositor && devices_.compositor->inputViewResolver
          ? &devices_.compositor->inputViewResolver
          : nullptr;

  // An input whose revision is the one the last plan saw at its place is
  // that plan's record, unread. Any other is compared with the last plan's
  // input of its key and shared when equal: a frame copies only the inputs
  // that changed since, and reads only those that were reached for writing.
  const Seen& last = last_;
  bool sameKeys = count == last.inputs.size();
  std::unordered_map<std::string, std::size_t> lastAt;  // made once an input moved
  // Each input that is not taken unread counts once in `compared`.
  auto sameAsLast = [&](std::size_t i, const InputState& in,
                        std::uint64_t revision) -> const SharedInputs::Shared* {
    std::size_t at = i;
    if (at >= last.inputs.size() || last.inputs[at].key != in.key) {
      if (lastAt.empty())
        for (std::size_t j = 0; j < last.inputs.size(); ++j) lastAt.emplace(last.inputs[j].key, j);
      const auto found = lastAt.find(in.key);
      if (found == lastAt.end()) {
        ++next.compared;
        return nullptr;
      }
      at = found->second;
    }
    if (last.revisions[at] == revision) return &last.inputs.shared(at);
    ++next.compared;
    return last.inputs[at] == in ? &last.inputs.shared(at) : nullptr;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const InputState& in = inputs[i];
    const std::uint64_t revision = inputs.revision(i);
    next.revisions[i] = revision;
    if (i < last.revisions.size() && last.revisions[i] == revision) {
      state->inputs.push_shared(last.inputs.shared(i));
      continue;
    }
    if (i >= last.inputs.size() || last.inputs[i].key != in.key) sameKeys = false;
    if (const SharedInputs::Shared* same = sameAsLast(i, in, revision))
      state->inputs.push_shared(*same);
    else
      state->inputs.push_back(in);
  }
  next.inputs = state->inputs;

  // The key table stays while every input keeps its key and place.
  if (sameKeys && last.index) {
    next.index = last.index;
  } else {
    auto index = std::make_shared<std::map<std::string, std::size_t>>();
    for (std::size_t i = 0; i < count; ++i) index->emplace(inputs[i].key, i);
    next.index = std::move(index);
  }
  state->index = SharedMap<std::string, std::size_t>(next.index);

  // The sources; a virtual input shows its origin's.
  std::vector<const Source*> found(count, nullptr);
  bool sameSources = sameKeys && last.sourceTable && last.sourceSlots.size() == count;
  for (std::size_t i = 0; i < count; ++i) {
    const InputState& in = inputs[i];
    const Source* source = sources_.ownSource(in.key);
    if (!source && !in.virtualOf.empty()) source = sources_.ownSource(in.virtualOf);
    found[i] = source;
    if (sameSources && (source != nullptr) != (last.sourceSlots[i] != kNoSource))
      sameSources = false;
  }
  if (sameSources) {
    next.sourceTable = last.sourceTable;
    next.sourceSlots = last.sourceSlots;
  } else {
    auto table = std::make_shared<std::map<std::string, std::size_t>>();
    next.sourceSlots.assign(count, kNoSource);
    for (std::size_t i = 0; i < count; ++i)
      if (found[i])
        next.sourceSlots[i] = table->emplace(inputs[i].key, table->size()).second
                                  ? static_cast<std::ptrdiff_t>(table->size() - 1)
                                  : kSourceUnderTaken;
    next.sourceTable = std::move(table);
  }
  std::vector<SourceSnap> snaps(next.sourceTable->size());
  for (std::size_t i = 0; i < count; ++i) {
    if (next.sourceSlots[i] < 0) continue;
    const Source& s = *found[i];
    SourceSnap& snap = snaps[static_cast<std::size_t>(next.sourceSlots[i])];
    // The counter first: a snapshot may carry a newer frame with an older
    // count, never the reverse, so the render thread never misses a frame.
    snap.generation = static_cast<std::uint64_t>(s.feed->counter.load(std::memory_order_acquire));
    snap.frame = s.feed->current();
    snap.paused = s.hold.load();
    snap.feed = s.feed;
    snap.feedSerial = s.feed->serial;
    snap.fps = s.measuredFps();
    // A source rebuilt for the same input that has no picture yet: the
    // old source's last one stands in, under its own name and without a
    // feed, so the compositor neither reads nor counts the new feed for
    // it; the next plan after the new source's first frame shows that.
    if (snap.generation == 0 && !snap.frame)
      if (const HeldPicture* held = sources_.heldPicture(s.key)) {
        snap.frame = held->frame;
        snap.generation = held->generation;
        snap.feedSerial = held->feedSerial;
        snap.feed.reset();
        snap.paused = true;
      }
  }
  state->sources = SourceSnaps(next.sourceTable, std::move(snaps));

  if (resolver)
    for (const InputState& in : inputs.list())
      if (std::optional<ViewKind> view = (*resolver)(in)) state->views.emplace(in.key, *view);
  state->fps = time_.fps();
  state->aspect = settings.display.aspect;
  state->deintCamera = settings.decoders.deintCamera;
  state->deintVideo = settings.decoders.deintVideo;
  state->convertYuvRange = settings.performance.convertYuvRange;
  return state;
}

}  // namespace brv
