// The program recorded from its frame's own samples: where the CPU makes
// the pictures, a program that is a plain cut of an 8-bit Rec. 709
// limited-range YUV frame filling the output pixel for pixel, with only
// plain YUV layers placed upright on even pixels over it, gives a capture
// in NV12 at the output size those samples as they are (the frame's planes
// copied, each layer's scaled into its rectangle) instead of a picture
// converted to RGBA and back. The program's other readers then draw it at
// their size (program_at_size.cpp): its full-size RGBA picture is not made.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/compositor/capture_converter.h"
#include "render/compositor/capture_rows.h"
#include "render/compositor/capture_slot.h"
#include "render/compositor/compositor.h"
#include "render/compositor/planes_rgba.h"
#include "render/compositor/process_draw.h"
#include "render/compositor/row_pieces.h"

namespace brv::render {

namespace {

// Samples the capture's NV12 holds as they are: 8-bit 4:2:0 in the range
// and matrix the capture writes.
bool recordedAsItIs(const VideoFrame& f) {
  return planesToRgbaHandles(f) && f.bitDepth == 8 && !f.fullRange && f.matrix != 601 &&
         f.matrix != 2020 && f.chromaShiftX == 1 && f.chromaShiftY == 1;
}

bool even(int v) { return (v & 1) == 0; }

}  // namespace

bool Compositor::straightNv12Program(const ProgramPlan& main) {
  straightNv12_ = StraightNv12{};
  if (!cpuPictures_ || !convertYuvRange_ || !even(width_) || !even(height_) || !frameState_)
    return false;
  if (main.active.empty() || main.transition || !main.overlays.empty() || main.ftbLevel > 0)
    return false;
  const std::string& key = main.active;
  const InputState* input = inputOf(key);
  if (!input || input->type == "VideoDelay" || !drawableStraight(*input, key, false) ||
      !(input->positionMain == Position{}))
    return false;
  const SourceSnap* snap = source(key);
  if (!snap || !snap->frame) return false;
  const VideoFrame& f = *snap->frame;
  if (!recordedAsItIs(f) || f.width != width_ || f.height != height_) return false;
  const FitBox fit = fitRect(f.width, f.height, input->aspect);
  if (std::abs(fit.width - width_) > 1e-3 || std::abs(fit.height - height_) > 1e-3) return false;
  // Its processing changes no sample.
  const ProcessBlock block = sourceBlock(*input, f.width, f.height);
  if (!plainProcessing(*input, f.width, f.height) || !onlyOpacity(block) || block.alpha != 1)
    return false;
  // A layer with a border or a rounded edge is drawn from its frame
  // converted to RGBA: refused here, before `cpuLayers` converts it for
  // nothing.
  if (std::any_of(input->layers.begin(), input->layers.end(), [&](const LayerState& l) {
        return l.enabled && l.input && *l.input != key &&
               (l.border.thickness > 0 || l.border.radius > 0);
      }))
    return false;
  std::vector<CpuCell> layers;
  if (!cpuLayers(*input, key, 0, nullptr, width_, height_, layers)) return false;
  for (const CpuCell& c : layers) {
    const ScaledCell& cell = c.cell;
    if (c.rgba || c.turned || !c.frame || !recordedAsItIs(*c.frame) || !even(cell.left) ||
        !even(cell.right) || !even(cell.top) || !even(cell.bottom))
      return false;
  }
  straightNv12_.frame = snap->frame;
  straightNv12_.layers = std::move(layers);
  straightNv12_.at = frameNumber_;
  return true;
}

bool Compositor::straightNv12Capture(const CaptureSlot& slot) const {
  return slot.view.kind == ViewKind::kOutput && slot.view.black <= 0 && slot.view.white >= 255 &&
         slot.format == CaptureFormat::Nv12 && !slot.surfaces && slot.width == width_ &&
         slot.height == height_;
}

bool Compositor::recordStraightNv12(CaptureSlot& slot) {
  if (!programDeferred_ || straightNv12_.at != frameNumber_ || !straightNv12_.frame ||
      !straightNv12Capture(slot))
    return false;
  const VideoFrame& f = *straightNv12_.frame;
  const int w = width_, h = height_;
  CaptureBuf& buffer = *slot.buffer;
  CaptureBytes out = buffer.takeSpare();
  out.resize(captureBytes(w, h, CaptureFormat::Nv12));
  std::uint8_t* luma = out.data();
  std::uint8_t* chroma = luma + std::size_t(w) * h;
  const std::vector<CpuCell>& layers = straightNv12_.layers;
  // Each band's rows copied, then its layers' rows over them while they
  // are near in the cache.
  inBands(h, [&](int first, int last) {
    planesToNv12(f, first, last, luma, chroma);
    for (const CpuCell& c : layers)
      planesToNv12Scaled(*c.frame, c.cell, first - c.cell.top, last - c.cell.top, luma, chroma, w);
  });
  const bool keep = alikeFrames_ >= 1;
  // After a frame whose recording went to the capture's workers (the
  // program drawn at the output size), its picture is queued first: a
  // reader that took this one before it came would drop it as late.
  captureConverter_->wait(slot.buffer.get());
  std::lock_guard lock(buffer.mutex);
  CaptureBytes& queued = buffer.queue(frameNumber_);
  std::swap(queued, out);
  buffer.keepSpare(std::move(out));
  if (keep) buffer.keepLast(queued, frameNumber_);
  buffer.cv.notify_all();
  ++straightNv12Made_;
  return true;
}

}  // namespace brv::render
