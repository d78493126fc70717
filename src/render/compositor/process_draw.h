// The draw of a picture through an input's processing. When every stage of
// the block is off and only the opacity remains, the picture goes through
// the Blit program at that opacity instead: the same pixels, without the
// cost of the long chain (a software renderer runs every stage's code for
// every pixel whatever its test says); when it needs none of the rarely used
// stages, through the program built without them.
#pragma once

#include <array>

#include "render/compositor/program_blocks.h"
#include "render/gpu/gpu.h"

namespace brv::render {

// Whether the block changes nothing of a premultiplied picture but its
// opacity.
bool onlyOpacity(const ProcessBlock& block);

// Whether the block uses none of deinterlacing, sharpening, chart match and
// mask: the ProcessColour and ProcessPlanes programs draw it, with the code
// of those stages left out.
bool colourOnly(const ProcessBlock& block);

// Draws `picture` into the open pass, blended (else replacing what the pass
// holds), with the block's processing;
// the key texture is the luma key fill, or null. A block with yuv set reads
// `picture` as a frame's luma plane and `chroma` as its chroma planes (the
// second null for one interleaved plane).
void drawProcessed(Gpu& device, const Gpu::Quad& quad, const ProcessBlock& block,
                   GpuTex* picture, GpuTex* keyTexture,
                   const std::array<GpuTex*, 2>* chroma = nullptr, bool blend = true);

}  // namespace brv::render
