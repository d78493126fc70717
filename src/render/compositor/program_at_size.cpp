// The program left to its readers' sizes: where the CPU makes the pictures
// and nothing reads the program at the output size this frame (no
// recording, output, screen, multiview or input that shows or records it),
// but the program monitor or other views smaller than the output do, its
// full-size picture is not made. Each such view draws the plain cut's
// input straight into its own target at its size (shown_size.cpp), as the
// preview's views do; the program target is marked as holding no picture.
// A reader of the full-size program later in the frame (a one-off read, a
// view that cannot be drawn at its size) draws it then, so a reader missed
// here costs time but never shows an old picture; the program copy that
// such a frame leaves is shown by nobody.
#include <algorithm>

#include "render/compositor/capture_slot.h"
#include "render/compositor/compositor.h"
#include "render/compositor/input_routes.h"
#include "render/compositor/screen.h"

namespace brv::render {

namespace {

bool plainLevels(const ViewKind& view) { return view.black <= 0 && view.white >= 255; }

// A reader of the program, or of what the program copy holds, among the
// inputs: an Output input, a video delay (of the program or not: its ring
// may go on to record the program) or an input showing the program or its
// layers as a view.
bool inputsReadProgram(const FrameState& state) {
  for (const InputState& input : state.inputs)
    if (inputRoute(input.type) == InputRoute::ProgramCopy || input.type == "VideoDelay")
      return true;
  return std::any_of(state.views.begin(), state.views.end(), [](const auto& entry) {
    return entry.second.kind == ViewKind::kOutput || entry.second.kind == ViewKind::kLayers;
  });
}

}  // namespace

bool Compositor::programOnlyAtSize(const FramePlan& plan) {
  const ProgramPlan& main = plan.main;
  if (!frameState_ || main.active.empty() || main.transition || !main.overlays.empty() ||
      main.ftbLevel > 0)
    return false;
  const InputState* input = inputOf(main.active);
  if (!input || !drawableStraight(*input, main.active, true) || inputsReadProgram(*frameState_))
    return false;
  // A multiview's program cell is drawn from the cut's frame when that is a
  // plain YUV picture, as the input cells are.
  PlanesBlock block;
  if ((plan.multiview1 || plan.multiview2) && !plainYuvForCpu(main.active, block)) return false;
  // Every view of the program read this frame must be drawable at its size.
  const auto atSize = [&](const ViewKind& view, int width, int height) {
    return plainLevels(view) && !(width >= width_ && height >= height_);
  };
  {
    std::lock_guard lock(screensMutex_);
    for (const auto& [id, screen] : screens_) {
      std::lock_guard screenLock(screen->mutex);
      if (screen->view.kind == ViewKind::kOutput) return false;
    }
  }
  // And one at least reads it now and then (a monitor skips the frames it
  // does not repaint on): a program that nobody looks at is drawn as ever.
  bool viewed = false;
  {
    std::lock_guard lock(copiesMutex_);
    for (const auto& [id, copy] : copies_) {
      if (copy->view.kind != ViewKind::kOutput) continue;
      if (copy->wanted && !atSize(copy->view, copy->width, copy->height)) return false;
      viewed = true;
    }
  }
  bool straightNv12Ready = false;
  std::lock_guard lock(captureMutex_);
  for (const auto& [id, slot] : captures_) {
    if (slot->view.kind != ViewKind::kOutput) continue;
    // A capture read every frame (a recording, an output) is read at the
    // output size; a smaller one that hands out surfaces is drawn from it.
    // The recording of the program in NV12 takes its frame's samples as
    // they are, where they can be.
    if (straightNv12Capture(*slot) && (straightNv12Ready || straightNv12Program(main))) {
      straightNv12Ready = true;
      viewed = true;
      continue;
    }
    if (slot->surfaces || !atSize(slot->view, slot->width, slot->height)) return false;
    viewed = true;
  }
  return viewed;
}

void Compositor::drawProgram(const ProgramPlan& plan) {
  programDeferred_ = false;
  renderProgram(program_, plan, nullptr);
  // The pixels the CPU made the program from, when nothing was drawn over
  // them: the delays of the program scale them to their rings next frame.
  programFill_ = cpuPictures_ && gpu() && program_.tex
                     ? gpu()->pendingFill(program_.tex, &programFillStride_)
                     : nullptr;
  programFillTex_ = programFill_ ? program_.tex : nullptr;
  viewsDrawn_.push_back("program");
}

GpuTex* Compositor::programView() {
  if (!programDeferred_ || holdsCurrent(program_)) return program_.tex;
  // Its input goes straight into it as judged when the frame left it (the
  // readers' locks may be held here); in a later frame that draws nothing
  // new, through the input's target.
  directActive_ = deferredAt_ == frameNumber_ ? deferredDirect_ : std::string();
  drawProgram(lastProgramPlan_);
  directActive_.clear();
  return program_.tex;
}

}  // namespace brv::render
