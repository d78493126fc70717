// One source's picture on the GPU: its plane textures, reused while their
// size and format stay, and the RGBA render target the Convert program draws
// the frame into (premultiplied, bottom row first). A frame is converted
// once per feed and feed counter, premultiplied flag and range switch. A frame of one
// packed RGBA or BGRA plane can also be drawn by the Blit program straight
// from its plane, which then needs no conversion unless something else asks
// for the converted picture.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "render/compositor/conversion_plan.h"
#include "render/compositor/program_blocks.h"
#include "render/gpu/gpu.h"

namespace brv {
struct VideoFrame;
}

namespace brv::render {

// A picture for a Blit draw: a texture, the PlaneSampling bits it is read
// with, and whether its rows are stored top first (the draw flips its
// texture rectangle).
struct SourcePicture {
  GpuTex* texture = nullptr;
  std::int32_t sampling = 0;
  bool topDown = false;
  // A YUV frame's planes, drawn by the Planes program: the chroma planes
  // beside `texture` (the luma plane) and the block that converts them.
  bool yuv = false;
  std::array<GpuTex*, 2> chroma{};
  PlanesBlock block{};
};

// The Planes program's block converting samples of a frame as the Convert
// program's block would.
PlanesBlock planesBlock(const ConvertBlock& convert, int format);
// Whether the Planes program draws frames of this Convert program code.
bool planesFormat(int format);

// Which picture a frame is: the feed it came from (its serial) and that
// feed's counter. Counters of two feeds say nothing about each other, so a
// new source under the same key is never taken for the old one's picture.
struct FrameMark {
  std::uint64_t feed = 0;
  std::uint64_t counter = 0;
  bool operator==(const FrameMark&) const = default;
};

class SourceConversion {
 public:
  SourceConversion() = default;
  SourceConversion(const SourceConversion&) = delete;
  SourceConversion& operator=(const SourceConversion&) = delete;
  ~SourceConversion();

  // Brings the converted picture up to `frame`, the picture `mark` names;
  // false when the frame gives no picture. A held source keeps its picture,
  // but never one another feed made.
  bool update(Gpu& gpu, const std::shared_ptr<const VideoFrame>& frame, FrameMark mark, bool hold,
              bool premultiplied, bool convertYuvRange);
  // The picture of `frame` for a Blit draw: the converted one when it is
  // current, else the frame's own plane when a Blit draw reads it as the
  // conversion would (uploaded once per picture), or with `yuv` its
  // YUV planes for a Planes draw; no texture when the frame needs the
  // Convert program or gives no picture. A held source keeps its picture.
  SourcePicture plane(Gpu& gpu, const std::shared_ptr<const VideoFrame>& frame, FrameMark mark,
                      bool hold, bool premultiplied, bool convertYuvRange, bool yuv = false);
  // Frees the plane textures and the target.
  void release();
  // The Convert program's block for a frame.
  static ConvertBlock convertBlock(const VideoFrame& frame, bool premultiplied,
                                   bool convertYuvRange);

  const RenderTarget& converted() const { return converted_; }
  GpuTex* texture() const { return converted_.tex; }
  // The frame's own plane while a Blit draw shows it in place of the
  // converted picture; null otherwise.
  GpuTex* shownPlane() const { return shown_ == Shown::Plane ? planes_[0] : nullptr; }

 private:
  // What the source shows now.
  enum class Shown { Nothing, Converted, Plane };
  // Which frame a picture was made from and how: a picture is reused while
  // a later request names the same.
  struct Made {
    FrameMark mark;
    bool premultiplied = false;
    bool range = true;
    int width = 0;
    int height = 0;
    bool operator==(const Made&) const = default;
  };

  bool uploadPlanes(Gpu& gpu, const VideoFrame& frame, const std::vector<PlaneSpec>& layouts,
                    const std::shared_ptr<const VideoFrame>& keep);
  void dropPlane(Gpu& gpu, int slot);
  // Whether the converted picture stands for `wanted` (or the source holds).
  bool convertedCurrent(const Made& wanted, bool hold) const;
  // Whether a held source keeps what `made` shows: only its own feed's.
  static bool holds(const Made& made, const Made& wanted, bool hold) {
    return made == wanted || (hold && made.mark.feed == wanted.mark.feed);
  }
  // The planes could not take a new frame: a plane shown falls back to the
  // converted picture, if any.
  void planesLost();
  // Draws the uploaded planes into the converted target.
  void convertPlanes(Gpu& gpu, const ConvertBlock& block, int width, int height);
  std::array<GpuTex*, 3> planes_{};
  std::array<PlaneSpec, 3> layouts_{};
  RenderTarget converted_;
  Shown shown_ = Shown::Nothing;
  Made convertedFrom_;
  bool wrapped_ = false;
  // The frame whose plane is shown, while it is: what it was made from, its
  // Blit reading and what converting it takes.
  Made planeFrom_;
  SourcePicture planePicture_;
  ConvertBlock planeBlock_;
};

}  // namespace brv::render
