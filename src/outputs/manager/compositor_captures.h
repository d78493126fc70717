// The compositor's captures as the outputs ask for them.
#pragma once

#include "engine/compositor.h"
#include "outputs/manager/capture_source.h"

namespace brv::out {

class CompositorCaptures : public CaptureSource {
 public:
  explicit CompositorCaptures(Compositor& compositor) : compositor_(compositor) {}
  // The compositor lends its buffer by reference and the bytes are moved out of it, not copied.
  // The lambda holds the callback by reference, so it must not outlive this call. captureSurfaces
  // keeps the base's -1, which sends Outputs::onFrame to this method for each picture.
  int captureAll(const std::string& id, const ViewKind& view, int width, int height, int format,
                 const PixelCallback& callback, std::int64_t frame) override {
    return compositor_.captureAll(
        id, view, width, height, static_cast<CaptureFormat>(format),
        [&callback](Compositor::Bytes& bytes, int age) { callback(std::move(bytes), age); }, frame);
  }
  void releaseCapture(const std::string& id) override { compositor_.releaseCapture(id); }
  PixelReturn pixelReturn(const std::string& id) override { return compositor_.captureReturn(id); }
  std::int64_t frameSlotUs(std::int64_t frame) const override { return compositor_.frameSlotUs(frame); }

 private:
  // Held by reference, so the compositor has to outlive this object.
  Compositor& compositor_;
};

}  // namespace brv::out
