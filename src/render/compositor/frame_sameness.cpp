// Unchanged frames. A show that stands still (an empty show, stills, a held
// camera, titles that do not move) would otherwise draw the same program,
// preview and input pictures every frame; under a software renderer that
// alone keeps processors busy. A frame whose plan, inputs and source
// pictures equal those of the frame before draws the same pictures, so the
// targets drawn since the last change are current and are not drawn again.
// The second alike frame is still drawn: a picture shown for the second
// time is drawn as a repeat (deinterlacing), so only from the third on does
// nothing differ. What reads targets of earlier frames (the Output and
// Preview inputs, views of the production, delays, files that may change
// under their paths) keeps every frame drawn; a video delay of the program
// whose ring shows the same picture as in the frame before (a still
// program, recorded into the target its last frames share) draws nothing
// new.
#include <algorithm>
#include <optional>
#include <set>

#include "render/compositor/compositor.h"
#include "render/compositor/input_routes.h"

namespace brv::render {

namespace {

bool sameDrawing(const FramePlan& a, const FramePlan& b) {
  return a.main == b.main && a.previewKey == b.previewKey &&
         a.previewOverlayPlans == b.previewOverlayPlans && a.mixes == b.mixes &&
         a.multiview1 == b.multiview1 && a.multiview2 == b.multiview2;
}

// Whether drawing the state reads what earlier frames drew, or files read
// again when they change.
// `stillDelays` are the video delays whose pictures are those of the frame
// before.
bool readsEarlierFrames(const FrameState& state, const std::set<std::string>& stillDelays) {
  for (const InputState& input : state.inputs) {
    const InputRoute route = inputRoute(input.type);
    if (route == InputRoute::ProgramCopy || route == InputRoute::PreviewCopy) return true;
    if (input.type == "VideoDelay" && !stillDelays.count(input.key)) return true;
    if (input.frameDelay > 0) return true;
    if (std::any_of(input.effects.begin(), input.effects.end(),
                    [](const EffectState& e) { return e.enabled && e.file; }))
      return true;
  }
  return std::any_of(state.views.begin(), state.views.end(),
                     [](const auto& entry) { return entry.second.kind != ViewKind::kInput; });
}

// Whether the input draws what earlier frames drew, or files read again
// when they change, in its own picture (not through the inputs it shows).
bool inputReadsEarlierFrames(const InputState& input, const std::set<std::string>& stillDelays) {
  if (input.type == "VideoDelay") {
    if (!stillDelays.count(input.key)) return true;
  } else if (inputRoute(input.type) != InputRoute::Source) {
    return true;
  }
  if (input.frameDelay > 0) return true;
  return std::any_of(input.effects.begin(), input.effects.end(),
                     [](const EffectState& e) { return e.enabled && e.file; });
}

// The keys of the source pictures the main program draws, through layers,
// key fills and the views under its inputs; none when it reads what earlier
// frames drew (or files read again when they change).
std::optional<std::set<std::string>> programSources(const ProgramPlan& program,
                                                    const FrameState& state,
                                                    const std::set<std::string>& stillDelays) {
  std::vector<std::string> pending{program.active};
  if (const auto& run = program.transition) {
    pending.insert(pending.end(), {run->from, run->to, run->stingerInput});
    for (const StingerLayerPlan& part : run->layers)
      pending.insert(pending.end(), {part.input, part.matte});
  }
  for (const OverlayPlan& o : program.overlays) pending.push_back(o.input);
  std::set<std::string> seen, sources;
  while (!pending.empty()) {
    const std::string key = std::move(pending.back());
    pending.pop_back();
    if (key.empty() || !seen.insert(key).second) continue;
    const InputState* input = state.find(key);
    if (!input) continue;
    if (inputReadsEarlierFrames(*input, stillDelays)) return std::nullopt;
    sources.insert(input->virtualOf.empty() ? key : input->virtualOf);
    for (const LayerState& layer : input->layers)
      if (layer.enabled && layer.input) pending.push_back(*layer.input);
    if (input->colourKey.keyFillInput) pending.push_back(*input->colourKey.keyFillInput);
    if (const auto view = state.views.find(key); view != state.views.end()) {
      if (view->second.kind != ViewKind::kInput) return std::nullopt;
      pending.push_back(view->second.key);
    }
  }
  return sources;
}

// Whether the marks of the sources in `keys` are the same in both lists
// (each in the order of its keys).
template <typename Mark>
bool sameMarksOf(const std::vector<Mark>& a, const std::vector<Mark>& b,
                 const std::set<std::string>& keys) {
  auto ia = a.begin(), ib = b.begin();
  while (true) {
    while (ia != a.end() && !keys.count(ia->key)) ++ia;
    while (ib != b.end() && !keys.count(ib->key)) ++ib;
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (!(*ia == *ib)) return false;
    ++ia;
    ++ib;
  }
}

}  // namespace

bool Compositor::drawsAlike(const FrameState& a, const FrameState& b) {
  return a.inputs == b.inputs && a.views == b.views && a.fps == b.fps && a.aspect == b.aspect &&
         a.deintCamera == b.deintCamera && a.deintVideo == b.deintVideo &&
         a.convertYuvRange == b.convertYuvRange;
}

void Compositor::markUnchanged(const FramePlan& plan, bool sameState) {
  // The pictures this frame draws, the newest ones of a clocked frame.
  std::vector<SourceMark> sources;
  if (frameState_) {
    sources.reserve(frameState_->sources.size());
    for (const auto& [key, snap] : frameState_->sources) {
      const SourceSnap* shown = source(key);
      if (!shown) continue;
      sources.push_back(
          {key, shown->feedSerial, shown->generation, shown->frame.get(), shown->paused});
    }
  }
  const bool alike = sameState && frameState_ && frameNumber_ > lastNumber_ && lastDrawing_ &&
                     !tasksRan_ && advancedFeeds_.empty() && width_ == lastWidth_ &&
                     height_ == lastHeight_ && sources == lastSources_ &&
                     sameDrawing(plan, *lastDrawing_) &&
                     !readsEarlierFrames(*frameState_, stillDelays_);
  alikeFrames_ = alike ? alikeFrames_ + 1 : 0;
  reuse_ = alikeFrames_ >= 2;
  // The program alone can stand still while the rest of the frame changes
  // (a video delay recording a still program, another input put on
  // preview, a web page or camera that only its card or a multiview shows
  // drawing a new picture). Both targets of its pair then hold its picture
  // from the third alike frame on (the second is drawn as a repeat, like
  // the frame before it), so neither is drawn again nor are they turned.
  bool programAlike = !alike && sameState && frameState_ && frameNumber_ > lastNumber_ &&
                      lastDrawing_ && !tasksRan_ && advancedFeeds_.empty() &&
                      width_ == lastWidth_ && height_ == lastHeight_ &&
                      plan.main == lastDrawing_->main;
  if (programAlike) {
    const std::optional<std::set<std::string>> shown =
        programSources(plan.main, *frameState_, stillDelays_);
    programAlike = shown && sameMarksOf(sources, lastSources_, *shown);
  }
  programAlikeFrames_ = alike || programAlike ? programAlikeFrames_ + 1 : 0;
  keepProgram_ = !reuse_ && programAlikeFrames_ >= 3;
  if (!reuse_) {
    validSince_ = frameNumber_;
    // Kept without its state, which would hold the sources' pictures.
    lastDrawing_ = plan;
    lastDrawing_->state.reset();
  } else {
    unchangedFrames.fetch_add(1, std::memory_order_relaxed);
  }
  lastSources_ = std::move(sources);
  lastWidth_ = width_;
  lastHeight_ = height_;
  lastNumber_ = frameNumber_;
  tasksRan_ = false;
}

}  // namespace brv::render
