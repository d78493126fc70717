// The records behind the compositor's captures and monitor copies: a
// capture slot with its converted targets and the buffer its read-backs
// deliver into, and a ring of monitor copies.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/compositor.h"
#include "engine/view_kind.h"
#include "render/gpu/gpu.h"

namespace brv::render {

using CaptureBytes = std::vector<std::uint8_t>;

// Frames delivered for one configuration of a slot, shared with the
// read-backs still in flight (which may outlive the slot).
struct CaptureBuf {
  // Room for every kept vector, so that keeping one never allocates (it
  // may run where a failure cannot be reported, as a frame is let go).
  CaptureBuf() { spare.reserve(kSpareKept); }

  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::pair<std::int64_t, CaptureBytes>> frames;  // oldest first, at most 4
  // The luma plane of an NV12 frame waiting for the chroma plane of the
  // same frame.
  CaptureBytes lumaPending;
  std::int64_t lumaFrame = -1;
  std::vector<CaptureBytes> spare;  // vectors kept for reuse, at most kSpareKept
  std::deque<std::pair<std::int64_t, std::shared_ptr<void>>> surfaceFrames;
  // The newest frame delivered and its number, handed out again for frames
  // that draw nothing new.
  CaptureBytes last;
  std::int64_t lastFrame = -1;

  // Under `mutex`: a vector queued for `frame` in frame order, at most 4
  // kept.
  CaptureBytes& queue(std::int64_t frame);
  // Under `mutex`: keeps `bytes`, the picture of `frame`, as the newest
  // delivered unless a later one is kept.
  void keepLast(const CaptureBytes& bytes, std::int64_t frame);
  // Takes `mutex`: a kept vector, or an empty one.
  CaptureBytes takeSpare();
  // Under `mutex`: keeps `bytes` for the next frames unless it holds no
  // memory or enough are kept already (then it is freed).
  void keepSpare(CaptureBytes&& bytes);
  // Takes `mutex`: as keepSpare, for the bytes of a delivered frame whose
  // last reader let it go; any thread.
  void giveBack(CaptureBytes&& bytes);

  // Enough for the frames a reader of every frame holds while it encodes
  // them; beyond it, bytes given back are freed.
  static constexpr std::size_t kSpareKept = 4;
};

struct CaptureSlot {
  RenderTarget target;        // the converted picture (or the NV12 luma plane)
  RenderTarget chromaTarget;  // the NV12 chroma plane
  RenderTarget shown;         // the view drawn at the capture's size, when it can be
  int width = 0;
  int height = 0;
  CaptureFormat format = CaptureFormat::Rgba;
  ViewKind view;
  std::shared_ptr<CaptureBuf> buffer = std::make_shared<CaptureBuf>();
  std::int64_t lastRequest = -1;    // frame counter at the last request
  std::int64_t lastDelivered = -1;  // frame handed to the caller last
  // Readers of every frame (captureAll, captureSurfaces): frame counter at
  // their last call; the slot is recorded every frame shortly after it.
  std::int64_t lastReadAll = -1000;
  // Readers of the newest frame (capture, captureNow): each call asks for
  // the next frame drawn, once; `interval` is the frames between their last
  // two calls, so that a reader of few frames is also recorded just before
  // its next call is due and never takes a picture a whole interval old.
  bool wanted = true;
  std::int64_t interval = 0;
  bool surfaces = false;
  bool reset = false;  // the configuration changed: targets remade at the next recording
  std::int64_t recordedAt = -1;  // the frame last converted and read back
};

// One monitor's copies of a view, drawn in turn so that the newest finished
// one can be shown while the next is being drawn.
struct MonitorCopy {
  std::array<RenderTarget, 4> ring;
  std::array<std::int64_t, 4> stamp{};  // submitted frame; 0 = not usable
  int next = 0;
  int pending = -1;  // drawn this frame, not yet stamped
  int width = 0;
  int height = 0;
  std::int64_t lastRequest = 0;
  bool wanted = true;  // asked for since it was last drawn
  std::int64_t drawnAt = -1;  // the frame it was last drawn in
  ViewKind view;
};

// The four-character code of a capture format's surface; 0 for none.
unsigned surfaceFormat(CaptureFormat format);
// A size argument rounded down to even, at least 2.
int captureSize(int value);

}  // namespace brv::render
