// The fragment block of the Process program filled from an input's
// settings: colour adjustment, correction and chart match, keys, mask,
// deinterlacing, mirror, sharpening, opacity and output levels.
#pragma once

#include <array>
#include <string>

#include "render/compositor/program_blocks.h"

namespace brv {
struct InputState;
}

namespace brv::render {

// What the draw adds to the input's own settings.
struct ProcessDraw {
  std::array<float, 4> crop{0, 0, 1, 1};  // first u, first v, second u, second v
  bool keyTexture = false;
  int width = 0;  // the pixel size the texture coordinates refer to
  int height = 0;
  bool repeat = false;  // the source frame was shown in an earlier frame
  const std::string* deintCamera = nullptr;  // method of live inputs; null: motion adaptive
  const std::string* deintVideo = nullptr;   // method of every other input
};

ProcessBlock processBlock(const InputState& input, const ProcessDraw& draw);

// "Ellipse" 1, "Rounded" 2, "Diamond" 3, "Hexagon" 4, "SplitLeft" 5,
// "SplitRight" 6, any other text 0 (no mask).
int maskShapeCode(const std::string& shape);

// Whether an input type takes the deinterlacing method of live inputs.
bool takesLiveDeinterlacing(const std::string& type);

}  // namespace brv::render
