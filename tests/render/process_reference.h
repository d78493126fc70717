// A plain C++ reading of the Process program, pixel by pixel, to hold the
// GPU's drawing against.
#pragma once

#include <array>
#include <vector>

#include "render/compositor/program_blocks.h"

namespace brv::test {

using Rgba = std::array<float, 4>;

// A picture as the compositor keeps it: premultiplied, rows bottom first.
struct RefPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // row 0 is the bottom row

  // The texel nearest to (u, v), clamped to the edges; at texel centres this
  // equals linear filtering.
  Rgba at(float u, float v) const;
};

// The Process program's colour at texture coordinate (u, v) and quad
// position (localX, localY); `key` is the key texture, null for none.
Rgba referenceProcess(const render::ProcessBlock& block, const RefPicture& picture,
                      const RefPicture* key, float u, float v, float localX, float localY);

// The whole picture drawn 1:1 onto a target of its size, which starts
// transparent.
RefPicture referenceProcessPicture(const render::ProcessBlock& block, const RefPicture& picture,
                                   const RefPicture* key);

}  // namespace brv::test
