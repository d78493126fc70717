// One source's picture converted on the GPU: its plane textures, reused while
// their size and format stay, and the RGBA render target the Convert program
// draws the frame into (premultiplied, bottom row first). A frame is
// converted once per feed counter, premultiplied flag and range switch.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "render/compositor/conversion_plan.h"
#include "render/gpu/gpu.h"

namespace brv {
struct VideoFrame;
}

namespace brv::render {

class SourceConversion {
 public:
  SourceConversion() = default;
  SourceConversion(const SourceConversion&) = delete;
  SourceConversion& operator=(const SourceConversion&) = delete;
  ~SourceConversion();

  // Brings the converted picture up to `frame` of feed counter `counter`;
  // false when the frame gives no picture. A held source keeps its picture.
  bool update(Gpu& gpu, const std::shared_ptr<const VideoFrame>& frame, std::uint64_t counter,
              bool hold, bool premultiplied, bool convertYuvRange);
  // Frees the plane textures and the target.
  void release();

  const RenderTarget& converted() const { return converted_; }
  GpuTex* texture() const { return converted_.tex; }

 private:
  bool uploadPlanes(Gpu& gpu, const VideoFrame& frame, const std::vector<PlaneSpec>& layouts,
                    const std::shared_ptr<const VideoFrame>& keep);
  void dropPlane(Gpu& gpu, int slot);

  std::array<GpuTex*, 3> planes_{};
  std::array<PlaneSpec, 3> layouts_{};
  RenderTarget converted_;
  std::uint64_t counter_ = 0;
  bool premultiplied_ = false;
  bool range_ = true;
  bool wrapped_ = false;
};

}  // namespace brv::render
