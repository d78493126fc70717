// One frame, in a fixed order where later steps read what earlier ones drew:
// production parameters from the plan (a new frame state first frees what
// was kept for inputs it no longer has), queued feeds advanced, fresh pictures
// for a clock-driven frame, the drop count, the mixes, the program, the video
// delays' rings (the program only when something reads it at the output
// size), the preview (when an input shows it), the multiviews, the
// wanted input and layer views, the captures, retired targets and monitor
// copies, the screens' pictures, the submit, then the screens and copies are
// handed over. A preview that no input shows is drawn by its first reader this
// frame (a multiview tile, a capture, a monitor copy, a screen, a one-off
// read), and not at all when nothing reads it; so is each Mix input's.
#include <QDebug>

#include "engine/sources/frame_feed.h"
#include "render/compositor/compositor.h"

namespace brv::render {

void Compositor::render(const FramePlan& plan) {
  // 1.
  const std::int64_t start = clock_->now();
  if (const int stall = stallMs.exchange(0); stall > 0) clock_->sleepMs(stall);
  auto trace = [&](const char* what) {
    const double elapsed = (clock_->now() - start) / 1e6;
    if (trace_ && elapsed > 60) qInfo("render trace: %s at %lld ms", what, (long long)elapsed);
  };
  // 2, 3.
  frameNumber_ = plan.sequence;
  bool sameState = true;
  if (plan.state) {
    const bool newState = plan.state != frameState_;
    if (newState) sameState = frameState_ && drawsAlike(*frameState_, *plan.state);
    frameState_ = plan.state;
    if (newState) forgetRemovedInputs();
    fps_ = frameState_->fps;
    aspect_ = frameState_->aspect;
    deintCamera_ = frameState_->deintCamera;
    deintVideo_ = frameState_->deintVideo;
    convertYuvRange_ = frameState_->convertYuvRange;
  }
  // 4-6.
  refreshedSnaps_.clear();
  advancedFeeds_.clear();
  if (frameState_) {
    advanceQueuedFeeds();
    // A clock-driven frame shows the newest pictures, even those that came
    // after the plan was built.
    if (renderClocked_)
      for (const auto& [key, snap] : frameState_->sources) refreshSnapshot(key, snap);
  }
  // The rings of the program's delays record the program the frame before
  // left, before the frame is judged: one that shows the same picture as
  // then leaves the frame as still as the rest.
  stepProgramDelays();
  markUnchanged(plan, sameState);
  // 7.
  dropsThisFrame_ = drops_.countDrops(frameState_.get(), refreshedSnaps_, advancedFeeds_, fps_);
  scratchIndex_ = 0;
  inProgress_.clear();
  directDrawn_.clear();
  previewDrawn_.clear();
  viewsDrawn_.clear();
  if (plan.state) previewShownByInput_ = previewShownByInput();
  previewKey_ = plan.previewKey;
  previewOverlays_ = plan.previewOverlayPlans;

  // The copies that "Output" and "Preview" inputs show hold the program and
  // preview as the last frame left them: this frame draws into the other
  // target of each pair, which it clears before drawing, so no picture is
  // copied. The preview's pair turns only when its target holds the newer
  // picture, as a frame that nobody read the preview in drew none.
  // An unchanged frame keeps both: nothing reads the copies then.
  if (!reuse_) {
    if (!keepProgram_) std::swap(program_, programCopy_);
    if (preview_.renderedFrame > previewCopy_.renderedFrame) std::swap(preview_, previewCopy_);
  }

  // 8. The mixes; each one's preview is drawn by its first reader.
  mixPreviewKeys_.clear();
  for (const MixPlan& mix : plan.mixes) {
    mixPreviewKeys_[mix.key] = mix.previewKey;
    if (reuse_) continue;
    renderProgram(targetIn(mixPrograms_, mix.key), mix.program, nullptr);
    viewsDrawn_.push_back("mix:" + mix.key);
  }
  // 9. The program.
  prepareProgramNv12();
  if (!reuse_ && !keepProgram_ && cpuPictures_ && programOnlyAtSize(plan)) {
    // Read only by views smaller than the output, each drawing it at its
    // size: the target holds no picture of it, and nothing keeps one.
    programDeferred_ = true;
    // Whether its input may go straight into it, judged now that the
    // frame's readers can be looked at, for a reader that draws it later.
    deferredDirect_ = directActive(plan);
    deferredAt_ = frameNumber_;
    program_.renderedFrame = kLeftUndrawn;
    programFill_.reset();
    programFillTex_ = nullptr;
    programAlikeFrames_ = 0;
    ++programVersion_;
    lastProgramPlan_ = plan.main;
  } else if (!reuse_ && !keepProgram_) {
    directActive_ = directActive(plan);
    drawProgram(plan.main);
    // A program drawn alike (its plan and pictures those of the frame before)
    // is taken as the same picture by what records it: a delay shown on the
    // program records its own picture again.
    if (programAlikeFrames_ == 0) ++programVersion_;
    directActive_.clear();
    lastProgramPlan_ = plan.main;
  }
  // The rings of the video delay inputs record every frame, whether or not
  // anything shows them this frame: each copies its picture once, and the
  // views that show it later in the frame play from the ring (those of the
  // program did so at the start of the frame).
  if (frameState_)
    for (const InputState& input : frameState_->inputs)
      if (input.type == "VideoDelay") {
        int width = 0, height = 0;
        delayTexture(input, 0, &width, &height);
      }
  // 10. The preview, here when an input shows it in the next frame.
  if (previewShownByInput_) previewView();
  // 11. The multiviews. When the frame before took more than three
  // quarters of its period, they keep their last pictures this frame, and
  // the program and what records it keep their rate: the multiview gives
  // way first, at half its rate at worst, as no two frames in a row hold
  // it. A frame after a held one is drawn whole even when alike.
  const bool slowBefore = lastRenderMs_ + lastHooksMs_ > 0.75 * periodMs();
  multiviewHeld_ = multiviewGivesWay.load() && !reuse_ && !multiviewHeld_ && slowBefore &&
                   (plan.multiview1 || plan.multiview2);
  if (multiviewHeld_) alikeFrames_ = 0;
  if (plan.multiview1 && !reuse_ && !multiviewHeld_)
    renderMultiview(*plan.multiview1, multiview_[0], 0);
  if (plan.multiview2 && !reuse_ && !multiviewHeld_)
    renderMultiview(*plan.multiview2, multiview_[1], 1);
  // 12, 13. Views that consumers asked for.
  for (const std::string& key : plan.viewInputs) inputView(ViewKind{ViewKind::kInput, key});
  for (int mask : plan.viewMasks) viewTexture(ViewKind{ViewKind::kLayers, {}, mask});
  trace("views recorded");

  // 15. Captures.
  recordCaptures();
  // Each feed learns which of its pictures went into a drawn frame.
  if (frameState_)
    for (const auto& [key, snap] : frameState_->sources) {
      if (!snap.feed) continue;
      const auto fresh = refreshedSnaps_.find(key);
      const auto generation =
          static_cast<std::int64_t>(fresh != refreshedSnaps_.end() ? fresh->second.generation : snap.generation);
      if (generation > snap.feed->drawn.load(std::memory_order_relaxed))
        snap.feed->drawn.store(generation, std::memory_order_relaxed);
    }
  // 16. Retired targets whose frames are done; the monitor copies.
  {
    std::lock_guard lock(copiesMutex_);
    std::erase_if(retired_, [this](auto& entry) {
      if (entry.first > frameNumber_) return false;
      entry.second.dispose();
      return true;
    });
    drawMonitorCopies();
  }
  // 17. The screens' pictures.
  collectScreens();
  trace("captures, copies, screens recorded");
  // 20.
  std::int64_t submitted = 0;
  if (Gpu* device = gpu()) submitted = static_cast<std::int64_t>(device->submit(false));
  drawnFrame_.store(frameNumber_);
  trace("submitted");
  // 22, 23.
  handOverScreens();
  stampMonitorCopies(submitted);
  renderMs = (clock_->now() - start) / 1e6;
}

}  // namespace brv::render
