// Helpers shared by the sources tests.
#pragma once

#include <QColor>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "engine/sources/source.h"
#include "sources/base/frame_pixels.h"
#include "state/input_state.h"

namespace brv::test {

inline InputState inputOfType(const std::string& type, const std::string& key = "in1") {
  InputState in;
  in.key = key;
  in.type = type;
  return in;
}

// R, G, B, A of the source's current frame at (x, y); none without a frame.
inline std::optional<std::array<int, 4>> currentPixel(Source& source, int x, int y) {
  const std::shared_ptr<const VideoFrame> frame = source.feed->current();
  if (!frame) return std::nullopt;
  return samplePixel(*frame, x, y);
}

inline std::array<int, 4> rgba(const QColor& c) {
  return {c.red(), c.green(), c.blue(), c.alpha()};
}

}  // namespace brv::test
